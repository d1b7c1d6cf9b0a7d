#include "BatchRun.h"

#include "Progress.h"
#include "ToolMessages.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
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

// The printing side of a run: items wait here until every item before them
// is in, and then go out in order.
struct Printer {
    std::mutex lock;
    std::vector<BatchItem> items;
    std::vector<char> finished;
    size_t nextToPrint = 0;
    bool anyOutput = false;
    std::string separator;
    BatchTotals totals;
    ProgressLine progress;
};

void PrintReady(Printer& printer)
{
    while (printer.nextToPrint < printer.items.size() && printer.finished[printer.nextToPrint]) {
        BatchItem item = std::move(printer.items[printer.nextToPrint]);
        printer.items[printer.nextToPrint] = BatchItem();
        ++printer.nextToPrint;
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
    }
    UpdateProgress(printer.progress, printer.totals.done);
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
    lines.insert(lines.end(), item.errorLines.begin(), item.errorLines.end());
    item.errorLines = std::move(lines);
    return item;
}

} // namespace

int DefaultJobs()
{
    // The cores this process may run on (taskset, a container's share), not
    // all that the machine has.
#ifdef _WIN32
    DWORD_PTR cores = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &cores, &system) && cores != 0)
        return __builtin_popcountll(cores);
#else
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
        return CPU_COUNT(&cores);
#endif
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

BatchTotals RunBatch(size_t count, int jobs, const std::function<BatchItem(size_t)>& job,
                     const std::string& before, const std::string& separator, const std::string& after)
{
    Printer printer;
    printer.items.resize(count);
    printer.finished.assign(count, 0);
    printer.separator = separator;
    printer.progress = StartProgress(count);
    if (!WriteOut(before))
        printer.totals.outputFailed = true;

    std::atomic<size_t> next{ 0 };
    auto worker = [&] {
        for (size_t index; (index = next++) < count;) {
            BatchItem item = RunOne(job, index);
            std::lock_guard<std::mutex> hold(printer.lock);
            printer.items[index] = std::move(item);
            printer.finished[index] = 1;
            PrintReady(printer);
        }
    };
    const size_t workers = std::min<size_t>(static_cast<size_t>(std::max(jobs, 1)), std::max<size_t>(count, 1));
    std::vector<std::thread> threads;
    for (size_t k = 1; k < workers; ++k) {
        try {
            threads.emplace_back(worker);
        } catch (const std::exception&) {
            break;   // fewer workers, the same work
        }
    }
    worker();   // the calling thread is one of the workers
    for (std::thread& thread : threads)
        thread.join();

    ClearProgress(printer.progress);
    if (!WriteOut(after) || std::fflush(stdout) != 0)
        printer.totals.outputFailed = true;
    return printer.totals;
}
