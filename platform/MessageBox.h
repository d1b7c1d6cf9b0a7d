#pragma once
// The program's message boxes: modal, OK button only, no owner window.
// Every part of the program shows its messages through ShowMessageBox; the
// sink behind it is replaceable so that the application can put up real
// boxes, the command-line tool can print them, and tests can record them.

#include <functional>
#include <string>

enum class MessageIcon { None, Stop };

using MessageSink = std::function<void(const std::string& text,
                                       const std::string& caption,
                                       MessageIcon icon)>;

// Texts and captions are UTF-8. Returns when the user has closed the box.
void ShowMessageBox(const std::string& text, const std::string& caption,
                    MessageIcon icon = MessageIcon::None);

// Installs a new sink and returns the one it replaces. An empty sink restores
// the default, which writes "caption: text" to standard error.
MessageSink SetMessageSink(MessageSink sink);

// Installs a sink for the calling thread alone, which it uses instead of the
// shared one, and returns the thread's previous one. An empty sink sends the
// thread's messages to the shared sink again. Lets workers that load models
// side by side each keep their own file's messages.
MessageSink SetThreadMessageSink(MessageSink sink);
