// Prints zqmtool's completion for bash, or for fish when asked with "fish",
// which the build installs beside the program, so that it is made from the
// same table as the parser.

#include "CompletionScript.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool fish = argc > 1 && std::strcmp(argv[1], "fish") == 0;
    const std::string script = fish ? FishCompletionScript() : BashCompletionScript();
    return std::fwrite(script.data(), 1, script.size(), stdout) == script.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
