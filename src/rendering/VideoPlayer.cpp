// VideoPlayer: opening a file, the decoding task, the advance by the frame rate and the upload.
#include "rendering/VideoPlayer.h"

#include <GL/glew.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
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
#include <opencv2/core/utils/logger.hpp>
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
std::atomic<std::uint64_t> s_MemoryBudgetOverride{0};
// The bytes the decoded frames of every player take, against the budget.
std::atomic<std::uint64_t> s_MemoryInUse{0};

// Takes `bytes` from the budget while giving back `freed` (the frames they replace); false, and
// nothing taken or given, when the budget has no room.
bool TakeFromBudget(std::atomic<std::uint64_t>& inUse, std::uint64_t bytes, std::uint64_t freed = 0) {
    const std::uint64_t budget = VideoPlayer::MemoryBudget();
    std::uint64_t used = inUse.load(std::memory_order_relaxed);
    for (;;) {
        const std::uint64_t rest = used - std::min(used, freed);
        if (bytes > budget || rest > budget - bytes) return false;
        if (inUse.compare_exchange_weak(used, rest + bytes, std::memory_order_relaxed)) return true;
    }
}

void GiveToBudget(std::atomic<std::uint64_t>& inUse, std::uint64_t bytes) {
    std::uint64_t used = inUse.load(std::memory_order_relaxed);
    while (!inUse.compare_exchange_weak(used, used - std::min(used, bytes), std::memory_order_relaxed)) {
    }
}

// The reader's own lines (its back ends try the file in turn and each says why it will not) are
// silenced while a file is opened: the engine's line is the one report.
class QuietReader {
public:
    QuietReader() : m_Level(cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT)) {}
    ~QuietReader() { cv::utils::logging::setLogLevel(m_Level); }
    QuietReader(const QuietReader&) = delete;
    QuietReader& operator=(const QuietReader&) = delete;

private:
    cv::utils::logging::LogLevel m_Level;
};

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

int VideoFrames::ChunkOf(std::uint32_t i, std::uint32_t& offset) {
    // Chunk k starts at 64 x (2^k - 1).
    const std::uint64_t q = static_cast<std::uint64_t>(i) / kFirstChunk + 1;
    const int k = static_cast<int>(std::bit_width(q)) - 1;
    offset = static_cast<std::uint32_t>(i - static_cast<std::uint64_t>(kFirstChunk) * ((std::uint64_t{1} << k) - 1));
    return k;
}

cv::Mat& VideoFrames::operator[](std::uint32_t i) {
    std::uint32_t offset = 0;
    const int k = ChunkOf(i, offset);
    return m_Chunks[k][offset];
}

const cv::Mat& VideoFrames::operator[](std::uint32_t i) const {
    std::uint32_t offset = 0;
    const int k = ChunkOf(i, offset);
    return m_Chunks[k][offset];
}

void VideoFrames::MakeRoomFor(std::uint32_t i) {
    std::uint32_t offset = 0;
    const int k = ChunkOf(i, offset);
    if (m_Chunks[k]) return;
    const std::size_t length = static_cast<std::size_t>(kFirstChunk) << k;
    m_Chunks[k] = std::make_unique<cv::Mat[]>(length);
    m_Size.store(m_Size.load(std::memory_order_relaxed) + length, std::memory_order_release);
}

void VideoFrames::clear() {
    for (std::unique_ptr<cv::Mat[]>& chunk : m_Chunks) chunk.reset();
    m_Size.store(0, std::memory_order_release);
}

VideoPlayer::VideoPlayer(GameObject* owner) : IComponent("VideoPlayer", owner) {
    if (owner != nullptr) m_Transform = owner->GetComponent<Transform>();
}

VideoPlayer::~VideoPlayer() {
    Unregister();
    StopDecoding();
    m_Reader.release();
    FreeFrames();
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

void VideoPlayer::FreeFrames() {
    GiveToBudget(s_MemoryInUse, static_cast<std::uint64_t>(m_DecodedCount.load(std::memory_order_acquire)) * m_FrameCost);
    m_DecodedCount.store(0, std::memory_order_release);
    m_Frames.clear();
}

std::uint64_t VideoPlayer::FrameCost(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    // At most 2^62 x 3 bytes of pixels: no wrap in 64 bits.
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 3u + sizeof(cv::Mat);
}

std::uint64_t VideoPlayer::MemoryInUse() { return s_MemoryInUse.load(std::memory_order_relaxed); }

std::uint64_t VideoPlayer::MemoryBudget() {
    const std::uint64_t set = s_MemoryBudgetOverride.load(std::memory_order_relaxed);
    if (set != 0) return set;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2u;
}

void VideoPlayer::SetMemoryBudget(std::uint64_t bytes) { s_MemoryBudgetOverride.store(bytes, std::memory_order_relaxed); }

void VideoPlayer::Update(float dt) {
    // 1. A changed file name opens the file.
    if (m_VideoFileName != m_OpenedFileName) Open();

    // A task that has ended: the reader is free again, and a budget that ended it is reported
    // with what was really decoded.
    if (m_DecodingTask.valid() && m_DecodingTask.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        m_DecodingTask.get();
        m_DecodingTask = {};
        if (m_OutOfMemory.exchange(false)) {
            std::cout << "[ERROR] Video file " << m_OpenedFileName << " does not fit in memory: only its first "
                      << m_DecodedCount.load(std::memory_order_acquire) << " of " << m_FrameCount
                      << " frames are decoded" << std::endl;
        }
    }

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
    std::uint32_t frameCount = 0;
    int width = 0, height = 0;
    cv::Mat first;
    {
        QuietReader quiet;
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
        if (opened) {
            frameCount = Truncated<std::uint32_t>(m_Reader.get(cv::CAP_PROP_FRAME_COUNT),
                                                  std::numeric_limits<std::uint32_t>::max());
            width = Truncated<int>(m_Reader.get(cv::CAP_PROP_FRAME_WIDTH), INT_MAX);
            height = Truncated<int>(m_Reader.get(cv::CAP_PROP_FRAME_HEIGHT), INT_MAX);
        }

        // 6. Frame 0, before anything of the player changes: a file whose first frame cannot be
        // read is one that does not open, and the player keeps what it had.
        if (opened && frameCount > 0 && width > 0 && height > 0) {
            try {
                opened = m_Reader.read(first) && ToStoredFrame(first, width, height);
            } catch (const std::exception&) {
                opened = false;
            }
        } else {
            opened = false;
        }
    }

    // 5. Room for frame 0 in the budget, in place of the frames it replaces.
    const std::uint64_t cost = FrameCost(width, height);
    const std::uint64_t held = static_cast<std::uint64_t>(m_DecodedCount.load(std::memory_order_acquire)) * m_FrameCost;
    if (!opened || !TakeFromBudget(s_MemoryInUse, cost, held)) {
        m_Reader.release();
        PrintUnableToLoad(m_OpenedFileName);
        return;
    }
    // The old frames' bytes went back with the exchange.
    m_DecodedCount.store(0, std::memory_order_release);
    m_Frames.clear();
    try {
        m_Frames.MakeRoomFor(0);
    } catch (const std::bad_alloc&) {
        GiveToBudget(s_MemoryInUse, cost);
        m_Reader.release();
        PrintUnableToLoad(m_OpenedFileName);
        return;
    }
    m_Frames[0] = std::move(first);
    m_FrameCost = cost;
    const double fps = m_Reader.get(cv::CAP_PROP_FPS);
    m_FrameCount = frameCount;
    // No usable rate (none, negative or beyond float) never advances.
    m_SecondsPerFrame = fps > 0.0 ? static_cast<float>(1.0 / fps) : std::numeric_limits<float>::infinity();
    if (!(m_SecondsPerFrame > 0.0f)) m_SecondsPerFrame = std::numeric_limits<float>::infinity();
    m_Width = width;
    m_Height = height;
    m_StopFlag.store(false, std::memory_order_release);
    m_OutOfMemory.store(false, std::memory_order_relaxed);
    m_DecodedCount.store(1, std::memory_order_release);

    // 7. The texture at the new size, with frame 0.
    if (platform::GLAvailable()) {
        if (m_Texture != 0) glDeleteTextures(1, &m_Texture);
        glCreateTextures(GL_TEXTURE_2D, 1, &m_Texture);
        glTextureStorage2D(m_Texture, 1, GL_RGB8, m_Width, m_Height);
        glTextureParameteri(m_Texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTextureParameteri(m_Texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTextureParameteri(m_Texture, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTextureParameteri(m_Texture, GL_TEXTURE_WRAP_T, GL_REPEAT);
        Upload(m_Frames[0]);
    }

    // 8. The other frames on the pool.
    Renderer* renderer = Renderer::Instance();
    ThreadPool* pool = renderer != nullptr ? renderer->GetThreadPool() : nullptr;
    if (pool != nullptr && m_FrameCount > 1) {
        m_DecodingTask = pool->enqueue(&VideoPlayer::DecodeFrames, std::ref(m_Reader), std::ref(m_Frames),
                                       std::ref(m_DecodedCount), m_FrameCount, std::ref(m_StopFlag), m_Width,
                                       m_Height, std::ref(m_OutOfMemory), std::ref(s_MemoryInUse));
    }
}

void VideoPlayer::DecodeFrames(cv::VideoCapture& reader, VideoFrames& frames, std::atomic<std::uint32_t>& decodedCount,
                               std::uint32_t frameCount, std::atomic<bool>& stopFlag, int width, int height,
                               std::atomic<bool>& outOfMemory, std::atomic<std::uint64_t>& memoryInUse) {
    // Only this task writes the count while it runs.
    std::uint32_t decoded = decodedCount.load(std::memory_order_relaxed);
    const std::uint64_t cost = FrameCost(width, height);
    for (; decoded < frameCount; ++decoded) {
        if (stopFlag.load(std::memory_order_acquire)) return;
        if (!TakeFromBudget(memoryInUse, cost)) {
            outOfMemory.store(true, std::memory_order_relaxed);
            return;
        }
        try {
            frames.MakeRoomFor(decoded);
        } catch (const std::bad_alloc&) {
            GiveToBudget(memoryInUse, cost);
            outOfMemory.store(true, std::memory_order_relaxed);
            return;
        }
        cv::Mat& frame = frames[decoded];
        bool read = false;
        try {
            read = reader.read(frame) && ToStoredFrame(frame, width, height);
        } catch (const std::exception&) {
            // A read or an allocation that fails ends the decoding; earlier frames stay.
            read = false;
        }
        if (!read) {
            frame.release();
            GiveToBudget(memoryInUse, cost);
            return;
        }
        // Publishes the complete frame to the main thread.
        decodedCount.fetch_add(1, std::memory_order_release);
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
