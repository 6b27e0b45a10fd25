// The window's messages: SDL's events for one window turned into the messages that the engine's
// window procedure handles (size, focus, keys in the engine's key numbering, characters, mouse
// position, wheel, dropped files, destruction and quit), and the pump that takes every waiting
// event and hands its messages on. SIGTERM and SIGINT become SDL's quit event once the program
// has installed the quit signals.
#pragma once

#include <SDL2/SDL_events.h>

#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class WindowMessageType {
    Destroy,     // the window is closed: its default action destroys it
    Quit,        // SDL's quit event (also the quit signals)
    Size,        // new client size in x (width) and y (height)
    SetFocus,    // the window gained the keyboard focus
    KillFocus,   // the window lost it
    Paint,       // the window must be redrawn
    KeyDown,     // key: the engine's key code
    KeyUp,
    SysKeyDown,  // a key with Alt held, Alt itself or F10: not a plain key message
    SysKeyUp,
    Char,        // character: one byte of the typed text
    MouseMove,   // x, y: client position, y downward from the top row
    ButtonDown,  // key: the mouse button's key code
    ButtonUp,
    MouseWheel,  // wheelDelta: 120 per notch, positive away from the user
    DropFiles,   // files: the dropped paths in drop order, whole
};

struct WindowMessage {
    WindowMessageType type = WindowMessageType::Paint;
    int x = 0;
    int y = 0;
    int key = 0;
    unsigned char character = 0;
    int wheelDelta = 0;
    std::vector<std::string> files;
};

// Turns the events of one window into its messages. Events of other windows give none. Dropped
// files are gathered from the drop's first file to its completion and given as one message, and
// only while drops are accepted.
class WindowEventTranslator {
public:
    explicit WindowEventTranslator(unsigned windowId) : m_WindowId(windowId) {}

    void SetAcceptDrops(bool accept);
    bool AcceptsDrops() const { return m_AcceptDrops; }

    // Appends the messages of one event (none, one or several) to out. Does not free the file
    // name of a drop event.
    void Translate(const SDL_Event& event, std::vector<WindowMessage>& out);

private:
    unsigned m_WindowId;
    bool m_AcceptDrops = true;
    std::vector<std::string> m_PendingDrop;
};

// The message key code of a key: the engine's key code, with the left and right shift, control
// and alt keys given as the plain shift, control and alt codes, as key messages carry them.
int MessageKeyCode(int keyCode);

// Takes every waiting event, in order, translates it and hands each message to the handler; stops
// after handing on a Quit message, leaving later events queued. Frees the file names of drop
// events. A quit signal received since the last pump is queued as SDL's quit event first.
void PumpWindowMessages(WindowEventTranslator& translator, const std::function<void(const WindowMessage&)>& handler);

// Takes only the waiting window events (size, focus, shown, close ...) and hands their messages
// to the handler; input events stay queued for the next pump.
void DispatchWindowEvents(WindowEventTranslator& translator, const std::function<void(const WindowMessage&)>& handler);

// From now on SIGTERM and SIGINT arrive as SDL's quit event at the next pump; a second signal of
// the same kind ends the program as it would without this.
void InstallQuitSignals();

}  // namespace platform
