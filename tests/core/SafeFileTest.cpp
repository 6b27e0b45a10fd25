// The safe file steps while the process is being signalled: a timer or any other handled signal
// that lands during a put-aside copy must not make the copy fail or leave a partial file.
#include <gtest/gtest.h>
#include <signal.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/SafeFile.h"
#include "support/TempWorkDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempWorkDir;

std::atomic<int> g_Alarms{0};

// Signals this thread with SIGALRM every 50 microseconds, to a handler installed without
// SA_RESTART (as libFuzzer's timer is), so that calls waiting on a file when one lands are
// interrupted. The signal goes to this thread itself: a process-wide timer would mostly reach the
// program's idle threads.
class AlarmStorm {
public:
    AlarmStorm() : m_Target(pthread_self()) {
        struct sigaction action {};
        action.sa_handler = [](int) { g_Alarms.fetch_add(1, std::memory_order_relaxed); };
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(SIGALRM, &action, &m_Previous);
        m_Sender = std::thread([this] {
            while (!m_Stop.load()) {
                pthread_kill(m_Target, SIGALRM);
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
    }
    ~AlarmStorm() {
        m_Stop = true;
        m_Sender.join();
        sigaction(SIGALRM, &m_Previous, nullptr);
    }

private:
    pthread_t m_Target;
    std::atomic<bool> m_Stop{false};
    std::thread m_Sender;
    struct sigaction m_Previous {};
};

TEST(SafeFileUnderSignals, PutAsideCopiesAndReplacementsAreWholeWhileSignalsKeepComing) {
    TempWorkDir dir;
    const fs::path file = "Resources/PlayerPref.xml";
    const fs::path aside = "Resources/PlayerPref.xml.bad";
    const std::string small = "<PlayerPref><Table TableName=\"Variables\"><broken</PlayerPref>\n";
    // A large file is copied in many steps, and a signal may cut any of them short.
    std::string large(8u << 20, 'x');
    for (std::size_t i = 0; i < large.size(); i += 4093) large[i] = static_cast<char>('a' + i % 26);

    g_Alarms = 0;
    int failed = 0;
    {
        AlarmStorm storm;
        // A small copy is one step, which a signal interrupts before it moves anything.
        dir.WriteFile(file.string(), small);
        for (int i = 0; i < 5000 && failed < 10; ++i) {
            const fs::path copy = KeepAside(file);
            if (copy != aside || dir.ReadFile(aside.string()) != small) ++failed;
            std::error_code ec;
            fs::remove(aside, ec);
        }
        dir.WriteFile(file.string(), large);
        EXPECT_EQ(KeepAside(file), aside);
        EXPECT_TRUE(dir.ReadFile(aside.string()) == large) << "the copy is not whole";
        EXPECT_TRUE(ReplaceFileSafely(file, small));
        EXPECT_FALSE(HoldsNulByte(aside));
    }
    EXPECT_EQ(failed, 0);
    EXPECT_GT(g_Alarms.load(), 0);
    EXPECT_EQ(dir.ReadFile(file.string()), small);
    EXPECT_FALSE(fs::exists("Resources/PlayerPref.xml.bad.1"));
    EXPECT_FALSE(fs::exists("Resources/PlayerPref.xml.tmp"));
}

}  // namespace
