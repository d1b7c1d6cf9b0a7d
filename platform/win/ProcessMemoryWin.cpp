#include "ProcessMemory.h"

// The C runtime's heap on Windows is the system's process heap, which keeps
// freed blocks for reuse on its own and has no thresholds to set.
void KeepFrameMemory() {}
