#pragma once
// Ceilings that zqmtool puts on itself, so that no file, however hostile,
// can make one run take more than the memory or the time it is given (a
// file manager's thumbnailer runs it on whatever it finds).

#include "ToolOptions.h"

#include <cstdint>
#include <string>

// Sets the ceilings that options ask for (--time-limit, --max-memory) and
// makes an allocation that fails where no code of ours can catch it (inside
// the GL driver) end the run with "zqmtool: out of memory" and exit status 1
// instead of an abort. Reports a ceiling that cannot be set and returns false.
bool StartToolLimits(const ToolOptions& options);

// Ends the process after seconds of wall-clock time: "zqmtool: time limit of
// N s exceeded" on standard error, the output in progress (see
// NoteTemporaryOutput) removed, exit status 1.
void StartTimeLimit(double seconds);

// While set, the time limit removes this file before it ends the process;
// the writers of the tool's own outputs write into one and rename it when
// done. An empty path clears it.
void NoteTemporaryOutput(const std::string& path);

// Caps the process's private writable memory (its heap and anonymous
// mappings, not the libraries' code) at bytes, so that what the reader's own
// accounting does not see, the GL driver included, cannot take more either.
// The address space is not capped: the GL driver reserves far more of it than
// it uses and does not start under such a cap. Returns false with the reason
// in error when the cap cannot be set.
bool LimitProcessMemory(uint64_t bytes, std::string& error);

// Bytes of private writable memory that the process holds now (what the cap
// above counts), or 0 when that cannot be told.
uint64_t PrivateMemoryInUse();

// A size as "--max-memory" prints it back: "1G", "512M", or bytes.
std::string FormatMemorySize(uint64_t bytes);
