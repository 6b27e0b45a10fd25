// The video player over small videos that each test writes with OpenCV (MJPG in an .avi, 32 x 16
// at 30 frames per second): opening, the decoding task and what it shares, the frame sequences of
// playback, the upload, the memory budget all players share, files that do not open or break off, and the player's
// draw in the geometry pass. Frame i has one colour on its top half and another on its bottom half;
// colours are compared with a tolerance for the codec.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "core/Matrix4.h"
#include "core/ThreadPool.h"
#include "rendering/Camera.h"
#include "rendering/GeometryPass.h"
#include "rendering/RenderLayer.h"
#include "rendering/Renderer.h"
#include "rendering/VideoPlayer.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "resources/Texture.h"
#include "scene/ComponentRegistry.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Reflection.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "support/CaptureStdout.h"
#include "support/GLErrorCount.h"
#include "support/TempWorkDir.h"

namespace {

constexpr int kVideoWidth = 32;
constexpr int kVideoHeight = 16;
constexpr int kScreenWidth = 64;
constexpr int kScreenHeight = 48;
constexpr int kTolerance = 12;

struct Rgb {
    int r, g, b;
};
// Neighbouring frames differ by 25 in two channels of each half.
Rgb TopOf(int frame) {
    const int i = frame % 10;
    return {25 * i, 250 - 25 * i, 200};
}
Rgb BottomOf(int frame) {
    const int i = frame % 10;
    return {200, 20 + 25 * i, 240 - 25 * i};
}
// A second set for telling two files apart.
Rgb OtherTopOf(int frame) { return {60, 60, 20 + 20 * (frame % 10)}; }
Rgb OtherBottomOf(int frame) { return {20 + 20 * (frame % 10), 60, 60}; }

// Writes `frames` frames; the writer takes BGR, rows from the top of the picture.
void WriteVideo(const std::string& path, int frames, Rgb (*top)(int) = TopOf, Rgb (*bottom)(int) = BottomOf) {
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30.0,
                           cv::Size(kVideoWidth, kVideoHeight));
    ASSERT_TRUE(writer.isOpened()) << path;
    for (int i = 0; i < frames; ++i) {
        cv::Mat image(kVideoHeight, kVideoWidth, CV_8UC3);
        const Rgb t = top(i), b = bottom(i);
        image.rowRange(0, kVideoHeight / 2).setTo(cv::Scalar(t.b, t.g, t.r));
        image.rowRange(kVideoHeight / 2, kVideoHeight).setTo(cv::Scalar(b.b, b.g, b.r));
        writer.write(image);
    }
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file cut right after the first `frames` frame chunks of its "movi" list: the header (and
// so the reported frame count) is kept, the frames after that are gone.
void CutAfterFrames(const std::string& path, int frames) {
    std::string bytes = ReadBytes(path);
    std::size_t at = bytes.find("movi");
    ASSERT_NE(at, std::string::npos);
    at += 4;
    for (int i = 0; i < frames; ++i) {
        ASSERT_LE(at + 8, bytes.size());
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at + 4);
        const std::size_t size = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::size_t>(p[3]) << 24);
        at += 8 + size + (size & 1);
    }
    bytes.resize(at);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(at));
}

// The file's headers claim `frames` frames: the main header's total and the stream's length.
void ClaimFrames(const std::string& path, std::uint32_t frames) {
    std::string bytes = ReadBytes(path);
    auto put = [&](const char* chunk, std::size_t offset) {
        const std::size_t at = bytes.find(chunk);
        ASSERT_NE(at, std::string::npos) << chunk;
        for (int i = 0; i < 4; ++i) bytes[at + 8 + offset + i] = static_cast<char>((frames >> (8 * i)) & 0xFF);
    };
    put("avih", 16);  // dwTotalFrames
    put("strh", 32);  // dwLength
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Near(const unsigned char* rgb, Rgb c) {
    return std::abs(rgb[0] - c.r) <= kTolerance && std::abs(rgb[1] - c.g) <= kTolerance &&
           std::abs(rgb[2] - c.b) <= kTolerance;
}

// A stored frame or texture image: rows bottom first, RGB, tightly packed.
struct Image {
    std::vector<unsigned char> bytes;
    const unsigned char* At(int x, int row) const { return bytes.data() + (row * kVideoWidth + x) * 3; }
    // The frame of the first set whose two halves it shows, or -1.
    int Frame() const {
        for (int i = 0; i < 10; ++i) {
            if (Near(At(16, 3), BottomOf(i)) && Near(At(16, 12), TopOf(i))) return i;
        }
        return -1;
    }
    int OtherFrame() const {
        for (int i = 0; i < 10; ++i) {
            if (Near(At(16, 3), OtherBottomOf(i)) && Near(At(16, 12), OtherTopOf(i))) return i;
        }
        return -1;
    }
};

Image TextureImage(GLuint texture) {
    Image image;
    image.bytes.assign(kVideoWidth * kVideoHeight * 3, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(texture, 0, GL_RGB, GL_UNSIGNED_BYTE, static_cast<GLsizei>(image.bytes.size()),
                      image.bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return image;
}

Image FrameImage(const cv::Mat& frame) {
    Image image;
    if (frame.type() == CV_8UC3 && frame.cols == kVideoWidth && frame.rows == kVideoHeight && frame.isContinuous())
        image.bytes.assign(frame.data, frame.data + kVideoWidth * kVideoHeight * 3);
    else
        image.bytes.assign(kVideoWidth * kVideoHeight * 3, 0);
    return image;
}

class VideoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourcePaths();
        testing_support::StartCountingGLErrors(&m_GLErrors);
        m_Resources = std::make_unique<ResourceManager>();
        m_Renderer = std::make_unique<Renderer>(TVector2<int>{kScreenWidth, kScreenHeight});
        m_Renderer->SetThreadPool(&m_Pool);
        Renderer::SetInstance(m_Renderer.get());
        m_Scene = std::make_unique<Scene>("S");
        m_Layer = m_Scene->CreateLayer("L", false);
    }
    void TearDown() override {
        EXPECT_EQ(m_GLErrors, 0) << "GL errors were raised";
        VideoPlayer::SetMemoryBudget(0);
        m_Scene.reset();
        Renderer::SetInstance(nullptr);
        m_Renderer.reset();
        m_Resources.reset();
        testing_support::StopCountingGLErrors();
        ResetResourcePaths();
    }

    std::string Video(const std::string& name, int frames, Rgb (*top)(int) = TopOf,
                      Rgb (*bottom)(int) = BottomOf) {
        const std::string path = (m_Dir.Path() / name).string();
        WriteVideo(path, frames, top, bottom);
        return path;
    }

    VideoPlayer* AddPlayer(const std::string& file, TVector3<float> position = {0, 0, 0},
                           TVector3<float> scale = {1, 1, 1}) {
        GameObject* o = m_Layer->Create("Video");
        Transform* t = o->AddComponent<Transform>();
        t->m_WorldPosition = position;
        t->m_WorldScale = scale;
        VideoPlayer* p = o->AddComponent<VideoPlayer>();
        p->m_VideoFileName = file;
        return p;
    }

    // Waits until the task has published `count` frames; false if it never does (a guard against
    // hanging, not a speed check).
    static bool WaitForDecoded(const VideoPlayer& player, std::uint32_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (player.GetDecodedCount() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }

    // Opens the player's file and waits until every frame is decoded.
    static void OpenFully(VideoPlayer& player, float dt) {
        player.Update(dt);
        player.WaitForDecoding();
    }

    testing_support::TempWorkDir m_Dir;
    ThreadPool m_Pool{2};
    std::unique_ptr<ResourceManager> m_Resources;
    std::unique_ptr<Renderer> m_Renderer;
    std::unique_ptr<Scene> m_Scene;
    ::Layer* m_Layer = nullptr;
    int m_GLErrors = 0;
};

TEST_F(VideoPlayerTest, RegistersUnderItsNameWithItsFourProperties) {
    struct Expected {
        const char* name;
        std::string_view type;
    };
    const Expected expected[] = {{"m_VideoFileName", type_names::kString},
                                 {"m_IsPlaying", type_names::kBool},
                                 {"m_IsLooping", type_names::kBool},
                                 {"m_FillScreen", type_names::kBool}};
    ComponentReflection* reflection = ComponentRegistry::FindReflection("VideoPlayer");
    ASSERT_NE(reflection, nullptr);
    EXPECT_TRUE(reflection->IsInstantiable());
    const std::vector<PropertyInfo> properties = reflection->GetProperties();
    ASSERT_EQ(properties.size(), std::size(expected));
    for (std::size_t i = 0; i < properties.size(); ++i) {
        EXPECT_EQ(properties[i].m_MemberName, expected[i].name);
        EXPECT_EQ(properties[i].m_TypeName, expected[i].type) << expected[i].name;
    }

    // The factory adds one to an active object, which lists it once however often it activates;
    // leaving removes it, and leaving again is harmless.
    GameObject* o = m_Layer->Create("Video");
    ComponentFactory* factory = ComponentRegistry::FindFactory("VideoPlayer");
    ASSERT_NE(factory, nullptr);
    auto* player = dynamic_cast<VideoPlayer*>(factory->Add(o));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->m_Name, "VideoPlayer");
    EXPECT_FALSE(player->m_IsPlaying || player->m_IsLooping || player->m_FillScreen);
    std::vector<VideoPlayer*>& list = m_Layer->GetRenderLayer().m_VideoPlayers;
    player->OnActive();
    EXPECT_EQ(list, std::vector<VideoPlayer*>{player});
    player->OnInactive();
    player->OnInactive();
    EXPECT_TRUE(list.empty());

    // Added before the Transform, it finds the Transform once there is one.
    EXPECT_EQ(player->GetTransform(), nullptr);
    Transform* t = o->AddComponent<Transform>();
    EXPECT_EQ(player->GetTransform(), t);
}

// A fully decoded video of 10 frames at 30 frames per second, updated with dt 0.05 every time.
TEST_F(VideoPlayerTest, PlaysWholeFramesAtTheVideoRateAndStopsOrWrapsAtTheEnd) {
    const std::string file = Video("ten.avi", 10);
    struct Case {
        bool looping;
        std::vector<std::uint32_t> frames;  // after updates 1, 2, ...
    };
    const Case cases[] = {
        {false, {0, 1, 2, 4, 5, 7, 8, 8}},
        {true, {0, 1, 2, 4, 5, 7, 8, 0, 1, 3, 4, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.looping ? "looping" : "not looping");
        VideoPlayer* player = AddPlayer(file);
        player->m_IsPlaying = true;
        player->m_IsLooping = c.looping;
        for (std::size_t update = 0; update < c.frames.size(); ++update) {
            SCOPED_TRACE(testing::Message() << "update " << update + 1);
            if (update == 0) {
                OpenFully(*player, 0.05f);
                ASSERT_EQ(player->GetDecodedCount(), 10u);
                EXPECT_NEAR(player->GetSecondsPerFrame(), 1.0f / 30.0f, 1e-7f);
            } else {
                player->Update(0.05f);
            }
            EXPECT_EQ(player->GetCurrentFrame(), c.frames[update]);
            EXPECT_EQ(TextureImage(player->GetTexture()).Frame(), static_cast<int>(c.frames[update]));
        }
        // Update 8 would reach frame 10: a player that does not loop stops there, on frame 8.
        EXPECT_EQ(player->m_IsPlaying, c.looping);
        if (!c.looping) {
            EXPECT_FLOAT_EQ(player->GetTimeAccumulator(), 0.05f);
            player->Update(0.05f);
            EXPECT_EQ(player->GetCurrentFrame(), 8u);
            EXPECT_FLOAT_EQ(player->GetTimeAccumulator(), 0.05f);
        }
    }
}

TEST_F(VideoPlayerTest, APausedPlayerUploadsFrameZeroEveryUpdateBottomRowFirst) {
    VideoPlayer* player = AddPlayer(Video("ten.avi", 10));
    OpenFully(*player, 0.05f);
    EXPECT_EQ(player->GetWidth(), kVideoWidth);
    EXPECT_EQ(player->GetHeight(), kVideoHeight);
    EXPECT_EQ(player->GetFrameCount(), 10u);

    // Every decoded frame is stored bottom row first, in RGB.
    for (std::uint32_t i = 0; i < player->GetDecodedCount(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        const Image frame = FrameImage(player->GetFrames()[i]);
        EXPECT_TRUE(Near(frame.At(0, 0), BottomOf(static_cast<int>(i))));
        EXPECT_TRUE(Near(frame.At(kVideoWidth - 1, kVideoHeight - 1), TopOf(static_cast<int>(i))));
    }

    // The texture: linear, repeating, GL_RGB8; row 0 holds the picture's bottom half.
    const GLuint texture = player->GetTexture();
    GLint format = 0, filter = 0, wrap = 0;
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTextureParameteriv(texture, GL_TEXTURE_MIN_FILTER, &filter);
    glGetTextureParameteriv(texture, GL_TEXTURE_WRAP_T, &wrap);
    EXPECT_EQ(format, GL_RGB8);
    EXPECT_EQ(filter, GL_LINEAR);
    EXPECT_EQ(wrap, GL_REPEAT);

    // Rows of 32 x 3 bytes would be read with any alignment; uploads must still leave the state as
    // they found it.
    GLint before = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &before);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    const unsigned char garbage[3] = {255, 0, 255};
    for (int update = 0; update < 3; ++update) {
        glClearTexImage(texture, 0, GL_RGB, GL_UNSIGNED_BYTE, garbage);
        player->Update(0.05f);
        const Image shown = TextureImage(texture);
        EXPECT_EQ(shown.Frame(), 0);
        EXPECT_TRUE(Near(shown.At(5, 0), BottomOf(0)));
        EXPECT_TRUE(Near(shown.At(5, kVideoHeight - 1), TopOf(0)));
    }
    EXPECT_EQ(player->GetCurrentFrame(), 0u);
    EXPECT_EQ(player->GetTimeAccumulator(), 0.0f);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 8);
    glPixelStorei(GL_UNPACK_ALIGNMENT, before);
}

TEST_F(VideoPlayerTest, AFileThatDoesNotOpenPrintsTheLineAndKeepsWhatThePlayerHad) {
    m_Dir.WriteFile("junk.avi", "RIFF but nothing after it");
    // Opens and reports 10 frames, but not even frame 0 can be read.
    CutAfterFrames(Video("unreadable.avi", 10), 0);
    VideoPlayer* shown = AddPlayer(Video("ten.avi", 10));
    OpenFully(*shown, 0.0f);
    const GLuint texture = shown->GetTexture();
    ASSERT_NE(texture, 0u);

    const char* names[] = {"missing.avi", "junk.avi", "Resources", "unreadable.avi", ""};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string expected = std::string("[ERROR] Unable to load video file ") + name + "\n";
        {
            // A new player stays without texture and frames; an empty name is a new player's
            // own, so nothing is tried for it. The engine's line is the only report.
            VideoPlayer* fresh = AddPlayer(name);
            testing_support::CaptureStderr errors;
            testing_support::CaptureStdout capture;
            fresh->Update(0.0f);
            fresh->Update(0.0f);  // the same name is not tried again
            EXPECT_EQ(capture.Stop(), *name != '\0' ? expected : "");
            EXPECT_EQ(errors.Stop(), "");
            EXPECT_EQ(fresh->GetTexture(), 0u);
            EXPECT_EQ(fresh->GetFrameCount(), 0u);
            EXPECT_EQ(fresh->GetDecodedCount(), 0u);
        }
        {
            // A player showing a video keeps it, its texture and its frames.
            testing_support::CaptureStdout capture;
            shown->m_VideoFileName = name;
            shown->m_IsPlaying = true;
            shown->Update(0.05f);
            shown->Update(0.05f);
            EXPECT_EQ(capture.Stop(), expected);
            EXPECT_EQ(shown->GetTexture(), texture);
            EXPECT_EQ(shown->GetFrameCount(), 10u);
            EXPECT_EQ(shown->GetDecodedCount(), 10u);
            EXPECT_EQ(TextureImage(texture).Frame(), static_cast<int>(shown->GetCurrentFrame()));
        }
    }
}

TEST_F(VideoPlayerTest, AFileThatBreaksOffShowsOnlyTheFramesBeforeTheBreak) {
    // Frames 0, 1 and 2 are shown, frame 4 is the next current one and is not there.
    const std::string file = Video("cut.avi", 10);
    CutAfterFrames(file, 4);
    VideoPlayer* player = AddPlayer(file);
    player->m_IsPlaying = true;
    OpenFully(*player, 0.05f);
    EXPECT_EQ(player->GetFrameCount(), 10u);
    EXPECT_EQ(player->GetDecodedCount(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(FrameImage(player->GetFrames()[i]).Frame(), int(i));
    }
    // Playback runs over the reported count; the texture keeps the last frame uploaded.
    for (int update = 0; update < 7; ++update) player->Update(0.05f);
    EXPECT_EQ(player->GetCurrentFrame(), 8u);
    EXPECT_EQ(TextureImage(player->GetTexture()).Frame(), 2);
}

// The frame list grows with what is decoded, not with what the header claims.
TEST_F(VideoPlayerTest, AHeaderThatClaimsAMillionFramesCostsWhatTheTrueFileCosts) {
    const std::string real = Video("real.avi", 10);
    const std::string claims = Video("claims.avi", 10);
    ClaimFrames(claims, 1000000000u);
    // Room for 100,000 frames: a list sized from the claim would say it holds only those.
    VideoPlayer::SetMemoryBudget(VideoPlayer::MemoryInUse() + 100000 * VideoPlayer::FrameCost(kVideoWidth, kVideoHeight));
    const std::uint64_t before = VideoPlayer::MemoryInUse();
    VideoPlayer* truthful = AddPlayer(real);
    OpenFully(*truthful, 0.0f);
    const std::uint64_t realCost = VideoPlayer::MemoryInUse() - before;
    VideoPlayer* boastful = AddPlayer(claims);
    testing_support::CaptureStdout capture;
    OpenFully(*boastful, 0.0f);
    boastful->Update(0.0f);
    EXPECT_EQ(capture.Stop(), "");
    EXPECT_EQ(boastful->GetFrameCount(), 1000000000u) << "the claim is what the file reports";
    EXPECT_EQ(boastful->GetDecodedCount(), 10u);
    EXPECT_EQ(VideoPlayer::MemoryInUse() - before, 2 * realCost);
    EXPECT_EQ(boastful->GetFrames().size(), truthful->GetFrames().size());
    EXPECT_LT(boastful->GetFrames().size(), 100u);
}

TEST_F(VideoPlayerTest, TheFramesOfAllPlayersTogetherStayWithinHalfThePhysicalMemory) {
    // The machine's budget is half its memory: at least some frames of a small video fit.
    EXPECT_GT(VideoPlayer::MemoryBudget(), 1u << 20);
    const std::uint64_t cost = VideoPlayer::FrameCost(kVideoWidth, kVideoHeight);
    EXPECT_EQ(cost, kVideoWidth * kVideoHeight * 3 + sizeof(cv::Mat));
    // A frame of 2^62 bytes does not wrap around into a small one.
    EXPECT_EQ(VideoPlayer::FrameCost(1 << 30, 1 << 30), (3ull << 60) + sizeof(cv::Mat));

    // Room for 14 frames: the first player decodes its 10, the second the 4 left, says so once
    // with what it really decoded, and plays over its length.
    const std::string file = Video("ten.avi", 10);
    const std::uint64_t before = VideoPlayer::MemoryInUse();
    VideoPlayer::SetMemoryBudget(before + 14 * cost);
    VideoPlayer* first = AddPlayer(file);
    OpenFully(*first, 0.0f);
    EXPECT_EQ(first->GetDecodedCount(), 10u);
    VideoPlayer* second = AddPlayer(file);
    second->m_IsPlaying = true;
    testing_support::CaptureStdout capture;
    OpenFully(*second, 0.05f);
    second->Update(0.05f);
    second->Update(0.05f);
    EXPECT_EQ(capture.Stop(), "[ERROR] Video file " + file +
                                  " does not fit in memory: only its first 4 of 10 frames are decoded\n");
    EXPECT_EQ(second->GetDecodedCount(), 4u);
    EXPECT_EQ(VideoPlayer::MemoryInUse(), before + 14 * cost);
    for (int update = 0; update < 2; ++update) second->Update(0.05f);
    EXPECT_EQ(second->GetCurrentFrame(), 5u);
    EXPECT_EQ(TextureImage(second->GetTexture()).Frame(), 2);  // the last one shown below the count

    // A player that goes gives its frames back; with no room for frame 0 a file does not open.
    first->m_OwnerObject->Destroy();
    m_Layer->EndFrame();
    EXPECT_EQ(VideoPlayer::MemoryInUse(), before + 4 * cost);
    VideoPlayer::SetMemoryBudget(before + 4 * cost);
    VideoPlayer* third = AddPlayer(file);
    testing_support::CaptureStdout refused;
    third->Update(0.0f);
    EXPECT_EQ(refused.Stop(), "[ERROR] Unable to load video file " + file + "\n");
    EXPECT_EQ(third->GetTexture(), 0u);
}

// The task alone, on this thread: what it writes, where it stops and what it leaves.
TEST_F(VideoPlayerTest, TheDecodingTaskStopsOnTheFlagAFailedReadAFrameOfTheWrongSizeOrTheBudget) {
    const std::string file = Video("ten.avi", 10);
    const std::uint64_t cost = VideoPlayer::FrameCost(kVideoWidth, kVideoHeight);
    struct Case {
        const char* what;
        std::uint64_t budget;  // 0: the machine's
        int width;
        bool stop;
        std::uint32_t decoded;
    };
    const Case cases[] = {
        {"every frame", 0, kVideoWidth, false, 10},
        {"the stop flag set", 0, kVideoWidth, true, 1},
        {"frames of another width than reported", 0, kVideoWidth * 2, false, 1},
        {"room for five more frames", 5 * cost + cost - 1, kVideoWidth, false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VideoPlayer::SetMemoryBudget(c.budget);
        cv::VideoCapture reader(file);
        ASSERT_TRUE(reader.isOpened());
        VideoFrames frames;
        frames.MakeRoomFor(0);
        ASSERT_TRUE(reader.read(frames[0]));  // frame 0 is the opener's
        std::atomic<std::uint32_t> decoded{1};
        std::atomic<bool> stop{c.stop};
        std::atomic<bool> outOfMemory{false};
        std::atomic<std::uint64_t> inUse{0};
        VideoPlayer::DecodeFrames(reader, frames, decoded, 10, stop, c.width, kVideoHeight, outOfMemory, inUse);
        EXPECT_EQ(decoded.load(), c.decoded);
        EXPECT_EQ(inUse.load(), (c.decoded - 1) * cost) << "what the kept frames take";
        EXPECT_EQ(outOfMemory.load(), c.budget != 0);
        for (std::uint32_t i = 1; i < c.decoded; ++i) {
            EXPECT_EQ(FrameImage(frames[i]).Frame(), int(i)) << i;
        }
        // Nothing is left in the entry it stopped at.
        if (c.decoded < frames.size()) {
            EXPECT_TRUE(frames[c.decoded].empty());
        }
    }
}

TEST_F(VideoPlayerTest, ReopeningWhileDecodingStopsTheOldTaskAndDecodesTheNewFile) {
    const std::string first = Video("long.avi", 300);
    const std::string second = Video("other.avi", 10, OtherTopOf, OtherBottomOf);
    const std::uint64_t before = VideoPlayer::MemoryInUse();
    VideoPlayer* player = AddPlayer(first);
    player->Update(0.0f);
    // Frames below the count are read while the task goes on writing the ones above.
    std::uint32_t seen = 0;
    ASSERT_TRUE(WaitForDecoded(*player, 3));
    seen = player->GetDecodedCount();
    EXPECT_EQ(FrameImage(player->GetFrames()[seen - 1]).Frame(), static_cast<int>((seen - 1) % 10));

    player->m_VideoFileName = second;
    player->Update(0.0f);
    player->WaitForDecoding();
    EXPECT_EQ(player->GetFrameCount(), 10u);
    EXPECT_EQ(player->GetDecodedCount(), 10u);
    // The first file's frames are gone, and their bytes back in the budget.
    EXPECT_EQ(VideoPlayer::MemoryInUse() - before, 10 * VideoPlayer::FrameCost(kVideoWidth, kVideoHeight));
    for (std::uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(FrameImage(player->GetFrames()[i]).OtherFrame(), int(i)) << i;
    }
    EXPECT_EQ(TextureImage(player->GetTexture()).OtherFrame(), 0);
}

// Run under the sanitizer builds: a task that outlived the player would write freed frames.
TEST_F(VideoPlayerTest, DestroyingAPlayerEndsItsTaskBeforeTheFramesAreFreed) {
    const std::string file = Video("long.avi", 300);
    GameObject* owner = m_Layer->Create("Video");
    for (const bool queued : {true, false}) {
        SCOPED_TRACE(queued ? "task still queued" : "task decoding");
        auto player = std::make_unique<VideoPlayer>(owner);
        player->m_VideoFileName = file;
        std::promise<void> gate;
        std::vector<std::future<void>> blockers;
        if (queued) {
            // Every worker busy: the decoding task waits in the queue behind them.
            std::shared_future<void> open = gate.get_future().share();
            for (std::size_t i = 0; i < m_Pool.WorkerCount(); ++i)
                blockers.push_back(m_Pool.enqueue([open] { open.wait(); }));
        }
        player->Update(0.0f);
        std::thread release;
        if (queued) {
            release = std::thread([&gate] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                gate.set_value();
            });
        } else {
            ASSERT_TRUE(WaitForDecoded(*player, 2));
        }
        player.reset();
        if (release.joinable()) release.join();
        // The pool is free again for other work.
        EXPECT_EQ(m_Pool.enqueue([] { return 7; }).get(), 7);
    }
}

// ---------------------------------------------------------------------------------------------
// The draw. The cameras are orthographic, 48 units high at 64 x 48 pixels, looking down -z from
// z = 10, so the centre of pixel (px, py) sees world (px - 31.5, py - 23.5).

struct Texel {
    float r, g, b, a;
};

class VideoDrawTest : public VideoPlayerTest {
protected:
    Camera* AddCamera(TVector2<int> offset, TVector2<int> size, bool ui = false) {
        GameObject* o = m_Layer->Create("Cam");
        o->AddComponent<Transform>()->m_WorldPosition = {0, 0, 10};
        Camera* c = o->AddComponent<Camera>();
        c->m_ProjectionMode = CameraProjectionMode::Orthographic;
        c->m_OrthoVerticalSize = static_cast<float>(kScreenHeight);
        c->m_IsMainCamera = false;
        c->m_ViewportOffset = offset;
        c->m_ViewportSize = size;
        c->m_LookAtDirection = {0, 0, -1};
        c->m_IsUICamera = ui;
        return c;
    }
    Texel At(GeometryPass::Target target, int x, int y) {
        Texel t{};
        glGetTextureSubImage(m_Renderer->m_GeometryPass.m_GBuffer[target], 0, x, y, 0, 1, 1, 1, GL_RGBA, GL_FLOAT,
                             sizeof(t), &t);
        return t;
    }
    testing::AssertionResult Shows(int x, int y, Rgb c) {
        const Texel t = At(GeometryPass::Colour, x, y);
        const float tol = kTolerance / 255.0f;
        if (std::abs(t.r - c.r / 255.0f) <= tol && std::abs(t.g - c.g / 255.0f) <= tol &&
            std::abs(t.b - c.b / 255.0f) <= tol && t.a == 1.0f)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") holds " << t.r * 255 << ", "
                                           << t.g * 255 << ", " << t.b * 255 << ", " << t.a;
    }
    bool Cleared(int x, int y) {
        const Texel t = At(GeometryPass::Colour, x, y);
        return t.r == 0.0f && t.g == 0.0f && t.b == 0.0f && t.a == 0.0f;
    }
};

TEST_F(VideoDrawTest, AFillScreenVideoCoversTheCameraRectangleWhateverLiesInFront) {
    const std::string file = Video("ten.avi", 1);
    const std::string other = Video("other.avi", 1, OtherTopOf, OtherBottomOf);
    // Drawn first, near the camera: it writes depth that a depth-tested full-screen quad would fail.
    VideoPlayer* near = AddPlayer(other, {0, 0, 5}, {30, 30, 1});
    VideoPlayer* fill = AddPlayer(file, {100, 100, -50});
    fill->m_FillScreen = true;
    OpenFully(*near, 0.0f);
    OpenFully(*fill, 0.0f);
    for (const bool ui : {false, true}) {
        SCOPED_TRACE(ui ? "UI camera" : "3D camera");
        Camera* camera = AddCamera({16, 8}, {32, 24}, ui);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, kScreenWidth, kScreenHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, m_Renderer->m_GeometryPass.m_Framebuffer);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        m_Renderer->m_GeometryPass.Render(*camera, m_Layer->GetRenderLayer());
        glDisable(GL_SCISSOR_TEST);
        // The rectangle shows the picture upright, to its edges; outside it nothing is drawn.
        // (Its first and last rows blend in the opposite edge: the texture repeats.)
        EXPECT_TRUE(Shows(16, 9, BottomOf(0)));
        EXPECT_TRUE(Shows(47, 9, BottomOf(0)));
        EXPECT_TRUE(Shows(16, 30, TopOf(0)));
        EXPECT_TRUE(Shows(47, 30, TopOf(0)));
        EXPECT_EQ(At(GeometryPass::Colour, 16, 8).a, 1.0f);
        EXPECT_EQ(At(GeometryPass::Colour, 47, 31).a, 1.0f);
        EXPECT_TRUE(Cleared(15, 20));
        EXPECT_TRUE(Cleared(48, 20));
        EXPECT_TRUE(Cleared(30, 7));
        EXPECT_TRUE(Cleared(30, 32));
        GLboolean depth = GL_TRUE, blend = GL_TRUE;
        glGetBooleanv(GL_DEPTH_TEST, &depth);
        glGetBooleanv(GL_BLEND, &blend);
        EXPECT_FALSE(depth);
        EXPECT_FALSE(blend);
    }
}

// On a 3D camera the fill-screen picture is the scene's nearest surface: the sky added where no
// geometry lies does not reach it, and the scene's light (here the ambient term) shades it.
TEST_F(VideoDrawTest, AFillScreenVideoOnA3DCameraIsShadedAndKeptFromTheSky) {
    std::vector<std::filesystem::path> faces;
    for (int f = 0; f < 6; ++f) {
        const std::vector<unsigned char> white(4 * 4 * 3, 255);
        const std::string path = (m_Dir.Path() / ("sky" + std::to_string(f) + ".png")).string();
        ASSERT_NE(stbi_write_png(path.c_str(), 4, 4, 3, white.data(), 12), 0);
        faces.emplace_back(path);
    }
    ResourceHandle<Texture> sky = m_Resources->Create<Texture>("Sky", faces[0]);
    {
        testing_support::CaptureStdout quiet;
        sky.GetResource()->ConvertCubeMapToDDS(faces);
    }
    VideoPlayer* fill = AddPlayer(Video("ten.avi", 1), {100, 100, -50});
    fill->m_FillScreen = true;
    OpenFully(*fill, 0.0f);
    Camera* camera = AddCamera({0, 0}, {kScreenWidth, kScreenHeight});
    camera->m_ProjectionMode = CameraProjectionMode::Perspective;  // the sky fills its whole view
    camera->m_LookAtDirection = {0, 0, -1};
    camera->m_AmbientColor = {0.5f, 0.5f, 0.5f};
    m_Renderer->SetSceneSource([this] { return m_Scene.get(); });
    m_Renderer->SetCurrentLayer(m_Layer);

    auto window = [](int x, int y) {
        Texel t{};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, &t);
        return t;
    };
    auto lit = [&](int x, int y) {
        Texel t{};
        glGetTextureSubImage(m_Renderer->m_LitTexture, 0, x, y, 0, 1, 1, 1, GL_RGBA, GL_FLOAT, sizeof(t), &t);
        return t;
    };
    const std::pair<int, int> points[] = {{32, 10}, {32, 24}, {32, 40}, {3, 3}, {60, 44}};
    m_Renderer->Render();
    std::vector<Texel> bare;
    for (auto [x, y] : points) bare.push_back(window(x, y));
    // Half the frame's colour: the ambient term, not the raw picture.
    const Rgb bottom = BottomOf(0);
    const float tol = kTolerance / 255.0f;
    EXPECT_NEAR(lit(32, 10).r, 0.5f * bottom.r / 255.0f, tol);
    EXPECT_NEAR(lit(32, 10).g, 0.5f * bottom.g / 255.0f, tol);
    EXPECT_NEAR(lit(32, 10).b, 0.5f * bottom.b / 255.0f, tol);

    camera->m_SkyboxTexture = sky;
    m_Renderer->Render();
    for (std::size_t i = 0; i < bare.size(); ++i) {
        const auto [x, y] = points[i];
        SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
        const Texel t = window(x, y);
        EXPECT_NEAR(t.r, bare[i].r, 1e-3f);
        EXPECT_NEAR(t.g, bare[i].g, 1e-3f);
        EXPECT_NEAR(t.b, bare[i].b, 1e-3f);
    }
    // Without the picture the same pixels do show the sky.
    fill->m_FillScreen = false;
    m_Renderer->Render();
    EXPECT_GT(window(32, 24).r, 0.5f);
}

TEST_F(VideoDrawTest, AVideoOnItsQuadKeepsTheFrameAspectAndMeetsDepth) {
    const std::string file = Video("ten.avi", 1);
    const std::string other = Video("other.avi", 1, OtherTopOf, OtherBottomOf);
    // Scale 8: a quad 16 units high and 32 wide (32 x 16 frames), centred on the origin.
    VideoPlayer* player = AddPlayer(file, {0, 0, 0}, {8, 8, 1});
    OpenFully(*player, 0.0f);
    // In front of its right edge, a smaller one (16 x 8 units) at z = 2.
    VideoPlayer* front = AddPlayer(other, {16, 0, 2}, {4, 4, 1});
    OpenFully(*front, 0.0f);
    // Players that are not drawn: one whose owner has no Transform, one without a file.
    // (and, last, a fill-screen one without a file, which would black out the whole camera).
    GameObject* bare = m_Layer->Create("Bare");
    VideoPlayer* noTransform = bare->AddComponent<VideoPlayer>();
    noTransform->m_VideoFileName = file;
    OpenFully(*noTransform, 0.0f);
    ASSERT_NE(noTransform->GetTexture(), 0u);
    AddPlayer("")->m_FillScreen = true;

    Camera* camera = AddCamera({0, 0}, {kScreenWidth, kScreenHeight});
    m_Renderer->m_GeometryPass.Render(*camera, m_Layer->GetRenderLayer());
    // World x from -16 to 16: pixels 16 to 47; y from -8 to 8: pixels 16 to 31.
    EXPECT_TRUE(Shows(16, 17, BottomOf(0)));
    EXPECT_TRUE(Shows(16, 30, TopOf(0)));
    EXPECT_TRUE(Shows(30, 19, BottomOf(0)));
    EXPECT_TRUE(Cleared(15, 20));
    EXPECT_TRUE(Cleared(30, 15));
    EXPECT_TRUE(Cleared(30, 32));
    // The front quad covers world x 8 to 24 at z = 2, over the right end of the first.
    EXPECT_TRUE(Shows(45, 20, OtherBottomOf(0)));
    EXPECT_TRUE(Shows(45, 26, OtherTopOf(0)));
    EXPECT_TRUE(Shows(54, 20, OtherBottomOf(0)));
    EXPECT_TRUE(Shows(38, 20, BottomOf(0)));
    const Texel position = At(GeometryPass::Position, 30, 19);
    EXPECT_NEAR(position.r, -1.5f, 1e-3f);
    EXPECT_NEAR(position.g, -4.5f, 1e-3f);
    EXPECT_NEAR(position.b, 0.0f, 1e-3f);
    EXPECT_EQ(position.a, 1.0f);
    const Texel normal = At(GeometryPass::Normal, 30, 19);
    EXPECT_NEAR(normal.b, 1.0f, 1e-4f);

    // Drawn again in the other order, the front quad still wins: depth decides, not the order.
    std::vector<VideoPlayer*>& list = m_Layer->GetRenderLayer().m_VideoPlayers;
    std::reverse(list.begin(), list.end());
    m_Renderer->m_GeometryPass.Render(*camera, m_Layer->GetRenderLayer());
    EXPECT_TRUE(Shows(45, 20, OtherBottomOf(0)));
    EXPECT_TRUE(Shows(38, 20, BottomOf(0)));
}

}  // namespace
