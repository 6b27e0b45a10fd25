// RunGame: the entry point's work, with the one error that nothing below it catches.
#include "app/RunGame.h"

#include <cstdio>
#include <memory>

#include "app/Application.h"
#include "resources/Shader.h"

namespace {

void PrintError(const ShaderError& error) {
    std::printf("%s\n", error.what());
    std::fflush(stdout);
}

}  // namespace

int RunGame() {
    std::unique_ptr<Application> app;
    try {
        app = std::make_unique<Application>();
    } catch (const ShaderError& error) {
        // The constructor has shut down what it made.
        PrintError(error);
        return 1;
    }
    if (!app->IsStarted()) return 1;
    // Published only now: during construction the window procedure sees no Application.
    Application::SetInstance(app.get());
    try {
        app->Run();
    } catch (const ShaderError& error) {
        PrintError(error);
        return 1;  // the Application is deleted on the way out
    }
    return 0;
}
