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
// came), whatever it has for standard output, and whether it failed.
struct BatchItem {
    std::vector<std::string> errorLines;
    std::string output;
    bool failed = false;
};

struct BatchTotals {
    size_t done = 0;
    size_t failed = 0;
    bool outputFailed = false;   // standard output could not be written
};

// The number of workers for -j 0: one per core.
int DefaultJobs();

// Runs job(i) for every i below count on `jobs` threads (at most one per
// job). On each worker every message shown and every ReportError line goes
// into the job's item instead of standard error. Items are printed in order
// of i as soon as every item before them is: errorLines on standard error,
// output on standard output, between `before` and `after` (written to
// standard output first and last) with `separator` between outputs. When
// standard error is a terminal, a progress line is kept on it meanwhile.
BatchTotals RunBatch(size_t count, int jobs, const std::function<BatchItem(size_t)>& job,
                     const std::string& before = "", const std::string& separator = "",
                     const std::string& after = "");
