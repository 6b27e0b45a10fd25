// VideoPlayer: opening a file, the decoding task, the advance by the frame rate and the upload.
#include "rendering/VideoPlayer.h"

#include <GL/glew.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#pragma GCC diagnostic pop

#include "core/ThreadPool.h"
#include "platform/GLAvailable.h"
#include "rendering/RenderLayer.h"
#include "rendering/Renderer.h"
#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"

ZARNITH_REFLECT_COMPONENT(VideoPlayer, IComponent, ZARNITH_PROPERTY(m_VideoFileName), ZARNITH_PROPERTY(m_IsPlaying),
                          ZARNITH_PROPERTY(m_IsLooping), ZARNITH_PROPERTY(m_FillScreen));

namespace {

// 0: half the physical memory.
std::uint64_t s_MemoryBudgetOverride = 0;

void PrintUnableToLoad(const std::string& name) { std::cout << "[ERROR] Unable to load video file " << name << std::endl; }

// A frame as read, turned into the stored form: RGB, bottom row first, tightly packed. False for
// a frame that is not width x height 8-bit three-channel, which the upload would read past.
bool ToStoredFrame(cv::Mat& frame, int width, int height) {
    if (frame.empty() || frame.type() != CV_8UC3 || frame.cols != width || frame.rows != height) return false;
    cv::cvtColor(frame, frame, cv::COLOR_BGR2RGB);
    cv::flip(frame, frame, 0);
    if (!frame.isContinuous()) frame = frame.clone();
    return true;
}

// A reported property as a count: truncated, at most `max`; 0 for none, NaN or below 1.
template <typename T>
T Truncated(double value, T max) {
    if (!(value >= 1.0)) return 0;
    if (value >= static_cast<double>(max)) return max;
    return static_cast<T>(value);
}

}  // namespace

VideoPlayer::VideoPlayer(GameObject* owner) : IComponent("VideoPlayer", owner) {
    if (owner != nullptr) m_Transform = owner->GetComponent<Transform>();
}

VideoPlayer::~VideoPlayer() {
    Unregister();
    StopDecoding();
    m_Reader.release();
    m_Frames.clear();
    if (m_Texture != 0 && platform::GLAvailable()) glDeleteTextures(1, &m_Texture);
    m_Texture = 0;
}

void VideoPlayer::OnActive() {
    if (m_OwnerObject == nullptr || m_OwnerObject->m_Layer == nullptr) return;
    std::vector<VideoPlayer*>& list = m_OwnerObject->m_Layer->GetRenderLayer().m_VideoPlayers;
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void VideoPlayer::OnInactive() { Unregister(); }

void VideoPlayer::Unregister() {
    if (m_OwnerObject == nullptr || m_OwnerObject->m_Layer == nullptr) return;
    std::vector<VideoPlayer*>& list = m_OwnerObject->m_Layer->GetRenderLayer().m_VideoPlayers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

Transform* VideoPlayer::GetTransform() {
    if (m_Transform == nullptr && m_OwnerObject != nullptr) m_Transform = m_OwnerObject->GetComponent<Transform>();
    return m_Transform;
}

void VideoPlayer::WaitForDecoding() {
    if (m_DecodingTask.valid()) m_DecodingTask.wait();
}

void VideoPlayer::StopDecoding() {
    m_StopFlag.store(true, std::memory_order_release);
    if (m_DecodingTask.valid()) m_DecodingTask.wait();
    m_DecodingTask = {};
}

std::uint32_t VideoPlayer::FramesWithinBudget(std::uint32_t frameCount, int width, int height, std::uint64_t budget) {
    if (width <= 0 || height <= 0) return 0;
    const std::uint64_t perFrame =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 3u + sizeof(cv::Mat);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(frameCount, budget / perFrame));
}

std::uint64_t VideoPlayer::MemoryBudget() {
    if (s_MemoryBudgetOverride != 0) return s_MemoryBudgetOverride;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2u;
}

void VideoPlayer::SetMemoryBudget(std::uint64_t bytes) { s_MemoryBudgetOverride = bytes; }

void VideoPlayer::Update(float dt) {
    // 1. A changed file name opens the file.
    if (m_VideoFileName != m_OpenedFileName) Open();

    // 2. The advance, in whole frames at the video's rate; the test uses the time accumulated up
    // to the last update. Kept in single precision: the frame sequences depend on it.
    if (m_IsPlaying && m_FrameCount > 0) {
        float a = m_TimeAccumulator;
        const float s = m_SecondsPerFrame;
        if (a > s) {
            const float r = std::fmod(a, s);
            const float steps = std::trunc(a / s);
            // In double, so that no step count, however large, overflows the frame index.
            const double next = static_cast<double>(m_CurrentFrame) + static_cast<double>(steps);
            if (next < static_cast<double>(m_FrameCount)) {
                m_CurrentFrame = static_cast<std::uint32_t>(next);
                a = r;
            } else if (m_IsLooping) {
                const double wrapped = std::fmod(next, static_cast<double>(m_FrameCount));
                m_CurrentFrame = std::isfinite(wrapped) ? static_cast<std::uint32_t>(wrapped) : 0u;
                a = r;
            } else {
                m_IsPlaying = false;
                a = 0.0f;
            }
        }
        m_TimeAccumulator = a + dt;
    }

    // 3. The current frame, when it is decoded, every update.
    if (m_FrameCount > 0 && m_CurrentFrame < m_DecodedCount.load(std::memory_order_acquire))
        Upload(m_Frames[m_CurrentFrame]);
}

void VideoPlayer::Open() {
    // 1. The name acted on, so that a file that fails is not tried again every update.
    m_OpenedFileName = m_VideoFileName;

    // 2. The task and the reader of the last file end first.
    if (m_Reader.isOpened() || m_DecodingTask.valid()) {
        StopDecoding();
        m_Reader.release();
    }

    // 3. Only an existing regular file is handed to the reader, by its absolute path and only to
    // the back ends that read files: others take a name as a stream URL, a media pipeline, a
    // numbered image sequence or a camera to look for.
    std::error_code ec;
    bool opened = false;
    if (!m_OpenedFileName.empty() && std::filesystem::is_regular_file(m_OpenedFileName, ec)) {
        const std::filesystem::path path = std::filesystem::absolute(m_OpenedFileName, ec);
        for (const int backEnd : {cv::CAP_FFMPEG, cv::CAP_GSTREAMER, cv::CAP_OPENCV_MJPEG}) {
            if (ec || opened) break;
            try {
                opened = m_Reader.open(path.string(), backEnd);
            } catch (const cv::Exception&) {
                opened = false;
            }
        }
    }

    // 4. Its counts: a file that reports no frames or no size is one that does not open.
    std::uint32_t frameCount = 0;
    int width = 0, height = 0;
    std::uint32_t kept = 0;
    if (opened) {
        frameCount = Truncated<std::uint32_t>(m_Reader.get(cv::CAP_PROP_FRAME_COUNT),
                                              std::numeric_limits<std::uint32_t>::max());
        width = Truncated<int>(m_Reader.get(cv::CAP_PROP_FRAME_WIDTH), INT_MAX);
        height = Truncated<int>(m_Reader.get(cv::CAP_PROP_FRAME_HEIGHT), INT_MAX);
        kept = FramesWithinBudget(frameCount, width, height, MemoryBudget());
    }
    if (!opened || frameCount == 0 || kept == 0) {
        m_Reader.release();
        PrintUnableToLoad(m_OpenedFileName);
        return;
    }
    if (kept < frameCount) {
        std::cout << "[ERROR] Video file " << m_OpenedFileName << " does not fit in memory: only its first " << kept
                  << " of " << frameCount << " frames are decoded" << std::endl;
    }

    // 5. The frame list, sized once for the task. Nothing below the decoded count is valid until
    // frame 0 is in.
    m_DecodedCount.store(0, std::memory_order_release);
    try {
        m_Frames.clear();
        m_Frames.resize(kept);
    } catch (const std::bad_alloc&) {
        m_Frames.clear();
        m_Reader.release();
        PrintUnableToLoad(m_OpenedFileName);
        return;
    }
    const double fps = m_Reader.get(cv::CAP_PROP_FPS);
    m_FrameCount = frameCount;
    // No usable rate (none, negative or beyond float) never advances.
    m_SecondsPerFrame = fps > 0.0 ? static_cast<float>(1.0 / fps) : std::numeric_limits<float>::infinity();
    if (!(m_SecondsPerFrame > 0.0f)) m_SecondsPerFrame = std::numeric_limits<float>::infinity();
    m_Width = width;
    m_Height = height;
    m_StopFlag.store(false, std::memory_order_release);

    // 6. Frame 0 at once; the count says it is there only once it is.
    bool first = false;
    try {
        first = m_Reader.read(m_Frames[0]) && ToStoredFrame(m_Frames[0], m_Width, m_Height);
    } catch (const std::exception&) {
        first = false;
    }
    if (!first) m_Frames[0].release();
    m_DecodedCount.store(first ? 1u : 0u, std::memory_order_release);

    // 7. The texture at the new size, with frame 0.
    if (platform::GLAvailable()) {
        if (m_Texture != 0) glDeleteTextures(1, &m_Texture);
        glCreateTextures(GL_TEXTURE_2D, 1, &m_Texture);
        glTextureStorage2D(m_Texture, 1, GL_RGB8, m_Width, m_Height);
        glTextureParameteri(m_Texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTextureParameteri(m_Texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTextureParameteri(m_Texture, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTextureParameteri(m_Texture, GL_TEXTURE_WRAP_T, GL_REPEAT);
        if (first) Upload(m_Frames[0]);
    }

    // 8. The other frames on the pool. A first frame that could not be read ends the decoding.
    Renderer* renderer = Renderer::Instance();
    ThreadPool* pool = renderer != nullptr ? renderer->GetThreadPool() : nullptr;
    if (first && pool != nullptr) {
        m_DecodingTask = pool->enqueue(&VideoPlayer::DecodeFrames, std::ref(m_Reader), std::ref(m_Frames),
                                       std::ref(m_DecodedCount), m_FrameCount, std::ref(m_StopFlag), m_Width,
                                       m_Height);
    }
}

void VideoPlayer::DecodeFrames(cv::VideoCapture& reader, std::vector<cv::Mat>& frames,
                               std::atomic<std::uint32_t>& decodedCount, std::uint32_t frameCount,
                               std::atomic<bool>& stopFlag, int width, int height) {
    // Only this task writes the count while it runs.
    std::uint32_t decoded = decodedCount.load(std::memory_order_relaxed);
    const std::uint32_t limit = static_cast<std::uint32_t>(std::min<std::size_t>(frameCount, frames.size()));
    try {
        for (; decoded < limit; ++decoded) {
            if (stopFlag.load(std::memory_order_acquire)) return;
            cv::Mat& frame = frames[decoded];
            if (!reader.read(frame) || !ToStoredFrame(frame, width, height)) {
                frame.release();
                return;
            }
            // Publishes the complete frame to the main thread.
            decodedCount.fetch_add(1, std::memory_order_release);
        }
    } catch (const std::exception&) {
        // A read or an allocation that fails ends the decoding; earlier frames stay.
        if (decoded < frames.size()) frames[decoded].release();
    }
}

void VideoPlayer::Upload(const cv::Mat& frame) const {
    if (m_Texture == 0 || !platform::GLAvailable()) return;
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTextureSubImage2D(m_Texture, 0, 0, 0, m_Width, m_Height, GL_RGB, GL_UNSIGNED_BYTE, frame.data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}
