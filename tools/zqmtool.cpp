// zqmtool: the viewer's reader, texture loader, render pass and OBJ writer
// on the command line, for inspecting, converting and previewing models
// without a window.

#include "Commands.h"
#include "FileSizeLimit.h"
#include "GltfCommand.h"
#include "OutputCheck.h"
#include "ProcessMemory.h"
#include "StandardStreams.h"
#include "ToolLimits.h"
#include "ToolMessages.h"

#include <cstdio>
#include <new>

namespace {

int RunCommand(const ToolOptions& options)
{
    switch (options.command) {
    case ToolCommand::Help:
        std::fputs(HelpText(), stdout);
        return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
    case ToolCommand::Version:
        std::fputs("zqmtool " ZQM_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
    case ToolCommand::Info:
        return RunInfo(options);
    case ToolCommand::Export:
        if (options.outDir)
            return RunBatchExport(options);
        if (ExportFormatOf(options) != ExportFormat::Obj)
            return RunGltfExport(options);
        return RunExport(options);
    case ToolCommand::Render:
        return RunRender(options);
    }
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv)
{
    UseByteStandardStreams();
    zqm::KeepFrameMemory();
    FailWritesPastFileSizeLimit();
    const ParsedArguments parsed = ParseToolArguments(argc, argv);
    const std::string problem = parsed.error.empty() ? CommandLineProblem(parsed.options) : parsed.error;
    if (!problem.empty()) {
        ReportError(problem);
        std::fputs(UsageText(), stderr);
        return kExitUsage;
    }
    // The boxes the viewer would show become lines on standard error.
    SetMessageSink(zqm::PrintMessageText);

    const ToolOptions& options = parsed.options;
    StartToolLimits(options);
    int status = kExitFailed;
    try {
        status = RunCommand(options);
    } catch (const std::bad_alloc&) {
        ReportError("out of memory");
    }
    EndRunIfTimeLimitReached();
    return status;
}
