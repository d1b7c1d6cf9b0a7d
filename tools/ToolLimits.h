#pragma once
// Ceilings that zqmtool puts on itself, so that no file, however hostile,
// can make one run take more than the memory or the time it is given (a
// file manager's thumbnailer runs it on whatever it finds).

#include "ToolOptions.h"

#include <cstdint>
#include <functional>
#include <string>

// Starts the time limit that options ask for: after that many seconds of
// wall-clock time, once the saves in progress are done, the process ends
// with "zqmtool: time limit of N s exceeded" on standard error and exit
// status 1 (a batch ends itself instead, see TimeLimitHandover). Also makes
// an allocation that fails where no code of ours can catch it (inside the
// GL driver) end the run with "zqmtool: out of memory" and exit status 1
// instead of an abort. The memory ceiling is set later, once the GL driver
// has started (see ModelMemoryBudget).
void StartToolLimits(const ToolOptions& options);

// Whether a time limit is running.
bool TimeLimitStarted();

// "time limit of N s exceeded", the line the limit ends a run with.
std::string TimeLimitText();

// Once the time limit has run out, the run ends here and not in the usual
// way: a batch that it stopped leaves jobs under way on other threads,
// which must not see the process's objects being destroyed under them, so
// the process ends at once with status 1 (after flushing standard output);
// any other run ends on the limit's own thread, with its line. Returns at
// once when the limit has not run out.
void EndRunIfTimeLimitReached();

// While one lives, the time limit waits: a save in progress finishes (or
// removes its new file) before the limit can end the process, so that no
// half-written file is left beside its target. With several threads saving,
// the run ends when the last save in progress is done. The run may then end
// later than its limit, by as long as the save takes. Once the limit has
// run out, a save that has not begun never begins: its thread waits for the
// end of the run.
class TimeLimitDeferred {
public:
    TimeLimitDeferred();
    ~TimeLimitDeferred();
    TimeLimitDeferred(const TimeLimitDeferred&) = delete;
    TimeLimitDeferred& operator=(const TimeLimitDeferred&) = delete;
};

// While one lives on a batch's worker thread, around one job and the
// recording of what it did, a save of the job that has ended still counts as
// in progress: a limit that runs out finds the job among those done, never
// its file written and the job unaccounted for.
class TimeLimitJob {
public:
    TimeLimitJob();
    ~TimeLimitJob();
    TimeLimitJob(const TimeLimitJob&) = delete;
    TimeLimitJob& operator=(const TimeLimitJob&) = delete;
};

// While one lives, a limit that runs out does not end the process: once the
// saves in progress are done, onStop is called (on the limit's own thread)
// and the batch that made it ends the run itself, printing what was done.
class TimeLimitHandover {
public:
    explicit TimeLimitHandover(std::function<void()> onStop);
    ~TimeLimitHandover();
    TimeLimitHandover(const TimeLimitHandover&) = delete;
    TimeLimitHandover& operator=(const TimeLimitHandover&) = delete;
};

// What the GL driver and the picture of a render of width x height pixels
// take, by measure: about 11 bytes a pixel (the colour and depth buffers and
// the pixels read back), on top of the driver's own start.
uint64_t PictureMemory(int width, int height);

// Under a ceiling of maxMemory (0: none), the reason why a render of width x
// height pixels cannot be made within it ("the picture at 16384x16384 needs
// 2.8 GiB, more than --max-memory 1G allows"), or empty when it fits. Asked
// before the GL context is made, so that nothing of it is allocated.
std::string PictureMemoryRefusal(uint64_t maxMemory, int width, int height);

// For a run under a memory ceiling of maxMemory, caps the process's private
// writable memory and returns what a model's arrays may take. Call once the
// GL driver has started (withDriver) or where there is none, before the
// model is read. The model's share is the ceiling less the memory the
// process holds now and a reserve for what comes after the load (the
// driver's drawing, the save); it is at least 1, so a model that does not fit
// is refused with a message. The cap is the ceiling, but never less than the
// process's private mappings now plus that reserve, since the GL driver,
// which maps far more than it touches, does not survive running out of
// memory. Without a ceiling (0) nothing is capped and the model may take
// what the system has available now, less a margin (ModelMemoryAllowance).
uint64_t ModelMemoryBudget(uint64_t maxMemory, bool withDriver);

// A size as "--max-memory" prints it back: "1G", "512M", or bytes.
std::string FormatMemorySize(uint64_t bytes);

// An amount of memory for a person to read: "2.8 GiB", "37.5 MiB", "512 KiB".
std::string FormatMemoryAmount(uint64_t bytes);
