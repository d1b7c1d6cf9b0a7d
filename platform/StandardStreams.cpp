#include "StandardStreams.h"

// POSIX streams never change the bytes, and terminals take UTF-8 from the
// locale: nothing to set up.
void UseByteStandardStreams() {}
