#pragma once
// How the process's heap gives memory back to the system.

// Tells the C library's allocator to keep the memory that is freed and asked
// for again on every frame, instead of handing it back to the system and
// taking fresh pages (one page fault each) on the next frame. The GL driver
// copies the model's client-side arrays into buffers of a few megabytes that
// it allocates and frees on every draw; with the allocator's defaults those
// come from fresh mappings, or are trimmed off the top of the heap, each
// time. Call once, first thing in main, before any thread starts.
void KeepFrameMemory();
