#pragma once
// How the process's heap gives memory back to the system.

#include <cstdint>

namespace zqm {

// Tells the C library's allocator to keep the memory that is freed and asked
// for again on every frame, instead of handing it back to the system and
// taking fresh pages (one page fault each) on the next frame. The GL driver
// copies the model's client-side arrays into buffers of a few megabytes that
// it allocates and frees on every draw; with the allocator's defaults those
// come from fresh mappings, or are trimmed off the top of the heap, each
// time. Call once, first thing in main, before any thread starts.
void KeepFrameMemory();

// The memory the system could give now without swapping (the kernel's
// MemAvailable), in bytes; 0 when that cannot be told.
uint64_t AvailableMemory();

// Left to the rest of the system when a model's size is weighed against the
// memory available: the page cache the desktop runs on, the viewer's own
// textures and the GL driver's copies.
constexpr uint64_t kAvailableMemoryMargin = 256ull << 20;

// What a model's arrays may take when no ceiling is asked for: the memory
// available now less the margin (at least 1 byte, so a model with arrays is
// then refused before any is made), or 0, no limit, when the available
// memory cannot be told.
uint64_t ModelMemoryAllowance();

} // namespace zqm
