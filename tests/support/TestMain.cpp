// main() of every test program: GoogleTest plus the program-wide hidden GL window.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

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
    void SetUp() override {
        platform::WindowDesc desc;
        desc.title = "Zarnith tests";
        desc.width = 320;
        desc.height = 240;
        desc.hidden = true;
        g_Window = platform::Window::Create(desc);
        // A fatal failure returns from SetUp at once, so no context is made from a null window,
        // and GoogleTest then runs no tests.
        ASSERT_NE(g_Window, nullptr) << "tests need an X display: run them under xvfb-run -a";
        g_Context = platform::GLContext::Create(*g_Window);
        ASSERT_NE(g_Context, nullptr);
        ASSERT_TRUE(platform::InitGlew());
    }
    void TearDown() override {
        // The context was made from the window, so it goes first.
        g_Context.reset();
        g_Window.reset();
    }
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
