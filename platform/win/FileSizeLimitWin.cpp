#include "FileSizeLimit.h"

// Windows has no file-size limit of the process and no signal for one: a
// write that the disk cannot take fails with an error, which the writers
// report already.
void FailWritesPastFileSizeLimit() {}
