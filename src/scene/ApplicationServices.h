// What the systems below the application shell ask of it: the current scene, the thread pool, the
// frame timer's readings, and the requests scripts make (a level, a reload, quitting, fullscreen).
// The shell implements it and names itself through an accessor, so a system reaches whichever
// application is published without knowing the shell's own class.
#pragma once

#include <string>

class Scene;
class ThreadPool;

class ApplicationServices {
public:
    // The published application, or null when none is (not yet made, or already gone).
    static ApplicationServices* Current() { return s_Accessor != nullptr ? s_Accessor() : nullptr; }
    // Installed by the shell; it answers with the shell's published instance.
    static void SetAccessor(ApplicationServices* (*accessor)()) { s_Accessor = accessor; }

    virtual Scene* GetScene() const = 0;
    virtual ThreadPool& GetThreadPool() = 0;
    virtual bool HasFocus() const = 0;

    // The frame timer: the unscaled frame time, the time scale, and whether the first or third
    // pause flag is set (while either is, a script cannot show or hide the cursor).
    virtual float UnscaledDeltaTime() const = 0;
    virtual float GetTimeScale() const = 0;
    virtual void SetTimeScale(float scale) = 0;
    virtual bool CursorPaused() const = 0;

    // The level the next frame loads, replacing the current scene.
    virtual void RequestLevel(const std::string& path) = 0;
    virtual void RequestReload() = 0;
    virtual void RequestQuit() = 0;
    virtual void SetFullscreen(bool full) = 0;

protected:
    ApplicationServices() = default;
    ~ApplicationServices() = default;

private:
    static inline ApplicationServices* (*s_Accessor)() = nullptr;
};
