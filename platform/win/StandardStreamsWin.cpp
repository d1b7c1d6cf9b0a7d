#include "StandardStreams.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

namespace {

UINT g_consoleOutputCodePage = 0;

void RestoreConsoleOutputCodePage() { SetConsoleOutputCP(g_consoleOutputCodePage); }

} // namespace

// The C runtime opens the streams in text mode, which would turn every line
// feed of the output into CR LF and end a model read from standard input at
// its first byte 26. A console shows the program's UTF-8 text in its own code
// page unless told otherwise; it is told for the run and given back its own
// at the end, so that the console is left as it was found.
void UseByteStandardStreams()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    g_consoleOutputCodePage = GetConsoleOutputCP();
    if (g_consoleOutputCodePage != 0 && g_consoleOutputCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(RestoreConsoleOutputCodePage);
}
