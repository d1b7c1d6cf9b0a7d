#include "BatchRun.h"

#include "Progress.h"
#include "ToolLimits.h"
#include "ToolMessages.h"
#include "ToolModel.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

namespace {

bool WriteOut(const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

// The states of a job.
constexpr char kWaiting = 0;
constexpr char kRunning = 1;
constexpr char kFinished = 2;

// The printing side of a run: items wait here until every item before them
// is in, and then go out in order.
struct Printer {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<BatchItem> items;
    std::vector<char> states;
    size_t nextToStart = 0;
    size_t nextToPrint = 0;
    size_t finishedCount = 0;
    bool stopping = false;   // the time limit ran out: no job starts any more
    bool closed = false;     // the run has ended: what comes in late is dropped
    bool anyOutput = false;
    std::string separator;
    BatchTotals totals;
    ProgressLine progress;
};

void PrintItem(Printer& printer, BatchItem item)
{
    if (!item.errorLines.empty()) {
        ClearProgress(printer.progress);
        for (const std::string& line : item.errorLines)
            std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (!item.output.empty()) {
        if (printer.anyOutput && !WriteOut(printer.separator))
            printer.totals.outputFailed = true;
        if (!WriteOut(item.output))
            printer.totals.outputFailed = true;
        printer.anyOutput = true;
    }
    ++printer.totals.done;
    if (item.failed)
        ++printer.totals.failed;
    else if (item.damaged)
        ++printer.totals.damaged;
}

void PrintReady(Printer& printer)
{
    while (printer.nextToPrint < printer.items.size() && printer.states[printer.nextToPrint] == kFinished) {
        BatchItem item = std::move(printer.items[printer.nextToPrint]);
        printer.items[printer.nextToPrint] = BatchItem();
        ++printer.nextToPrint;
        PrintItem(printer, std::move(item));
    }
    UpdateProgress(printer.progress, printer.totals.done);
}

// At the time limit: what has finished goes out in order; the jobs under way
// and those not started are only counted.
void PrintWhatFinished(Printer& printer)
{
    for (size_t i = printer.nextToPrint; i < printer.items.size(); ++i) {
        if (printer.states[i] == kFinished)
            PrintItem(printer, std::move(printer.items[i]));
        else if (printer.states[i] == kRunning)
            ++printer.totals.stopped;
        else
            ++printer.totals.notStarted;
    }
    printer.nextToPrint = printer.items.size();
}

BatchItem RunOne(const std::function<BatchItem(size_t)>& job, size_t index)
{
    std::vector<std::string> lines;
    BatchItem item;
    {
        ThreadErrorLines capture(lines);
        try {
            item = job(index);
        } catch (const std::bad_alloc&) {
            item = BatchItem();
            item.failed = true;
            ReportError("out of memory");
        } catch (const std::exception& error) {
            item = BatchItem();
            item.failed = true;
            ReportError(error.what());
        }
    }
    item.damaged = TakeDamagedModelCount() > 0;
    lines.insert(lines.end(), item.errorLines.begin(), item.errorLines.end());
    item.errorLines = std::move(lines);
    return item;
}

// Takes jobs until none is left or the run stops.
void Work(Printer& printer, const std::function<BatchItem(size_t)>& job)
{
    for (;;) {
        size_t index;
        {
            const std::lock_guard<std::mutex> hold(printer.lock);
            if (printer.stopping || printer.closed || printer.nextToStart >= printer.items.size())
                return;
            index = printer.nextToStart++;
            printer.states[index] = kRunning;
        }
        // A save of the job holds the time limit off until its item is in.
        const TimeLimitJob holdsItsSaves;
        BatchItem item = RunOne(job, index);
        const std::lock_guard<std::mutex> hold(printer.lock);
        if (printer.closed)
            return;
        printer.items[index] = std::move(item);
        printer.states[index] = kFinished;
        ++printer.finishedCount;
        PrintReady(printer);
        printer.changed.notify_all();
    }
}

} // namespace

int DefaultJobs()
{
    // The cores this process may run on (taskset, a container's share), not
    // all that the machine has. Past eight workers a batch of small models
    // gets no faster: they queue on the output folder and on one another,
    // and on a busy machine each worker more makes it slower.
#ifdef _WIN32
    DWORD_PTR cores = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &cores, &system) && cores != 0)
        return std::min(__builtin_popcountll(cores), kMostDefaultJobs);
#else
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
        return std::min(CPU_COUNT(&cores), kMostDefaultJobs);
#endif
    return static_cast<int>(std::min(std::max(1u, std::thread::hardware_concurrency()), unsigned(kMostDefaultJobs)));
}

BatchTotals RunBatch(size_t count, int jobs, const std::function<BatchItem(size_t)>& job,
                     const std::string& before, const std::string& separator, const std::string& after)
{
    Printer printer;
    printer.items.resize(count);
    printer.states.assign(count, kWaiting);
    printer.separator = separator;
    printer.progress = StartProgress(count);
    if (!WriteOut(before))
        printer.totals.outputFailed = true;

    // Under a time limit every job runs on a thread of its own, so that this
    // one is free to end the run when the limit runs out, whatever the jobs
    // are doing; without one it is a worker too.
    const bool limited = TimeLimitStarted();
    const TimeLimitHandover handover([&printer] {
        const std::lock_guard<std::mutex> hold(printer.lock);
        printer.stopping = true;
        printer.changed.notify_all();
    });
    const size_t workers = std::min<size_t>(static_cast<size_t>(std::max(jobs, 1)), std::max<size_t>(count, 1));
    std::vector<std::thread> threads;
    for (size_t k = limited ? 0 : 1; k < workers; ++k) {
        try {
            threads.emplace_back([&printer, &job] { Work(printer, job); });
        } catch (const std::exception&) {
            break;   // fewer workers, the same work
        }
    }
    if (!limited || threads.empty())
        Work(printer, job);

    bool stopped = false;
    {
        std::unique_lock<std::mutex> hold(printer.lock);
        printer.changed.wait(hold, [&] { return printer.finishedCount == count || printer.stopping; });
        stopped = printer.stopping;
        if (stopped) {
            printer.closed = true;
            PrintWhatFinished(printer);
            ClearProgress(printer.progress);
            ReportError(TimeLimitText());
            printer.totals.timeLimitReached = true;
        }
    }
    for (std::thread& thread : threads) {
        // Jobs still under way when the limit ran out end with the process.
        if (stopped)
            thread.detach();
        else
            thread.join();
    }

    ClearProgress(printer.progress);
    if (!WriteOut(after) || std::fflush(stdout) != 0)
        printer.totals.outputFailed = true;
    return printer.totals;
}

std::string BatchSummary(const BatchTotals& totals, const std::string& doneWord, size_t failed)
{
    size_t whole = totals.done - std::min(failed, totals.done);
    const size_t damaged = std::min(totals.damaged, whole);
    whole -= damaged;
    std::string line = std::to_string(whole) + " " + doneWord;
    if (damaged)
        line += ", " + std::to_string(damaged) + " damaged";
    line += ", " + std::to_string(failed) + " failed";
    if (totals.timeLimitReached)
        line += ", " + std::to_string(totals.stopped) + " stopped by the time limit, " +
                std::to_string(totals.notStarted) + " not started";
    return line;
}
