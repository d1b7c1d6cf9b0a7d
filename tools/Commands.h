#pragma once
// The three commands of zqmtool. Each returns the process's exit status and
// reports its own failures on standard error.

#include "ToolOptions.h"

int RunInfo(const ToolOptions& options);
// info for several models: one JSON array of their objects, each with its
// "file" first; a model that cannot be read is left out and reported.
int RunBatchInfo(const ToolOptions& options);
// The info object of the model at path, as RunInfo prints it for one model.
// Reports a model that cannot be read and returns false.
bool DescribeModel(const std::string& path, const std::optional<std::string>& givenPrefix, std::string& json);
int RunExport(const ToolOptions& options);
int RunRender(const ToolOptions& options);

// The export command without its GL context: reads the model (textures go
// into whatever context is current) and writes OUT.obj with zqmmodel.mtl
// beside it. A batch can make one context and call this for every model.
int ExportModelFile(const ToolOptions& options);
