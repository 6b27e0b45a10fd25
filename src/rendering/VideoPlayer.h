// The component that plays a video file as a texture, on a quad placed by its object's Transform
// or over the camera's whole viewport. When its file name changes it opens the file, decodes the
// first frame at once and the others on the thread pool into memory, and in every update uploads
// the current frame, advancing it at the video's own frame rate. The geometry pass draws it.
//
// Sharing with the decoding task, without a lock:
// - the frame list is sized before the task starts and is not resized, moved or freed while it
//   runs: reopening and destruction set the stop flag and wait for the task first;
// - the task writes only frames[decoded count] and then increments the count with release order;
//   the main thread reads the count with acquire order and touches only frames below it;
// - the stop flag is an atomic the task reads before each frame;
// - the reader is the task's alone while it runs.
//
// Decoded frames are 8-bit RGB, rows from the bottom of the picture up, width x 3 bytes a row.
// The frame list holds at most what fits in half the machine's physical memory; a longer video
// shows the frames decoded up to there.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

// OpenCV's headers mix enumeration types in arithmetic, which C++20 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core/mat.hpp>
#include <opencv2/videoio.hpp>
#pragma GCC diagnostic pop

#include "scene/IComponent.h"

class Transform;

class VideoPlayer : public IComponent {
public:
    // Keeps the owner's Transform as found now (null while it has none).
    explicit VideoPlayer(GameObject* owner);
    // Stops and awaits the decoding task, releases the reader, frees the frames, deletes the
    // texture.
    ~VideoPlayer() override;
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // Joins the video list of the owner's layer, unless listed already.
    void OnActive() override;
    // Erases every entry of it from that list; harmless when not listed.
    void OnInactive() override;
    // Opens on a changed file name, advances by the video's frame rate while playing, and uploads
    // the current frame when it is decoded.
    void Update(float dt) override;

    // The decoding task: frames[decoded] .. up to the frame count or the list's size, converted
    // to RGB and flipped, until the stop flag is set or a frame cannot be read or is not
    // width x height 8-bit RGB.
    static void DecodeFrames(cv::VideoCapture& reader, std::vector<cv::Mat>& frames,
                             std::atomic<std::uint32_t>& decodedCount, std::uint32_t frameCount,
                             std::atomic<bool>& stopFlag, int width, int height);

    // How many frames of width x height fit, with their list entries, in the budget (at most the
    // frame count).
    static std::uint32_t FramesWithinBudget(std::uint32_t frameCount, int width, int height, std::uint64_t budget);
    // Half the machine's physical memory, unless a test set another budget (0 restores it).
    static std::uint64_t MemoryBudget();
    static void SetMemoryBudget(std::uint64_t bytes);

    // The owner's Transform, looked up again while none is known.
    Transform* GetTransform();
    std::uint32_t GetTexture() const { return m_Texture; }
    std::uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    std::uint32_t GetFrameCount() const { return m_FrameCount; }
    std::uint32_t GetDecodedCount() const { return m_DecodedCount.load(std::memory_order_acquire); }
    float GetSecondsPerFrame() const { return m_SecondsPerFrame; }
    float GetTimeAccumulator() const { return m_TimeAccumulator; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    // Only the entries below the decoded count are complete.
    const std::vector<cv::Mat>& GetFrames() const { return m_Frames; }
    // Blocks until the decoding task, if any, has ended.
    void WaitForDecoding();

    // Members in their fixed order; the first four are reflected.
    std::string m_VideoFileName;
    bool m_IsPlaying = false;
    bool m_IsLooping = false;
    bool m_FillScreen = false;

private:
    void Open();
    void StopDecoding();
    void Upload(const cv::Mat& frame) const;
    void Unregister();

    Transform* m_Transform = nullptr;
    std::string m_OpenedFileName;
    cv::VideoCapture m_Reader;
    std::uint32_t m_CurrentFrame = 0;
    std::uint32_t m_FrameCount = 0;
    float m_SecondsPerFrame = 0.0f;
    float m_TimeAccumulator = 0.0f;
    int m_Width = 0;
    int m_Height = 0;
    std::uint32_t m_Texture = 0;
    std::future<void> m_DecodingTask;
    std::atomic<bool> m_StopFlag{false};
    std::atomic<std::uint32_t> m_DecodedCount{0};
    std::vector<cv::Mat> m_Frames;
};
