/*
 * Shows a message box through one process-wide handler and falls back to SDL when that handler is
 * empty. A request's button set becomes a list of SDL buttons whose ids are the result values
 * themselves, so the pressed id converts straight back into the answer. When SDL cannot show the
 * box or it is closed without a choice, the text goes to standard output and the caller still gets
 * a definite answer.
 */
#include "platform/MessageBox.h"

#include <SDL2/SDL.h>

#include "platform/Window.h"

#include <cstdio>
#include <vector>

namespace platform {
namespace {

MessageBoxResult DefaultHandler(const MessageBoxRequest& req) {
    std::vector<SDL_MessageBoxButtonData> buttons;
    // The result doubles as the button id. Results must stay non-negative, because a negative id
    // is read below as no choice.
    auto add = [&](MessageBoxResult r, const char* label, Uint32 flags) {
        buttons.push_back({flags, static_cast<int>(r), label});
    };
    switch (req.buttons) {
        case MessageBoxButtons::Ok: add(MessageBoxResult::Ok, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT); break;
        case MessageBoxButtons::OkCancel:
            add(MessageBoxResult::Ok, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
            add(MessageBoxResult::Cancel, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
            break;
        case MessageBoxButtons::YesNo:
            add(MessageBoxResult::Yes, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
            add(MessageBoxResult::No, "No", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
            break;
        case MessageBoxButtons::YesNoCancel:
            add(MessageBoxResult::Yes, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
            // No default key: No has to be chosen explicitly, since escape means Cancel here.
            add(MessageBoxResult::No, "No", 0);
            add(MessageBoxResult::Cancel, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
            break;
    }
    Uint32 flags = 0;
    if (req.icon == MessageBoxIcon::Error) flags = SDL_MESSAGEBOX_ERROR;
    else if (req.icon == MessageBoxIcon::Warning) flags = SDL_MESSAGEBOX_WARNING;
    else if (req.icon == MessageBoxIcon::Information) flags = SDL_MESSAGEBOX_INFORMATION;
    SDL_MessageBoxData data{flags, req.owner ? req.owner->Handle() : nullptr, req.caption.c_str(), req.text.c_str(),
                            static_cast<int>(buttons.size()), buttons.data(), nullptr};
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0) {
        // No way to ask: print the text and take the escape answer.
        std::printf("%s: %s\n", req.caption.c_str(), req.text.c_str());
        return req.buttons == MessageBoxButtons::Ok ? MessageBoxResult::Ok
               : req.buttons == MessageBoxButtons::YesNo ? MessageBoxResult::No
                                                         : MessageBoxResult::Cancel;
    }
    return static_cast<MessageBoxResult>(pressed);
}

MessageBoxHandler& Handler() {
    // Built on first use, so a handler can be installed even during static initialisation. It
    // starts empty, which selects DefaultHandler.
    static MessageBoxHandler handler;
    return handler;
}

}  // namespace

MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) {
    const MessageBoxHandler& h = Handler();
    return h ? h(request) : DefaultHandler(request);
}

// The old handler is handed back so that a caller can install its own for a while and then restore
// it.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    MessageBoxHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}

}  // namespace platform
