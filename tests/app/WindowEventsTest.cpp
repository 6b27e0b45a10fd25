// SDL events to window messages: the translation table, drops, the pump and the quit signals.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/WindowEvents.h"
#include "platform/input/KeyCodes.h"

namespace {

using platform::WindowEventTranslator;
using platform::WindowMessage;
using platform::WindowMessageType;

constexpr unsigned kWindow = 7;
constexpr unsigned kOtherWindow = 8;

// The default window ID is the one that each translator in these tests is built with, so an event
// counts as foreign only when a case asks for kOtherWindow.
SDL_Event WindowEvent(Uint8 what, int data1 = 0, int data2 = 0, unsigned window = kWindow) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window;
    e.window.event = what;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

// Modifier state is passed by hand, because an invented event has no keyboard behind it: SDLK_LALT
// as the key does not by itself put KMOD_LALT in mod. The cases that expect system keys through
// Alt being held must therefore name it.
SDL_Event KeyEvent(Uint32 type, SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = kWindow;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    return e;
}

// The integer y loses fractions, so 0.5f is stored as y = 0 and preciseY = 0.5, and only preciseY
// can lead to the expected 0.5 * 120 = 60. The sign given here is the raw one: with
// SDL_MOUSEWHEEL_FLIPPED the same 1.0f must come out as -120.
SDL_Event WheelEvent(float preciseY, Uint32 direction = SDL_MOUSEWHEEL_NORMAL) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = kWindow;
    e.wheel.y = static_cast<Sint32>(preciseY);
    e.wheel.preciseY = preciseY;
    e.wheel.direction = direction;
    return e;
}

// The cast only fits the pointer into SDL's non-const field. Tests that call Translate directly
// pass string literals, so translating must neither write to nor free the path; tests that go
// through SDL's queue pass SDL_strdup copies, which the receiver can release with SDL_free.
SDL_Event DropEvent(Uint32 type, const char* file = nullptr, unsigned window = kWindow) {
    SDL_Event e{};
    e.type = type;
    e.drop.windowID = window;
    e.drop.file = const_cast<char*>(file);
    return e;
}

// A fresh vector for each call makes the result exactly what this one event produced. The
// translator comes in by reference because it remembers the paths of an unfinished drop from one
// call to the next.
std::vector<WindowMessage> Translate(WindowEventTranslator& translator, const SDL_Event& event) {
    std::vector<WindowMessage> out;
    translator.Translate(event, out);
    return out;
}

TEST(WindowEvents, EventsBecomeTheirMessages) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = kWindow;
    motion.motion.x = 10;
    motion.motion.y = 20;
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.windowID = kWindow;
    button.button.button = SDL_BUTTON_LEFT;
    SDL_Event quit{};
    quit.type = SDL_QUIT;

    // Fields that a message does not use are expected to be 0, so a row also fails when a value
    // turns up in the wrong field, such as a key code in a size message.
    struct Case {
        const char* what;
        SDL_Event event;
        WindowMessageType type;
        int x, y, key, wheelDelta;
    };
    using T = WindowMessageType;
    namespace key = platform::key;
    // Letters are expected as their capital codes although SDLK_a is the lower-case key. F10 is
    // written as key::F1 + 9, which holds as long as the function key codes run on without gaps
    // from F1.
    const Case cases[] = {
        {"close", WindowEvent(SDL_WINDOWEVENT_CLOSE), T::Destroy, 0, 0, 0, 0},
        {"quit", quit, T::Quit, 0, 0, 0, 0},
        {"size", WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600), T::Size, 800, 600, 0, 0},
        {"focus gained", WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), T::SetFocus, 0, 0, 0, 0},
        {"focus lost", WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), T::KillFocus, 0, 0, 0, 0},
        {"exposed", WindowEvent(SDL_WINDOWEVENT_EXPOSED), T::Paint, 0, 0, 0, 0},
        {"letter down", KeyEvent(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A), T::KeyDown, 0, 0, 'A', 0},
        {"F11 down", KeyEvent(SDL_KEYDOWN, SDLK_F11, SDL_SCANCODE_F11), T::KeyDown, 0, 0, key::F11, 0},
        {"letter up", KeyEvent(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A), T::KeyUp, 0, 0, 'A', 0},
        // Key messages carry the plain modifier codes.
        {"right shift up", KeyEvent(SDL_KEYUP, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT), T::KeyUp, 0, 0, key::Shift, 0},
        {"left control", KeyEvent(SDL_KEYDOWN, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL), T::KeyDown, 0, 0,
         key::Control, 0},
        // Alt combinations, Alt and F10 are system keys; with control held they are not.
        {"alt+letter", KeyEvent(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_LALT), T::SysKeyDown, 0, 0, 'A', 0},
        {"alt", KeyEvent(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT), T::SysKeyDown, 0, 0, key::Alt, 0},
        {"alt up", KeyEvent(SDL_KEYUP, SDLK_LALT, SDL_SCANCODE_LALT), T::SysKeyUp, 0, 0, key::Alt, 0},
        {"F10", KeyEvent(SDL_KEYDOWN, SDLK_F10, SDL_SCANCODE_F10), T::SysKeyDown, 0, 0, key::F1 + 9, 0},
        {"ctrl+alt+letter", KeyEvent(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_LALT | KMOD_LCTRL), T::KeyDown, 0, 0,
         'A', 0},
        {"motion", motion, T::MouseMove, 10, 20, 0, 0},
        {"button", button, T::ButtonDown, 0, 0, key::MouseLeft, 0},
        // 120 per notch, positive away from the user; fractions of a notch truncated.
        {"wheel forward", WheelEvent(1.0f), T::MouseWheel, 0, 0, 0, 120},
        {"wheel back", WheelEvent(-1.0f), T::MouseWheel, 0, 0, 0, -120},
        {"wheel two", WheelEvent(2.0f), T::MouseWheel, 0, 0, 0, 240},
        {"wheel part", WheelEvent(0.5f), T::MouseWheel, 0, 0, 0, 60},
        {"wheel flipped", WheelEvent(1.0f, SDL_MOUSEWHEEL_FLIPPED), T::MouseWheel, 0, 0, 0, -120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowEventTranslator translator(kWindow);
        const std::vector<WindowMessage> out = Translate(translator, c.event);
        // This has to be an assertion and not an expectation, as the checks below index out[0] and
        // would read past an empty vector.
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].type, c.type);
        EXPECT_EQ(out[0].x, c.x);
        EXPECT_EQ(out[0].y, c.y);
        EXPECT_EQ(out[0].key, c.key);
        EXPECT_EQ(out[0].wheelDelta, c.wheelDelta);
    }
}

TEST(WindowEvents, EventsOfOtherWindowsAndUnknownEventsGiveNothing) {
    WindowEventTranslator translator(kWindow);
    // KeyEvent takes no window, so the foreign ID is put in afterwards.
    SDL_Event otherKey = KeyEvent(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A);
    otherKey.key.windowID = kOtherWindow;
    // Three separate reasons for silence are mixed here: a foreign window, a window event with no
    // message of its own (moved), and a wheel event whose motion of 0 would give a delta of 0.
    const SDL_Event events[] = {
        WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1, 1, kOtherWindow),
        WindowEvent(SDL_WINDOWEVENT_CLOSE, 0, 0, kOtherWindow),
        WindowEvent(SDL_WINDOWEVENT_MOVED, 5, 5),
        otherKey,
        DropEvent(SDL_DROPFILE, "/tmp/a.png", kOtherWindow),
        WheelEvent(0.0f),
    };
    for (const SDL_Event& e : events) EXPECT_TRUE(Translate(translator, e).empty());
    EXPECT_TRUE(Translate(translator, DropEvent(SDL_DROPCOMPLETE, nullptr, kOtherWindow)).empty());
    // This completes a drop on the translator's own window. Had the foreign /tmp/a.png above been
    // collected, it would come out here as a DropFiles message.
    EXPECT_TRUE(Translate(translator, DropEvent(SDL_DROPCOMPLETE)).empty());
}

TEST(WindowEvents, TypedTextGivesOneCharacterPerByte) {
    WindowEventTranslator translator(kWindow);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = kWindow;
    // The text is the letter h followed by one accented letter that takes two bytes in UTF-8, so
    // two typed characters give three messages. Reading stops at the terminating zero, not at the
    // end of the array.
    std::snprintf(text.text.text, sizeof text.text.text, "h\xC3\xA9");
    const std::vector<WindowMessage> out = Translate(translator, text);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].type, WindowMessageType::Char);
    EXPECT_EQ(out[0].character, 'h');
    // The character must arrive as 195. A byte widened through a signed char would be -61 and fail
    // this comparison.
    EXPECT_EQ(out[1].character, 0xC3);
    EXPECT_EQ(out[2].character, 0xA9);
}

TEST(WindowEvents, ADropGivesItsWholePathsInDropOrderOnlyWhileDropsAreAccepted) {
    // Longer than the 260 characters an old drop buffer held.
    const std::string longPath = "/tmp/" + std::string(300, 'x') + "/rock.png";
    WindowEventTranslator translator(kWindow);
    EXPECT_TRUE(translator.AcceptsDrops());

    // Neither the beginning of a drop nor its single files may produce a message; the paths are
    // held back until SDL_DROPCOMPLETE.
    EXPECT_TRUE(Translate(translator, DropEvent(SDL_DROPBEGIN)).empty());
    EXPECT_TRUE(Translate(translator, DropEvent(SDL_DROPFILE, "/tmp/b.ogg")).empty());
    // The path is 5 + 300 + 9 = 314 characters long and is compared in full below, so cutting it
    // at 260 would show.
    EXPECT_TRUE(Translate(translator, DropEvent(SDL_DROPFILE, longPath.c_str())).empty());
    EXPECT_TRUE(Translate(translator, DropEvent(SDL_DROPFILE, "/tmp/a.ttf")).empty());
    std::vector<WindowMessage> out = Translate(translator, DropEvent(SDL_DROPCOMPLETE));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, WindowMessageType::DropFiles);
    // The files were sent in an order that is neither ascending nor descending by name, so a
    // translator that sorted them would fail.
    EXPECT_EQ(out[0].files, (std::vector<std::string>{"/tmp/b.ogg", longPath, "/tmp/a.ttf"}));

    // The next drop starts empty.
    Translate(translator, DropEvent(SDL_DROPFILE, "/tmp/c.png"));
    // This drop had no SDL_DROPBEGIN, so the three earlier paths must have been cleared without
    // relying on that event; otherwise four files would be listed.
    out = Translate(translator, DropEvent(SDL_DROPCOMPLETE));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].files, std::vector<std::string>{"/tmp/c.png"});

    // Not accepted: nothing arrives, also not a drop that was under way when the window switched.
    Translate(translator, DropEvent(SDL_DROPFILE, "/tmp/d.png"));
    // One path arrives before the switch and one after it, which covers both ways a file could
    // slip through.
    translator.SetAcceptDrops(false);
    Translate(translator, DropEvent(SDL_DROPFILE, "/tmp/e.png"));
    EXPECT_TRUE(Translate(translator, DropEvent(SDL_DROPCOMPLETE)).empty());
    translator.SetAcceptDrops(true);
    // Accepting again must not bring anything back: this second completion would reveal d.png or
    // e.png if either had merely been held while drops were off.
    EXPECT_TRUE(Translate(translator, DropEvent(SDL_DROPCOMPLETE)).empty());
}

// SDL_PushEvent returns 1 when the event is queued, 0 when a filter drops it and a negative value
// on failure, so just 1 will do. It copies the event, so the parameter may go out of scope. A
// failed ASSERT_EQ leaves only this helper, and the calling test runs on.
void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

// Takes every message the pump hands on.
std::vector<WindowMessage> Pump(WindowEventTranslator& translator) {
    std::vector<WindowMessage> got;
    platform::PumpWindowMessages(translator, [&](const WindowMessage& m) { got.push_back(m); });
    return got;
}

TEST(WindowEvents, PumpHandsMessagesOnInOrderAndStopsAfterQuit) {
    WindowEventTranslator translator(kWindow);
    Pump(translator);  // whatever the test window left queued
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480));
    Push(DropEvent(SDL_DROPFILE, SDL_strdup("/tmp/first.png")));
    Push(DropEvent(SDL_DROPFILE, SDL_strdup("/tmp/second.png")));
    Push(DropEvent(SDL_DROPCOMPLETE));
    // The quit sits between two size events, so the pump has to stop in the middle of a queue that
    // still holds something.
    Push(quit);
    Push(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 320, 200));

    std::vector<WindowMessage> got = Pump(translator);
    // Five events up to and including the quit make three messages, because the two files and
    // their completion merge into one.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].type, WindowMessageType::Size);
    EXPECT_EQ(got[1].type, WindowMessageType::DropFiles);
    EXPECT_EQ(got[1].files, (std::vector<std::string>{"/tmp/first.png", "/tmp/second.png"}));
    EXPECT_EQ(got[2].type, WindowMessageType::Quit);

    // What followed the quit waits for the next pump.
    got = Pump(translator);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, WindowMessageType::Size);
    EXPECT_EQ(got[0].x, 320);
}

TEST(WindowEvents, DispatchingWindowEventsLeavesInputQueued) {
    WindowEventTranslator translator(kWindow);
    // SDL's event queue is shared by the whole process, so it is emptied first; a leftover event
    // would upset the exact counts below.
    Pump(translator);
    // The key goes in ahead of the window event, so the dispatcher has to reach past it without
    // removing it.
    Push(KeyEvent(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A));
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));

    std::vector<WindowMessage> got;
    platform::DispatchWindowEvents(translator, [&](const WindowMessage& m) { got.push_back(m); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, WindowMessageType::KillFocus);

    // A single message here shows both that the key survived and that the focus event was taken
    // out of the queue and is not delivered twice.
    got = Pump(translator);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, WindowMessageType::KeyDown);
}

TEST(WindowEvents, TerminationSignalsArriveAsQuit) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        WindowEventTranslator translator(kWindow);
        Pump(translator);
        // The handlers must be in place before the signal is raised, since the default action of
        // SIGTERM and SIGINT ends the test process.
        platform::InstallQuitSignals();
        // std::raise returns only after the handler has run, so the pump that follows needs no
        // waiting.
        std::raise(signal);
        const std::vector<WindowMessage> got = Pump(translator);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].type, WindowMessageType::Quit);
        // One signal, one quit.
        EXPECT_TRUE(Pump(translator).empty());
    }
    // Signal handlers belong to the process and outlast the test. With the defaults back, an
    // interrupt during later tests ends the run again.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

}  // namespace
