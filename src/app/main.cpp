// Entry point: creates the Application, runs its frame loop until the window is closed (or the
// program is asked to stop by SIGTERM or Ctrl+C), and deletes it. Exits with 1 when start-up
// fails; its reason has been printed.
#include <cstdio>

#include "app/Application.h"
#include "platform/WindowEvents.h"

int main(int, char**) {
    // The console lines go out one by one, also into a file or a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    platform::InstallQuitSignals();
    auto* app = new Application();
    if (!app->IsStarted()) {
        delete app;
        return 1;
    }
    // Published only now: during construction the window procedure sees no Application.
    Application::SetInstance(app);
    app->Run();
    delete app;
    return 0;
}
