#pragma once
// Running the system's own tools from the ship tests: a shell command with
// its exit status and output, shell quoting, and key lookups in key files.

#include <string>

namespace zqmtest {

struct CommandResult {
    int status = -1;      // the exit status; -1 when the command did not end normally
    std::string output;   // what it wrote to standard output
};

// Runs the command through /bin/sh. Add "2>&1" to see its errors too.
CommandResult RunCommand(const std::string& command);

// Installs this build under prefix with cmake --install.
CommandResult InstallBuild(const std::string& prefix);

// The date of the newest entry in the package's changelog, as YYYY-MM-DD:
// the release's date, which every dated file of the package carries.
std::string ReleaseDate();

// The text as one shell word.
std::string Quote(const std::string& text);

// The value of key in the given group of a key file (desktop entries,
// thumbnailer entries); empty when there is none.
std::string KeyFileValue(const std::string& text, const std::string& group, const std::string& key);

} // namespace zqmtest
