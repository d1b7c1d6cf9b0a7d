#include "MessageBox.h"

#include <cstdio>
#include <utility>

namespace {

void PrintToStderr(const std::string& text, const std::string& caption, MessageIcon)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

MessageSink& CurrentSink()
{
    static MessageSink sink = PrintToStderr;
    return sink;
}

// A sink of this thread's own, which takes the place of the shared one here.
thread_local MessageSink t_threadSink;

} // namespace

void ShowMessageBox(const std::string& text, const std::string& caption, MessageIcon icon)
{
    // Copy first: a sink may run a nested loop in which another sink is set.
    MessageSink sink = t_threadSink ? t_threadSink : CurrentSink();
    sink(text, caption, icon);
}

MessageSink SetMessageSink(MessageSink sink)
{
    MessageSink previous = std::move(CurrentSink());
    CurrentSink() = sink ? std::move(sink) : MessageSink(PrintToStderr);
    return previous;
}

MessageSink SetThreadMessageSink(MessageSink sink)
{
    MessageSink previous = std::move(t_threadSink);
    t_threadSink = std::move(sink);
    return previous;
}
