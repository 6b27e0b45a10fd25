// main() of every test program: GoogleTest plus the program-wide hidden GL window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/Window.h"
#include "support/GLTestContext.h"

namespace testing_support {
namespace {

// Both pointers are null until SetUp has run and again after TearDown, and the accessors below
// then return null.
std::unique_ptr<platform::Window> g_Window;
std::unique_ptr<platform::GLContext> g_Context;

class GLEnvironment : public ::testing::Environment {
public:
    // A failure here must fail the program: GoogleTest reports every test of a program whose
    // global set-up failed as skipped, and ctest would then count them as skipped, not failed. A
    // busy X server now and then refuses a window or a context for a moment, so each is tried a
    // few times first.
    void SetUp() override {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            platform::WindowDesc desc;
            desc.title = "Zarnith tests";
            desc.width = 320;
            desc.height = 240;
            desc.hidden = true;
            g_Window = platform::Window::Create(desc);
            if (g_Window == nullptr) continue;
            g_Context = platform::GLContext::Create(*g_Window);
            if (g_Context != nullptr && platform::InitGlew()) return;
            g_Context.reset();
            g_Window.reset();
        }
        std::fprintf(stderr, "tests need an X display with OpenGL 4.5: run them under xvfb-run -a\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    void TearDown() override {
        g_Context.reset();
        g_Window.reset();
    }

private:
    static constexpr int kAttempts = 5;
};

}  // namespace

platform::Window* TestWindow() { return g_Window.get(); }
platform::GLContext* TestContext() { return g_Context.get(); }

}  // namespace testing_support

// GoogleTest takes ownership of the environment and deletes it.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new testing_support::GLEnvironment);
    return RUN_ALL_TESTS();
}
