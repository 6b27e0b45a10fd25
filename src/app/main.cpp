// Entry point: runs the game until the window is closed (or the program is asked to stop by
// SIGTERM or Ctrl+C). Exits with 1 when start-up fails or a shader file does not open; the reason
// has been printed.
#include <cstdio>

#include "app/RunGame.h"
#include "platform/WindowEvents.h"

int main(int, char**) {
    // The console lines go out one by one, also into a file or a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    platform::InstallQuitSignals();
    return RunGame();
}
