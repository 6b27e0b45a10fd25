// Named pipes where a file is expected: opening one for reading waits for a writer, so every
// reader of a resource path, and the import of a dropped file, must refuse it without waiting.
// A watchdog stands in for the missing writer, so a reader that does wait is released (and the
// test fails) instead of hanging the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "animation/AnimationSet.h"
#include "core/RegularFile.h"
#include "platform/sound/SoundDecoder.h"
#include "resources/Font.h"
#include "resources/ImportFixture.h"
#include "resources/Mesh.h"
#include "resources/Shader.h"
#include "resources/Texture.h"
#include "support/CaptureStdout.h"

namespace fs = std::filesystem;

namespace {

// Runs `read` on this thread (the GL context is current here). After a grace period a second
// thread opens each pipe for writing and closes it again, which releases a reader waiting in
// open and gives it an empty file. True when no reader needed that.
bool ReturnsWithoutAWriter(const std::vector<fs::path>& pipes, const std::function<void()>& read) {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::atomic<bool> released{false};
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (done.wait_for(lock, std::chrono::seconds(2), [&] { return finished; })) return;
        while (!done.wait_for(lock, std::chrono::milliseconds(50), [&] { return finished; })) {
            for (const fs::path& pipe : pipes) {
                // Succeeds only while someone has the pipe open for reading.
                const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    released = true;
                    ::close(fd);
                }
            }
        }
    });
    read();
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    done.notify_one();
    watchdog.join();
    return !released;
}

class NamedPipeTest : public resource_tests::ImportTest {
protected:
    fs::path Pipe(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
        return path;
    }
};

TEST_F(NamedPipeTest, ADroppedPipeIsRefusedWithoutWaitingAndNothingIsCopied) {
    const fs::path pipe = Pipe("drop/pipe.png");
    testing_support::CaptureStdout out;
    std::vector<platform::MessageBoxRequest> boxes;
    const bool returned = ReturnsWithoutAWriter({pipe}, [&] { boxes = Drop({pipe}); });
    const std::string printed = out.Stop();
    EXPECT_TRUE(returned) << "the drop waited for a writer";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, resource_tests::RefusalText({"drop/pipe.png"}));
    EXPECT_EQ(printed,
              "RESOURCE MANAGER : FAIL - Cannot copy drop/pipe.png to Resources/Texture/pipe.png (not a regular "
              "file)\n");
    EXPECT_TRUE(fs::is_empty("Resources/Texture"));
}

TEST_F(NamedPipeTest, EveryReaderOfAResourcePathRefusesAPipeWithoutWaiting) {
    // Each read answers whether the reader reported the file as unreadable, where it reports.
    const struct {
        const char* path;
        std::function<bool(const fs::path&)> read;
    } cases[] = {
        {"Resources/Models/pipe.mesh", [](const fs::path& p) { Mesh("m", p).Load(); return true; }},
        {"Resources/Models/pipe.dae", [](const fs::path& p) { Mesh("m", p).Load(); return true; }},
        {"Resources/Texture/pipe.dds", [](const fs::path& p) { Texture("t", p).Load(); return true; }},
        {"Resources/Texture/pipe.png", [](const fs::path& p) { Texture("t", p).Load(); return true; }},
        {"Resources/Fonts/pipe.ttf",
         [](const fs::path& p) {
             Font font("f", p);
             font.Load();
             return font.GetAtlasTexture() == 0u;
         }},
        {"Resources/Models/pipe.anim", [](const fs::path& p) { AnimationSet("a", p).Load(); return true; }},
        {"Resources/Models/walk.dae", [](const fs::path& p) { AnimationSet("a", p).Load(); return true; }},
        {"Resources/Audio/pipe.ogg",
         [](const fs::path& p) {
             using platform::sound::SoundResult;
             std::vector<unsigned char> bytes;
             platform::sound::SoundDecoder decoder;
             return platform::sound::ReadSoundFile(p.string(), bytes) == SoundResult::FileUnreadable &&
                    decoder.OpenFile(p.string(), false) == SoundResult::FileUnreadable;
         }},
        {"Shaders/pipe.frag",
         [](const fs::path&) {
             Shader shader("s", "");
             shader.m_VertexFile = "BasicTransform.vert";
             shader.m_FragmentFile = "pipe.frag";
             try {
                 shader.Compile();
             } catch (const ShaderError& error) {
                 return std::string(error.what()) == "ERROR: pipe.frag failed to open.";
             }
             return false;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const fs::path pipe = Pipe(c.path);
        bool reported = false;
        testing_support::CaptureStdout out;
        const bool returned = ReturnsWithoutAWriter({pipe}, [&] { reported = c.read(pipe); });
        out.Stop();
        EXPECT_TRUE(returned) << "the reader waited for a writer";
        EXPECT_TRUE(reported);
    }
}

TEST(RegularFileTest, OpensOnlyRegularFilesAndReadsThemBlocking) {
    testing_support::TempWorkDir dir;
    dir.WriteFile("file.bin", "abc");
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    fs::create_directory("folder");
    fs::create_symlink("file.bin", "link");
    const struct {
        const char* path;
        RegularFile::Status status;
    } cases[] = {
        {"file.bin", RegularFile::Status::Opened}, {"link", RegularFile::Status::Opened},
        {"pipe", RegularFile::Status::NotRegular}, {"folder", RegularFile::Status::NotRegular},
        {"missing", RegularFile::Status::Missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        RegularFile file = RegularFile::Open(c.path);
        EXPECT_EQ(file.GetStatus(), c.status);
        EXPECT_EQ(file.IsOpen(), c.status == RegularFile::Status::Opened);
        if (!file.IsOpen()) continue;
        EXPECT_EQ(::fcntl(file.Descriptor(), F_GETFL) & O_NONBLOCK, 0) << "reads block as usual";
        std::string bytes;
        EXPECT_TRUE(file.ReadAll(bytes));
        EXPECT_EQ(bytes, "abc");
    }
    EXPECT_EQ(RegularFile::Open("pipe").Reason(), "not a regular file");
}

}  // namespace
