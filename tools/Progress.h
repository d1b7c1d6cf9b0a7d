#pragma once
// The progress line of a long run on standard error: done of total, rate and
// time left, redrawn in place at most ten times a second, and only when
// standard error is a terminal.

#include <chrono>
#include <cstddef>

struct ProgressLine {
    bool shown = false;     // standard error is a terminal
    bool drawn = false;     // a line stands on it now
    size_t total = 0;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastDrawn;
};

ProgressLine StartProgress(size_t total);

// Redraws the line for `done` finished, unless it was drawn less than a
// tenth of a second ago (or `done` is the total: the last state is drawn).
void UpdateProgress(ProgressLine& progress, size_t done);

// Takes the line away, so that other lines can be printed where it stood;
// the next update that the rate allows draws it again.
void ClearProgress(ProgressLine& progress);
