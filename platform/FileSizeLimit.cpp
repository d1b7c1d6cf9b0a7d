/*
 * Changes how the whole process handles SIGXFSZ, not one thread.
 */
#include "FileSizeLimit.h"

#include <csignal>

void FailWritesPastFileSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
