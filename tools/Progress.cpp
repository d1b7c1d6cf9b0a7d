/*
 * Draws a progress line on standard error from the state in a ProgressLine, which StartProgress
 * fills and the other functions then update; without a terminal nothing is drawn, so nothing needs
 * clearing.
 */
#include "Progress.h"

#include <unistd.h>

#include <cstdio>

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

} // namespace

ProgressLine StartProgress(size_t total)
{
    ProgressLine progress;
    progress.shown = isatty(STDERR_FILENO) == 1;
    progress.total = total;
    progress.start = std::chrono::steady_clock::now();
    // One interval back, so that the first update draws at once.
    progress.lastDrawn = progress.start - kRedrawInterval;
    return progress;
}

void UpdateProgress(ProgressLine& progress, size_t done)
{
    if (!progress.shown)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - progress.lastDrawn < kRedrawInterval && done < progress.total)
        return;
    progress.lastDrawn = now;

    const double seconds = std::chrono::duration<double>(now - progress.start).count();
    // The average since the start: 50 of 200 done after 10 s gives 5.0/s and 30 s left. done must
    // not exceed total, since the subtraction below is unsigned.
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    char left[32] = "?";
    if (rate > 0)
        std::snprintf(left, sizeof left, "%.0f s", static_cast<double>(progress.total - done) / rate);
    // Back to the line's start, the new text, and the rest of the old cleared.
    std::fprintf(stderr, "\r%zu of %zu done, %.1f/s, %s left\033[K", done, progress.total, rate, left);
    std::fflush(stderr);
    progress.drawn = true;
}

void ClearProgress(ProgressLine& progress)
{
    if (!progress.drawn)
        return;
    std::fputs("\r\033[K", stderr);
    progress.drawn = false;
}
