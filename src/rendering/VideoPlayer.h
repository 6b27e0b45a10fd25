// The component that plays a video file as a texture, on a quad placed by its object's Transform
// or over the camera's whole viewport. When its file name changes it opens the file, decodes the
// first frame at once and the others on the thread pool into memory, and in every update uploads
// the current frame, advancing it at the video's own frame rate. The geometry pass draws it.
//
// Sharing with the decoding task, without a lock:
// - the frame list grows as frames are decoded, in chunks that never move once made, and is freed
//   only while no task runs: reopening and destruction set the stop flag and wait for the task
//   first;
// - the task makes room for frames[decoded count], writes it and then increments the count with
//   release order; the main thread reads the count with acquire order and touches only frames
//   below it;
// - the stop flag is an atomic the task reads before each frame;
// - the reader is the task's alone while it runs.
//
// Decoded frames are 8-bit RGB, rows from the bottom of the picture up, width x 3 bytes a row.
// The frames of all players together hold at most half the machine's physical memory; a video
// that does not fit shows the frames decoded up to there.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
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

// The decoded frames of one player, in chunks that never move once made: chunk k holds 64 << k
// frames, so the list grows with the decoding (and not with what a file claims) without moving a
// frame that the main thread may be reading, and 27 chunks reach every 32-bit index.
class VideoFrames {
public:
    // Frame i; its chunk must have been made (i below size()).
    cv::Mat& operator[](std::uint32_t i);
    const cv::Mat& operator[](std::uint32_t i) const;
    // Makes the chunk of frame i unless it is there (may throw std::bad_alloc). The writer's alone.
    void MakeRoomFor(std::uint32_t i);
    // The frames the chunks made so far hold.
    std::size_t size() const { return m_Size.load(std::memory_order_acquire); }
    // Frees every chunk; only while no task writes.
    void clear();

private:
    static constexpr std::uint32_t kFirstChunk = 64;
    static constexpr int kChunks = 27;
    // Chunk and place of frame i.
    static int ChunkOf(std::uint32_t i, std::uint32_t& offset);

    std::array<std::unique_ptr<cv::Mat[]>, kChunks> m_Chunks;
    std::atomic<std::size_t> m_Size{0};
};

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

    // The decoding task: frames[decoded] .. up to the frame count, converted to RGB and flipped,
    // until the stop flag is set, a frame cannot be read or is not width x height 8-bit RGB, or
    // the memory budget has no room for another frame (then outOfMemory is set). Each frame it
    // keeps adds FrameCost(width, height) to memoryInUse, which stays within MemoryBudget().
    static void DecodeFrames(cv::VideoCapture& reader, VideoFrames& frames, std::atomic<std::uint32_t>& decodedCount,
                             std::uint32_t frameCount, std::atomic<bool>& stopFlag, int width, int height,
                             std::atomic<bool>& outOfMemory, std::atomic<std::uint64_t>& memoryInUse);

    // What one decoded frame of width x height costs: its pixels and its entry in the list.
    static std::uint64_t FrameCost(int width, int height);
    // Half the machine's physical memory, unless a test set another budget (0 restores it). The
    // decoded frames of every player together stay within it.
    static std::uint64_t MemoryBudget();
    static void SetMemoryBudget(std::uint64_t bytes);
    // The bytes the decoded frames of every player take from the budget now.
    static std::uint64_t MemoryInUse();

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
    const VideoFrames& GetFrames() const { return m_Frames; }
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
    // Frees the frames and gives their bytes back to the budget; only while no task runs.
    void FreeFrames();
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
    VideoFrames m_Frames;
    // What each decoded frame of the open video takes from the budget.
    std::uint64_t m_FrameCost = 0;
    // Set by the task when the budget ended it; reported once the task is over.
    std::atomic<bool> m_OutOfMemory{false};
};
