#pragma once
// How zqmtool shows the program's message boxes: each text alone on its own
// line of standard error, exactly as the viewer would show it in a box.

#include "MessageBox.h"

#include <string>
#include <vector>

namespace zqm {

// A message text as one line: the viewer's texts as they are, but a file
// name they end with (after the colon) quoted as QuotedName quotes it when
// it holds control characters or bytes that are not UTF-8.
std::string MessageLine(const std::string& text);

// Writes MessageLine(text) and a line feed to standard error; the caption is
// left out.
void PrintMessageText(const std::string& text, const std::string& caption, MessageIcon icon);

// Prints every message shown while it lives and keeps a copy of each, so a
// command can tell what happened inside a call that returns nothing.
class MessageLog {
public:
    struct Entry {
        std::string text;
        std::string caption;
    };

    explicit MessageLog(bool print = true);
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    std::vector<Entry> entries;

private:
    MessageSink m_previous;
};

} // namespace zqm

// Our own diagnostics: "zqmtool: " and the text on standard error. Every
// file name in text goes through QuotedName (ModelDisplayName and
// OutputDisplayName for a command's files).
void ReportError(const std::string& text);

// While it lives, every line that would go to standard error from the
// calling thread (the message texts and ReportError's lines) is added to
// lines instead, in the order they come. Other threads are not affected.
class ThreadErrorLines {
public:
    explicit ThreadErrorLines(std::vector<std::string>& lines);
    ~ThreadErrorLines();
    ThreadErrorLines(const ThreadErrorLines&) = delete;
    ThreadErrorLines& operator=(const ThreadErrorLines&) = delete;

private:
    std::vector<std::string>* m_outer;
    MessageSink m_previous;
};
