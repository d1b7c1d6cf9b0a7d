#pragma once
// The three commands of zqmtool. Each returns the process's exit status and
// reports its own failures on standard error.

#include "ToolOptions.h"

int RunInfo(const ToolOptions& options);
int RunExport(const ToolOptions& options);
int RunRender(const ToolOptions& options);

// The export command without its GL context: reads the model (textures go
// into whatever context is current) and writes OUT.obj with zqmmodel.mtl
// beside it. A batch can make one context and call this for every model.
int ExportModelFile(const ToolOptions& options);
