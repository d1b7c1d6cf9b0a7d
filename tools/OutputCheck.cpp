#include "OutputCheck.h"

#include "SameFile.h"
#include "ToolOptions.h"

#include <sys/stat.h>

std::string RefuseOutput(const std::string& outputPath, const std::string& modelPath, bool regularOnly)
{
    struct stat output;
    if (stat(outputPath.c_str(), &output) != 0)
        return std::string();   // nothing there yet (or nothing to compare): the writer tells
    if (modelPath != kStandardInputPath && IsSameFile(modelPath.c_str(), outputPath.c_str()))
        return "it is the model file";
    // A folder is left to the writer, which refuses it with its own message.
    if (regularOnly && !S_ISREG(output.st_mode) && !S_ISDIR(output.st_mode))
        return "not a regular file";
    return std::string();
}
