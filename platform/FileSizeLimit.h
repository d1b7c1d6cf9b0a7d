#pragma once
// What a write past the process's file-size limit (ulimit -f) does.

// A write that would pass the limit raises SIGXFSZ, whose default action ends
// the process on the spot: a save cut short that way tells the user nothing.
// With the signal ignored the write fails with EFBIG instead, and the writers
// report it as they report a full disk. Call once, first thing in main.
void FailWritesPastFileSizeLimit();
