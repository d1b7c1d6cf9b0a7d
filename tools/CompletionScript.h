#pragma once
// The shell completions of zqmtool, made from its table of options.

#include <string>

// A bash script that defines the completion of zqmtool: the commands, the
// options that the command given takes (every option before it), the values
// of --format and --background, folders for --out-dir, files and folders
// for --prefix, .zqm files and folders for MODEL and any file for OUT.
std::string BashCompletionScript();

// The same for fish: a file of "complete" lines.
std::string FishCompletionScript();
