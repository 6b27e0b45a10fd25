// One hidden window with a current OpenGL 4.5 core context per test program, made before the
// first test runs (many engine objects touch GL).
#pragma once

namespace platform {
class Window;
class GLContext;
}  // namespace platform

namespace testing_support {

platform::Window* TestWindow();
platform::GLContext* TestContext();

}  // namespace testing_support
