#include "ToolMessages.h"

#include <cstdio>

void PrintMessageText(const std::string& text, const std::string&, MessageIcon)
{
    std::fprintf(stderr, "%s\n", text.c_str());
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

void ReportError(const std::string& text)
{
    std::fprintf(stderr, "zqmtool: %s\n", text.c_str());
}
