// The application shell: the one object the entry point makes. Its constructor opens the "Zarnith"
// window with a 4.5 core OpenGL context (through a temporary legacy one), starts the thread pool
// and creates every engine system in a fixed order; Run drives the frame loop; WindowProc takes
// the window's messages; the destructor stops everything again in a fixed order. It also owns the
// current scene, which a level load replaces through NewScene.
#pragma once

#include <memory>
#include <string>

#include "app/FrameTimer.h"
#include "core/ISystem.h"
#include "scene/ApplicationServices.h"
#include "scene/Scene.h"
#include "core/ThreadPool.h"
#include "platform/Window.h"
#include "platform/WindowEvents.h"

// The level the loop asks for before its first frame.
inline constexpr const char* kFirstLevelPath = "Resources/Level_MorvaneLogo.xml";

class Application : public ISystem<Application>, public ApplicationServices {
public:
    // The start-up. A failure prints one line and returns with no system created; IsStarted then
    // answers false and the caller must not run the loop. The instance is not published here:
    // the caller publishes it once the constructor has returned. An exception raised while the
    // systems are made (a shader file that does not open) shuts down the systems made so far, in
    // the shutdown order, and leaves the constructor.
    Application();
    // The shutdown: the scene, then the systems, the registries, the particles, the window and
    // its context, and the thread pool last.
    ~Application() override;

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    bool IsStarted() const { return m_Started; }

    // Before the first frame: the window goes borderless and the first level is requested.
    void StartLoop();
    // One frame: messages, level load, F11, timing, input, physics, components, animation,
    // particles, audio, rendering, catch-up physics, present.
    void RunFrame();
    // StartLoop, then frames until the quit flag is set.
    void Run();

    // The window procedure. Size, focus, destroy and quit act only once this object is the
    // published instance.
    void WindowProc(const platform::WindowMessage& message);

    // true: borderless, covering the screen; false: framed, maximized over the screen, the only
    // state that takes dropped files.
    void SetFullscreen(bool full) override;

    // Replaces the current scene (deleted first, with its layers) by a new empty one.
    Scene* NewScene(const std::string& name);

    Scene* GetScene() const override { return m_Scene.get(); }
    platform::Window* GetWindow() const { return m_Window.get(); }
    // The focus state in both readings: focus-lost is set on losing the keyboard focus and
    // cleared on gaining it; HasFocus is the opposite.
    bool IsFocusLost() const { return m_FocusLost; }
    bool HasFocus() const override { return !m_FocusLost; }
    // What the systems below reach through ApplicationServices.
    ThreadPool& GetThreadPool() override { return m_ThreadPool; }
    float UnscaledDeltaTime() const override { return m_Timer.m_DeltaTime; }
    float GetTimeScale() const override { return m_Timer.m_TimeScale; }
    void SetTimeScale(float scale) override { m_Timer.m_TimeScale = scale; }
    bool CursorPaused() const override { return m_Timer.m_PauseFlags[0] || m_Timer.m_PauseFlags[2]; }
    void RequestLevel(const std::string& path) override {
        m_LevelPath = path;
        m_LoadRequested = true;
    }
    void RequestReload() override { m_ReloadRequested = true; }
    void RequestQuit() override { m_Quit = true; }

    bool AcceptsDrops() const { return m_Translator && m_Translator->AcceptsDrops(); }

    std::unique_ptr<platform::Window> m_Window;
    std::unique_ptr<platform::GLContext> m_GLContext;
    // Window size: the outer size when the window is made or switched, then the client size of
    // every size message.
    int m_Width = 0;
    int m_Height = 0;
    bool m_Quit = false;
    bool m_LoadRequested = false;
    std::string m_LevelPath;
    std::unique_ptr<Scene> m_Scene;
    FrameTimer m_Timer;
    bool m_Fullscreen = false;
    int m_ScreenWidth = 0;
    int m_ScreenHeight = 0;
    // Starts before the window is made; joined after everything else is gone (members go in
    // reverse order, and the window, context and scene are released in the destructor's body).
    ThreadPool m_ThreadPool{DefaultWorkerCount()};
    bool m_FocusLost = false;
    // Set by scripts; nothing reads it.
    bool m_ReloadRequested = false;

private:
    bool StartUp();
    void CreateSystems();
    // The shutdown steps, for each system that exists; the destructor's work.
    void Shutdown();
    void LoadRequestedLevel();
    void PumpMessages();

    std::unique_ptr<platform::WindowEventTranslator> m_Translator;
    // The frame and caption sizes the window system reported at start-up.
    platform::FrameExtents m_Frame;
    bool m_Started = false;
};

// The work of one frame after its time is measured, in the order the frame does it. The engine's
// form calls the engine systems; tests record the calls.
class FrameSystems {
public:
    virtual ~FrameSystems() = default;
    virtual void UpdateInput() = 0;
    virtual void StepPhysics(float& step) = 0;
    virtual void UpdateAnimation(float dt) = 0;
    virtual void UpdateParticles(float dt) = 0;
    virtual void UpdateAudio(float dt) = 0;
    virtual void Render() = 0;
};

// Input; one physics step; for each layer in list order its components' updates and then its
// end-of-frame pass; animation; particles; audio; rendering; the catch-up physics steps. The
// scene may be null (no level loaded yet).
void RunFrameUpdates(Scene* scene, const FrameSteps& steps, FrameSystems& systems);
