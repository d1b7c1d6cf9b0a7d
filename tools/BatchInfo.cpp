#include "Commands.h"

#include "BatchRun.h"
#include "InfoJson.h"
#include "ToolMessages.h"

namespace {

// The model's object as an element of the array: its file first, and every
// line indented one step further.
std::string ArrayElement(const std::string& path, const std::string& json)
{
    std::string element = "\n  {\n    \"file\": ";
    AppendJsonString(element, path);
    element += ',';
    // json is "{\n", the members a line each, then "}\n".
    for (size_t at = 2; at < json.size();) {
        const size_t end = json.find('\n', at);
        const size_t stop = end == std::string::npos ? json.size() : end;
        element += "\n  ";
        element.append(json, at, stop - at);
        at = stop + 1;
    }
    return element;
}

} // namespace

int RunBatchInfo(const ToolOptions& options)
{
    const std::vector<std::string>& models = options.modelPaths;
    const BatchTotals totals = RunBatch(
        models.size(), options.jobs ? options.jobs : DefaultJobs(),
        [&](size_t i) {
            BatchItem item;
            std::string json;
            item.failed = !DescribeModel(models[i], options, json);
            if (!item.failed)
                item.output = ArrayElement(models[i], json);
            return item;
        },
        "[", ",", "\n]\n");
    if (totals.outputFailed)
        ReportError("cannot write the standard output");
    if (totals.failed || totals.damaged || totals.timeLimitReached)
        ReportError(BatchSummary(totals, "described", totals.failed));
    return totals.failed || totals.outputFailed || totals.timeLimitReached ? kExitFailed : kExitOk;
}
