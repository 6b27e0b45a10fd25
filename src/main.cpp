// Entry point: opens the "Zarnith" window with its OpenGL context and shows a few frames.
// The application shell replaces this body with creating, running and deleting the Application.
#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <cstdio>

#include "platform/Window.h"

int main(int, char**) {
    platform::ScreenSize screen;
    platform::WindowDesc desc;
    if (platform::GetScreenSize(screen)) {
        desc.width = screen.width;
        desc.height = screen.height;
    }
    desc.maximized = true;
    auto window = platform::Window::Create(desc);
    if (!window) return 1;
    auto context = platform::GLContext::Create(*window);
    if (!context || !platform::InitGlew()) return 1;
    context->SetSwapInterval(1);
    std::printf("%s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    for (int frame = 0; frame < 120; ++frame) {
        SDL_Event e;
        bool quit = false;
        while (SDL_PollEvent(&e)) quit |= e.type == SDL_QUIT;
        if (quit) break;
        glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        context->Swap(*window);
    }
    return 0;
}
