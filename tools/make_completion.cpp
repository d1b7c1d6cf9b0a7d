// Prints zqmtool's bash completion, which the build installs beside the
// program, so that it is made from the same table as the parser.

#include "CompletionScript.h"

#include <cstdio>

int main()
{
    const std::string script = BashCompletionScript();
    return std::fwrite(script.data(), 1, script.size(), stdout) == script.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
