// The window and OpenGL context layer: the one way the engine and its tests make a window.
// Built on SDL2 video; GLEW is initialised after a context is made current.
#pragma once

#include <memory>
#include <string>

struct SDL_Window;

namespace platform {

// Starts SDL's video subsystem once per process; later calls only report the result.
bool InitVideo();

struct ScreenSize {
    int width = 0;
    int height = 0;
};
// Size of the primary display in pixels; false when it cannot be read.
bool GetScreenSize(ScreenSize& out);
// Size of the primary display's current mode; false when the display settings cannot be read.
bool GetCurrentDisplaySize(ScreenSize& out);

// Border sizes the window system reports for a framed window (frame and caption).
struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
};

struct WindowDesc {
    std::string title = "Zarnith";
    int x = 0;
    int y = 0;
    int width = 640;
    int height = 480;
    bool hidden = false;
    bool borderless = false;
    bool resizable = true;
    bool maximized = false;
    // Ask for a GL-capable window with the engine's pixel format (RGBA8, 24 depth, 8 stencil,
    // double-buffered, accelerated) and a 4.5 core forward-compatible context.
    bool opengl = true;
    // A legacy (compatibility) context instead of 4.5 core; used for the temporary window.
    bool legacyContext = false;
};

class Window {
public:
    // Null, with one printed line, when SDL cannot make the window.
    static std::unique_ptr<Window> Create(const WindowDesc& desc);
    ~Window();

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* Handle() const { return m_Window; }
    unsigned Id() const;
    void Show();
    void Hide();
    void Maximize();
    void SetBorderless(bool borderless);
    // Covers the whole screen without changing the display mode (true), or leaves that state.
    void SetDesktopFullscreen(bool fullscreen);
    void SetPosition(int x, int y);
    void SetSize(int width, int height);
    void GetSize(int& width, int& height) const;
    void GetDrawableSize(int& width, int& height) const;
    FrameExtents GetFrameExtents() const;
    void SetTitle(const std::string& title);

private:
    explicit Window(SDL_Window* window) : m_Window(window) {}
    SDL_Window* m_Window = nullptr;
};

class GLContext {
public:
    // Creates a context for a window made with opengl = true and makes it current.
    // Null, with one printed line, on failure.
    static std::unique_ptr<GLContext> Create(Window& window);
    ~GLContext();

    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    bool MakeCurrent(Window& window);
    // Leaves the calling thread with no current context.
    static void ReleaseCurrent();
    void Swap(Window& window);
    // 1 turns vertical sync on; false when the driver refuses.
    bool SetSwapInterval(int interval);

private:
    explicit GLContext(void* context) : m_Context(context) {}
    void* m_Context = nullptr;
};

// Loads the GL entry points for the current context. Prints the failure and returns false.
bool InitGlew();
// The same, printing nothing: callers that report the failure in their own words.
bool LoadGlEntryPoints();

// Whether windows take files dropped on them (SDL's drop events, for every window).
void SetDropsAccepted(bool accepted);

}  // namespace platform
