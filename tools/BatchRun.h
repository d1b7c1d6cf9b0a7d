#pragma once
// Running one job per model on several worker threads, with what each job
// says kept apart and printed in the order of the models, so that a run on
// eight workers prints exactly what a run on one prints.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// What one job left: the lines it would have printed on standard error (the
// viewer's message texts and the tool's own diagnostics, in the order they
// came), whatever it has for standard output, whether it failed, and
// whether its model was damaged (filled in by the batch from
// TakeDamagedModelCount).
struct BatchItem {
    std::vector<std::string> errorLines;
    std::string output;
    bool failed = false;
    bool damaged = false;
};

struct BatchTotals {
    size_t done = 0;             // jobs that ran to their end
    size_t failed = 0;           // of those, the ones that failed
    size_t damaged = 0;          // of the others, the ones whose model was damaged
    size_t stopped = 0;          // jobs under way when the time limit ran out
    size_t notStarted = 0;       // jobs that the time limit kept from starting
    bool timeLimitReached = false;
    bool outputFailed = false;   // standard output could not be written
};

// The number of workers for -j 0: one per core, at most kMostDefaultJobs.
constexpr int kMostDefaultJobs = 8;
int DefaultJobs();

// Runs job(i) for every i below count on `jobs` threads (at most one per
// job). On each worker every message shown and every ReportError line goes
// into the job's item instead of standard error. Items are printed in order
// of i as soon as every item before them is: errorLines on standard error,
// output on standard output, between `before` and `after` (written to
// standard output first and last) with `separator` between outputs. When
// standard error is a terminal, a progress line is kept on it meanwhile.
//
// When the time limit runs out, no job starts any more and no save that has
// not begun begins; once the saves under way are done, the items finished so
// far are printed in order, then the time limit's line and `after`, and the
// run returns with the jobs still under way left to the end of the process
// (which must then end with EndRunIfTimeLimitReached).
BatchTotals RunBatch(size_t count, int jobs, const std::function<BatchItem(size_t)>& job,
                     const std::string& before = "", const std::string& separator = "",
                     const std::string& after = "");

// The batch's last line: "998 converted, 2 failed", with "3 damaged" after
// the converted ones when any were (they count apart from them), and, when
// the time limit ran out, the jobs it stopped and those it kept from
// starting. failed may count more than totals.failed (a shared file that
// could not be written fails every job).
std::string BatchSummary(const BatchTotals& totals, const std::string& doneWord, size_t failed);
