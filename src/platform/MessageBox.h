// Message boxes behind a replaceable handler. The default shows an SDL message box; tests
// install a handler that records the request and answers it.
#pragma once

#include <functional>
#include <string>

namespace platform {

class Window;

enum class MessageBoxButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageBoxIcon { None, Information, Warning, Error };
enum class MessageBoxResult { Ok, Cancel, Yes, No };

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
    MessageBoxIcon icon = MessageBoxIcon::None;
    // The window the box belongs to (modal over it); null for a box of its own.
    Window* owner = nullptr;
};

using MessageBoxHandler = std::function<MessageBoxResult(const MessageBoxRequest&)>;

MessageBoxResult ShowMessageBox(const MessageBoxRequest& request);
// Replaces the handler; an empty handler restores the default. Returns the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace platform
