/*
 * Turns message texts into single lines for standard error and lets scoped objects redirect them.
 * MessageLog and ThreadErrorLines each install a sink when built and put the former one back when
 * destroyed, so nested ones must end in reverse order.
 */
#include "ToolMessages.h"

#include "QuotedName.h"

#include <cstdio>

namespace zqm {

std::string MessageLine(const std::string& text)
{
    if (QuotedName(text) == text)
        return text;
    // The viewer's texts that name a file end with it, after a colon.
    size_t colon = text.find(':');
    if (colon != std::string::npos) {
        // Counts one space after the colon into the fixed part, so that in "Not found: a" only "a"
        // is quoted.
        colon += colon + 1 < text.size() && text[colon + 1] == ' ' ? 2 : 1;
        const std::string fixed = text.substr(0, colon);
        if (QuotedName(fixed) == fixed)
            return fixed + QuotedName(text.substr(colon));
    }
    return QuotedName(text);
}

void PrintMessageText(const std::string& text, const std::string&, MessageIcon)
{
    std::fprintf(stderr, "%s\n", MessageLine(text).c_str());
}

MessageLog::MessageLog(bool print)
{
    m_previous = SetMessageSink([this, print](const std::string& text, const std::string& caption,
                                              MessageIcon icon) {
        if (print)
            PrintMessageText(text, caption, icon);
        entries.push_back({ text, caption });
    });
}

MessageLog::~MessageLog() { SetMessageSink(m_previous); }

} // namespace zqm

namespace {

thread_local std::vector<std::string>* t_errorLines = nullptr;

} // namespace

void ReportError(const std::string& text)
{
    if (t_errorLines)
        t_errorLines->push_back("zqmtool: " + text);
    else
        std::fprintf(stderr, "zqmtool: %s\n", text.c_str());
}

ThreadErrorLines::ThreadErrorLines(std::vector<std::string>& lines) : m_outer(t_errorLines)
{
    // ReportError looks at t_errorLines and message boxes at the thread's sink, so both are
    // redirected to keep one list in order.
    t_errorLines = &lines;
    // Holds lines by reference, so the vector must outlive this object.
    m_previous = SetThreadMessageSink([&lines](const std::string& text, const std::string&, MessageIcon) {
        lines.push_back(zqm::MessageLine(text));
    });
}

ThreadErrorLines::~ThreadErrorLines()
{
    SetThreadMessageSink(m_previous);
    t_errorLines = m_outer;
}
