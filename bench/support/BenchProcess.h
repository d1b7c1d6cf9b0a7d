#pragma once
// Starting processes from the benchmarks: another program with its output
// thrown away, or this bench again in a fresh process whose figures come
// back through its standard output.

#include <string>
#include <vector>

// Runs args[0] (looked up on PATH when it has no '/') with the rest as its
// arguments, standard output and error to /dev/null, and waits for it.
// True when it exited with status 0.
bool RunQuietly(const std::vector<std::string>& args);

// Runs this program again with args as its arguments and waits for it;
// output is what it printed on standard output. True when it exited with
// status 0.
bool RunSelf(const std::vector<std::string>& args, std::string& output);
