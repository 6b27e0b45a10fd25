/*
 * Wraps SDL's video subsystem, windows and GL contexts in owning objects, and loads the GL
 * functions through GLEW. The calls build on each other: Window::Create starts video and sets the
 * pixel format, GLContext::Create makes a context for that window and leaves it current, and only
 * then can InitGlew or LoadGlEntryPoints run. The GL attributes and the current context are state
 * inside SDL, not members, so the order of calls matters across objects too. Failures in creating
 * these objects are reported on standard error and returned as null.
 */
#include "platform/Window.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

namespace platform {

// The platform layer's own lines go to standard error: the start-up failure that follows prints
// the engine's one line on standard output.
bool InitVideo() {
    // The static initialiser runs once and its result stays for the whole process: a failed start
    // is not tried again, even if a display appears later.
    static const bool ok = [] {
        // Hints are set before the subsystem starts. This one stops SDL from installing its own
        // SIGINT and SIGTERM handlers, which leaves both signals to InstallQuitSignals.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "ERROR: cannot start video: %s\n", SDL_GetError());
            return false;
        }
        // With no reachable display SDL falls back to a driver that shows nothing and whose
        // contexts GLEW cannot load: that is no display, and start-up fails as without one.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
            std::fprintf(stderr, "ERROR: cannot start video: no display (only the %s driver started)\n", driver);
            // The subsystem did start, so it is shut down again before failure is reported.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        return true;
    }();
    return ok;
}

bool GetScreenSize(ScreenSize& out) {
    if (!InitVideo()) return false;
    SDL_DisplayMode mode;
    // The desktop's mode, even while a fullscreen window has switched the display to another
    // resolution; GetCurrentDisplaySize gives the mode in use at the moment. Both leave out
    // untouched on failure.
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    out.width = mode.w;
    out.height = mode.h;
    return true;
}

bool GetCurrentDisplaySize(ScreenSize& out) {
    if (!InitVideo()) return false;
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) != 0) return false;
    out.width = mode.w;
    out.height = mode.h;
    return true;
}

// SDL keeps these attributes globally and reads them when a window and then a context is created.
// They must be set before SDL_CreateWindow, and a context takes those of the latest OpenGL window,
// so its creation should follow its own window's. The reset drops what an earlier call asked for,
// such as the 4.5 core version before a legacy request.
static void SetPixelFormatAttributes(bool legacy) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
    if (legacy) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    }
}

std::unique_ptr<Window> Window::Create(const WindowDesc& desc) {
    if (!InitVideo()) return nullptr;
    Uint32 flags = 0;
    if (desc.opengl) {
        flags |= SDL_WINDOW_OPENGL;
        SetPixelFormatAttributes(desc.legacyContext);
    }
    flags |= desc.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (desc.borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (desc.maximized) flags |= SDL_WINDOW_MAXIMIZED;
    SDL_Window* w = SDL_CreateWindow(desc.title.c_str(), desc.x, desc.y, desc.width, desc.height, flags);
    if (!w) {
        std::fprintf(stderr, "ERROR: cannot create window: %s\n", SDL_GetError());
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<Window>(new Window(w));
}

Window::~Window() {
    if (m_Window) SDL_DestroyWindow(m_Window);
}

unsigned Window::Id() const { return SDL_GetWindowID(m_Window); }
void Window::Show() { SDL_ShowWindow(m_Window); }
void Window::Hide() { SDL_HideWindow(m_Window); }
void Window::Maximize() { SDL_MaximizeWindow(m_Window); }
// SDL's flag says whether there is a border, hence the inversion.
void Window::SetBorderless(bool borderless) { SDL_SetWindowBordered(m_Window, borderless ? SDL_FALSE : SDL_TRUE); }
void Window::SetDesktopFullscreen(bool fullscreen) {
    SDL_SetWindowFullscreen(m_Window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}
void Window::SetPosition(int x, int y) { SDL_SetWindowPosition(m_Window, x, y); }
void Window::SetSize(int width, int height) { SDL_SetWindowSize(m_Window, width, height); }
void Window::GetSize(int& width, int& height) const { SDL_GetWindowSize(m_Window, &width, &height); }
// In pixels, as a GL viewport needs it; GetSize answers in screen coordinates.
void Window::GetDrawableSize(int& width, int& height) const { SDL_GL_GetDrawableSize(m_Window, &width, &height); }
void Window::SetTitle(const std::string& title) { SDL_SetWindowTitle(m_Window, title.c_str()); }

FrameExtents Window::GetFrameExtents() const {
    FrameExtents e;
    // SDL's order is top, left, bottom, right, unlike the struct's. On failure all four are zero,
    // so callers can add them without a check.
    if (SDL_GetWindowBordersSize(m_Window, &e.top, &e.left, &e.bottom, &e.right) != 0) e = FrameExtents{};
    return e;
}

std::unique_ptr<GLContext> GLContext::Create(Window& window) {
    SDL_GLContext ctx = SDL_GL_CreateContext(window.Handle());
    if (!ctx) {
        std::fprintf(stderr, "ERROR: cannot create OpenGL context: %s\n", SDL_GetError());
        return nullptr;
    }
    return std::unique_ptr<GLContext>(new GLContext(ctx));
}

GLContext::~GLContext() {
    if (m_Context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_Context));
}

bool GLContext::MakeCurrent(Window& window) {
    if (SDL_GL_MakeCurrent(window.Handle(), static_cast<SDL_GLContext>(m_Context)) != 0) {
        std::fprintf(stderr, "ERROR: cannot make the OpenGL context current: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

void GLContext::ReleaseCurrent() {
    // With no current window there is nothing to release.
    if (SDL_Window* window = SDL_GL_GetCurrentWindow()) SDL_GL_MakeCurrent(window, nullptr);
}

void GLContext::Swap(Window& window) { SDL_GL_SwapWindow(window.Handle()); }

// Applies to whichever context is current, not to this object's m_Context, so MakeCurrent comes
// first.
bool GLContext::SetSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

static GLenum RunGlewInit() {
    // Must be set before glewInit, so that GLEW also loads functions that the driver does not list
    // as extensions.
    glewExperimental = GL_TRUE;
    const GLenum err = glewInit();
    // A core context reports GL_INVALID_ENUM from GLEW's extension probing; drop it.
    while (glGetError() != GL_NO_ERROR) {}
    return err;
}

bool LoadGlEntryPoints() { return RunGlewInit() == GLEW_OK; }

// Process-wide, and separate from WindowEventTranslator::SetAcceptDrops, which only decides
// whether one translator collects the files.
void SetDropsAccepted(bool accepted) {
    const int state = accepted ? SDL_ENABLE : SDL_DISABLE;
    // The window system is told that the windows take drops while any drop event is enabled.
    SDL_EventState(SDL_DROPFILE, state);
    SDL_EventState(SDL_DROPTEXT, state);
    SDL_EventState(SDL_DROPBEGIN, state);
    SDL_EventState(SDL_DROPCOMPLETE, state);
}

bool InitGlew() {
    const GLenum err = RunGlewInit();
    if (err != GLEW_OK) {
        std::fprintf(stderr, "ERROR: GLEW initialisation failed (%u): %s\n", static_cast<unsigned>(err),
                    reinterpret_cast<const char*>(glewGetErrorString(err)));
        return false;
    }
    return true;
}

}  // namespace platform
