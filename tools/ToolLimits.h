#pragma once
// Ceilings that zqmtool puts on itself, so that no file, however hostile,
// can make one run take more than the memory or the time it is given (a
// file manager's thumbnailer runs it on whatever it finds).

#include "ToolOptions.h"

#include <csignal>
#include <cstdint>
#include <string>

// Starts the time limit that options ask for (after that many seconds of
// wall-clock time the process ends: "zqmtool: time limit of N s exceeded" on
// standard error, exit status 1), and makes an allocation that
// fails where no code of ours can catch it (inside the GL driver) end the run
// with "zqmtool: out of memory" and exit status 1 instead of an abort. The
// memory ceiling is set later, once the GL driver has started (see
// ModelMemoryBudget).
void StartToolLimits(const ToolOptions& options);

// For a run under a memory ceiling of maxMemory (0: none), caps the process's
// private writable memory and returns what a model's arrays may take, 0 for
// no limit. Call once the GL driver has started and before the model is
// read. The cap is the ceiling, but never less than the process holds now
// plus a reserve for the driver: the driver does not survive running out of
// memory, while under the ceiling the model's share is then too small for
// any model, which is refused with a message.
uint64_t ModelMemoryBudget(uint64_t maxMemory);

// While one lives, the time limit waits: a save in progress finishes (or
// removes its new file) before the limit can end the process, so that no
// half-written file is left beside its target. With several threads saving,
// the run ends when the last save in progress is done. The run may then end later
// than its limit, by as long as the save takes.
class TimeLimitDeferred {
public:
    TimeLimitDeferred();
    ~TimeLimitDeferred();
    TimeLimitDeferred(const TimeLimitDeferred&) = delete;
    TimeLimitDeferred& operator=(const TimeLimitDeferred&) = delete;

private:
#ifndef _WIN32
    sigset_t m_previous;
#endif
};

// A size as "--max-memory" prints it back: "1G", "512M", or bytes.
std::string FormatMemorySize(uint64_t bytes);
