// Saves TEXT as PATH with SaveFileSafely and exits with 0 when it is saved,
// 1 when not. FLUSH is "each" (the viewer's saves) or "replacing" (a
// batch's).
//   zqm_safe_save PATH TEXT each|replacing

#include "SafeFile.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[3], "each") != 0 && std::strcmp(argv[3], "replacing") != 0)) {
        std::fputs("usage: zqm_safe_save PATH TEXT each|replacing\n", stderr);
        return 2;
    }
    const SaveFlush flush = std::strcmp(argv[3], "each") == 0 ? SaveFlush::EachFile : SaveFlush::WhenReplacing;
    const SaveOutcome outcome = SaveFileSafely(argv[1], argv[2], std::strlen(argv[2]), flush);
    if (!outcome.saved())
        std::fprintf(stderr, "not saved: %s\n", std::strerror(outcome.error));
    return outcome.saved() ? 0 : 1;
}
