// The game program itself: run in a temporary working directory on a small level, stopped with
// SIGTERM, it shuts down cleanly and writes the catalogue and the preference file; run on a copy
// of game/ it shows the sample scene without a complaint and leaves the tracked catalogue as it
// was; without a display it reports the failed start-up and exits non-zero.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/TempWorkDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::TempWorkDir;

// The program is built beside the test programs.
fs::path ProgramPath() { return fs::read_symlink("/proc/self/exe").parent_path() / "zarnith"; }

// Starts the program in the current directory with its output in "output.txt" (standard error
// too, or in "errors.txt" when kept apart) and the given changes to the environment
// ("NAME=value", or "NAME" to remove it).
pid_t Start(const std::vector<std::string>& environmentChanges = {}, bool separateErrors = false) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    for (const std::string& change : environmentChanges) {
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(environment, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
        if (change.find('=') != std::string::npos) environment.push_back(change);
    }
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (separateErrors) {
        posix_spawn_file_actions_addopen(&actions, 2, "errors.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else {
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    const std::string program = ProgramPath().string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Waits for the program to end; SIGKILL and -1 if it has not ended within the limit.
int WaitForExit(pid_t pid, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Executable, RunsALevelAndShutsDownCleanlyOnSigterm) {
    ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
    TempWorkDir dir;
    dir.WriteFile("Resources/Level_MorvaneLogo.xml",
                  "<MorvaneLogo><Main><Logo Tag=\"Logo\"><Transform/></Logo></Main></MorvaneLogo>\n");

    const pid_t pid = Start();
    ASSERT_GT(pid, 0);

    // Start-up and the first level; then a few more seconds of frames.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (dir.ReadFile("output.txt").find("Resources/Level_MorvaneLogo.xml Loaded!") == std::string::npos) {
        if (std::chrono::steady_clock::now() > end || waitpid(pid, nullptr, WNOHANG) != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string output = dir.ReadFile("output.txt");
    ASSERT_NE(output.find("Resources/Level_MorvaneLogo.xml Loaded!"), std::string::npos) << output;
    std::this_thread::sleep_for(std::chrono::seconds(2));

    // Both files exist since start-up; mark them old, so that a rewrite at shutdown shows.
    const fs::path catalogue = dir.Path() / "Resources/Resource.xml";
    const fs::path preferences = dir.Path() / "Resources/PlayerPref.xml";
    ASSERT_TRUE(fs::exists(catalogue));
    ASSERT_TRUE(fs::exists(preferences));
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(catalogue, old);
    fs::last_write_time(preferences, old);

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const int status = WaitForExit(pid, std::chrono::seconds(120));
    output = dir.ReadFile("output.txt");
    EXPECT_EQ(status, 0) << output;
    EXPECT_GT(fs::last_write_time(catalogue), old);
    EXPECT_GT(fs::last_write_time(preferences), old);
    EXPECT_EQ(output.find("Loading"), output.rfind("Loading")) << "one level load only:\n" << output;
}

// An X server of its own with a small screen (the game's window fills the screen, and llvmpipe
// draws on the CPU), stopped when the object goes.
class SmallXServer {
public:
    SmallXServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x360x24", "-nolisten", "tcp", nullptr};
        if (posix_spawnp(&m_Pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // The server writes its display number once it accepts clients.
        std::string number;
        char c = 0;
        while (m_Pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) m_Display = ":" + number;
    }
    ~SmallXServer() {
        if (m_Pid > 0) {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    const std::string& Display() const { return m_Display; }

private:
    pid_t m_Pid = -1;
    std::string m_Display;
};

TEST(Executable, ShowsTheSampleSceneAndLeavesTheTrackedCatalogueUnchanged) {
    ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
    TempWorkDir dir;
    dir.CopyGameFolder();
    const std::string catalogue = dir.ReadFile("Resources/Resource.xml");
    SmallXServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";

    // Standard error apart: the sound libraries complain there on a machine without a sound card.
    const pid_t pid = Start({"DISPLAY=" + server.Display(), "WAYLAND_DISPLAY"}, true);
    ASSERT_GT(pid, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (dir.ReadFile("output.txt").find("Resources/Level_MorvaneLogo.xml Loaded!") == std::string::npos) {
        if (std::chrono::steady_clock::now() > end || waitpid(pid, nullptr, WNOHANG) != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(dir.ReadFile("output.txt").find("Resources/Level_MorvaneLogo.xml Loaded!"), std::string::npos)
        << dir.ReadFile("output.txt");
    // Some seconds of the live scene: bodies falling, particles, the scripted object, the water.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const int status = WaitForExit(pid, std::chrono::seconds(120));
    const std::string output = dir.ReadFile("output.txt");
    EXPECT_EQ(status, 0) << output;
    // Nothing the engine reports is missing, refused or failing on the way.
    for (const char* complaint : {"FAIL", "ERROR", "Error", "error", "WARNING", "Cannot", "cannot", "not found"}) {
        EXPECT_EQ(output.find(complaint), std::string::npos) << complaint << " in:\n" << output;
    }
    // The catalogue is saved at exit in a stable order, so the tracked file stays as it was.
    EXPECT_FALSE(catalogue.empty());
    EXPECT_EQ(dir.ReadFile("Resources/Resource.xml"), catalogue);
}

TEST(Executable, WithoutADisplayStartUpFailsWithOneLineAndStatus1) {
    ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
    // SDL picks its video driver itself, as for any user: with no display it would fall back to
    // one that shows nothing, which the program refuses.
    const std::vector<std::string> environments[] = {
        {"SDL_VIDEODRIVER", "DISPLAY=:4242", "WAYLAND_DISPLAY"},  // no server answers there
        {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"},
        {"SDL_VIDEODRIVER=offscreen"},
    };
    for (const auto& environment : environments) {
        SCOPED_TRACE(environment.front() + " " + environment.back());
        TempWorkDir dir;
        const pid_t pid = Start(environment, true);
        ASSERT_GT(pid, 0);
        const int status = WaitForExit(pid, std::chrono::seconds(120));
        EXPECT_EQ(status, 1) << dir.ReadFile("output.txt") << dir.ReadFile("errors.txt");
        EXPECT_EQ(dir.ReadFile("output.txt"), "ERROR - Failed to get PixelFormat\n");
        EXPECT_NE(dir.ReadFile("errors.txt").find("ERROR: cannot start video"), std::string::npos);
        // No system was created: the catalogue was never made.
        EXPECT_FALSE(dir.Exists("Resources/Resource.xml"));
    }
}

}  // namespace
