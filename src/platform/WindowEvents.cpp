// SDL events to window messages, the pump and the quit signals.
#include "platform/WindowEvents.h"

#include <SDL2/SDL.h>

#include <csignal>

#include "platform/input/KeyCodes.h"

namespace platform {

namespace {

// The one thing the signal handler touches. A volatile sig_atomic_t can be written from a handler;
// PumpWindowMessages polls it, so a signal takes effect at the next pump.
volatile std::sig_atomic_t g_QuitSignalled = 0;

// Only sets the flag: SDL calls and allocation are not allowed inside a signal handler.
extern "C" void OnQuitSignal(int) { g_QuitSignalled = 1; }

// Relies on the function keys having consecutive codes.
constexpr int kF10 = key::F1 + 9;

bool IsAltCode(int code) { return code == key::Alt || code == key::LeftAlt || code == key::RightAlt; }

WindowMessage Message(WindowMessageType type) {
    WindowMessage m;
    m.type = type;
    return m;
}

}  // namespace

// Folds the left and right variants into one code, so handlers test a single Shift, Control or
// Alt. Other codes pass unchanged.
int MessageKeyCode(int keyCode) {
    switch (keyCode) {
        case key::LeftShift:
        case key::RightShift: return key::Shift;
        case key::LeftControl:
        case key::RightControl: return key::Control;
        case key::LeftAlt:
        case key::RightAlt: return key::Alt;
        default: return keyCode;
    }
}

void WindowEventTranslator::SetAcceptDrops(bool accept) {
    m_AcceptDrops = accept;
    // Otherwise files gathered before the switch would still be delivered when the drop completes.
    if (!accept) m_PendingDrop.clear();
}

// Appends to out without clearing it; many events add nothing. Apart from Quit, which concerns the
// whole program, events are taken only when they carry this translator's window id.
void WindowEventTranslator::Translate(const SDL_Event& event, std::vector<WindowMessage>& out) {
    switch (event.type) {
        case SDL_QUIT:
            out.push_back(Message(WindowMessageType::Quit));
            return;

        case SDL_WINDOWEVENT: {
            if (event.window.windowID != m_WindowId) return;
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE: out.push_back(Message(WindowMessageType::Destroy)); break;
                // SDL sends this for every size change, by the user or by a call such as
                // Window::SetSize. Its RESIZED event accompanies only some of them, and handling
                // it too would report those twice.
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    WindowMessage m = Message(WindowMessageType::Size);
                    m.x = event.window.data1;
                    m.y = event.window.data2;
                    out.push_back(std::move(m));
                    break;
                }
                case SDL_WINDOWEVENT_FOCUS_GAINED: out.push_back(Message(WindowMessageType::SetFocus)); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: out.push_back(Message(WindowMessageType::KillFocus)); break;
                case SDL_WINDOWEVENT_EXPOSED: out.push_back(Message(WindowMessageType::Paint)); break;
                default: break;
            }
            return;
        }

        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (event.key.windowID != m_WindowId) return;
            const int code = KeyCodeFromKey(event.key.keysym.sym, event.key.keysym.scancode);
            if (code == 0) return;
            const Uint16 mod = event.key.keysym.mod;
            // Alt combinations, Alt itself and F10 are system keys, unless control is held too
            // (AltGr and Ctrl+Alt type ordinary keys).
            const bool system = (IsAltCode(code) || code == kF10 || (mod & KMOD_ALT) != 0) &&
                                (mod & KMOD_CTRL) == 0;
            const bool down = event.type == SDL_KEYDOWN;
            WindowMessage m = Message(system ? (down ? WindowMessageType::SysKeyDown : WindowMessageType::SysKeyUp)
                                             : (down ? WindowMessageType::KeyDown : WindowMessageType::KeyUp));
            m.key = MessageKeyCode(code);
            out.push_back(std::move(m));
            return;
        }

        case SDL_TEXTINPUT: {
            if (event.text.windowID != m_WindowId) return;
            // One character message per byte of the typed text, as a byte-wide window gets them.
            for (const char* c = event.text.text; *c && c < event.text.text + sizeof event.text.text; ++c) {
                WindowMessage m = Message(WindowMessageType::Char);
                // The text is UTF-8, so an accented e arrives as two messages, 195 and 169. The
                // cast keeps bytes above 127 from turning negative.
                m.character = static_cast<unsigned char>(*c);
                out.push_back(std::move(m));
            }
            return;
        }

        case SDL_MOUSEMOTION: {
            if (event.motion.windowID != m_WindowId) return;
            WindowMessage m = Message(WindowMessageType::MouseMove);
            m.x = event.motion.x;
            m.y = event.motion.y;
            out.push_back(std::move(m));
            return;
        }

        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event.button.windowID != m_WindowId) return;
            WindowMessage m = Message(event.type == SDL_MOUSEBUTTONDOWN ? WindowMessageType::ButtonDown
                                                                        : WindowMessageType::ButtonUp);
            // Only the button is filled in; the pointer position comes with MouseMove.
            m.key = KeyCodeFromMouseButton(event.button.button);
            out.push_back(std::move(m));
            return;
        }

        case SDL_MOUSEWHEEL: {
            if (event.wheel.windowID != m_WindowId) return;
            float notches = event.wheel.preciseY;
            // A flipped device reports the opposite sign; this restores one meaning of up and
            // down.
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            if (notches == 0.0f) return;
            WindowMessage m = Message(WindowMessageType::MouseWheel);
            // One notch gives 120 and half a notch 60; the cast cuts towards zero.
            m.wheelDelta = static_cast<int>(notches * 120.0f);
            out.push_back(std::move(m));
            return;
        }

        // A drop arrives as a begin event, one event per file and a complete event. The files
        // collect in m_PendingDrop and leave as a single message.
        case SDL_DROPBEGIN:
            if (event.drop.windowID == m_WindowId) m_PendingDrop.clear();
            return;

        case SDL_DROPFILE:
            if (event.drop.windowID != m_WindowId || !m_AcceptDrops || !event.drop.file) return;
            m_PendingDrop.emplace_back(event.drop.file);
            return;

        case SDL_DROPCOMPLETE: {
            // A drop of text alone, or one refused by m_AcceptDrops, has collected no files and
            // sends nothing.
            if (event.drop.windowID != m_WindowId || m_PendingDrop.empty()) return;
            WindowMessage m = Message(WindowMessageType::DropFiles);
            // The swap also leaves the pending list empty for the next drop.
            m.files.swap(m_PendingDrop);
            out.push_back(std::move(m));
            return;
        }

        default: return;
    }
}

void PumpWindowMessages(WindowEventTranslator& translator, const std::function<void(const WindowMessage&)>& handler) {
    // The signal becomes an ordinary quit event at the end of the queue, so events already waiting
    // are handled first. The flag is cleared so that one signal yields one quit.
    if (g_QuitSignalled) {
        g_QuitSignalled = 0;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        quit.quit.timestamp = SDL_GetTicks();
        SDL_PushEvent(&quit);
    }
    std::vector<WindowMessage> messages;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        messages.clear();
        translator.Translate(event, messages);
        // SDL hands over ownership of this string, so it is freed for other windows' drops and for
        // ignored text too. It must come after Translate, which still reads it.
        if ((event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) && event.drop.file) SDL_free(event.drop.file);
        bool quit = false;
        for (const WindowMessage& m : messages) {
            handler(m);
            quit = quit || m.type == WindowMessageType::Quit;
        }
        // Later events stay queued for the next pump.
        if (quit) break;
    }
}

// Takes window events only; input, drops and quit stay in the queue for PumpWindowMessages, and
// the signal flag is not looked at. SDL_PeepEvents does not gather new events itself, hence the
// pump first.
void DispatchWindowEvents(WindowEventTranslator& translator, const std::function<void(const WindowMessage&)>& handler) {
    SDL_PumpEvents();
    std::vector<WindowMessage> messages;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) == 1) {
        messages.clear();
        translator.Translate(event, messages);
        for (const WindowMessage& m : messages) handler(m);
    }
}

void InstallQuitSignals() {
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // A second signal finds the default action again and ends the program.
    action.sa_flags = SA_RESETHAND;
    // The reset to the default action is per signal: a SIGINT followed by a SIGTERM still only
    // sets the flag, while a second SIGINT ends the program.
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace platform
