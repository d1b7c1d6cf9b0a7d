#pragma once
// The three commands of zqmtool. Each returns the process's exit status and
// reports its own failures on standard error.

#include "Model.h"
#include "ToolOptions.h"

#include <string>

int RunInfo(const ToolOptions& options);
// info for several models, or for one with --json-array: one JSON array of
// their objects, each with its "file" first; a model that cannot be read is
// left out and reported.
int RunBatchInfo(const ToolOptions& options);
// The info object of the model at path (options give its prefix and memory
// ceiling), as RunInfo prints it for one model.
// Reports a model that cannot be read and returns false.
bool DescribeModel(const std::string& path, const ToolOptions& options, std::string& json);
int RunExport(const ToolOptions& options);
int RunRender(const ToolOptions& options);

// The OBJ export: reads the model (its textures only checked, so no GL
// context is needed) and writes OUT.obj with zqmmodel.mtl beside it.
int ExportModelFile(const ToolOptions& options);

// A model in which no mesh has a vertex gives no export: says "nothing to
// export in MODEL" and returns true.
bool RefuseEmptyModel(const Model& model, const std::string& modelPath);

// Says on a line of its own how many of the numbers that the OBJ file at
// objPath was given (positions, texture coordinates, normals) are not
// finite: the writer writes them as nan or inf, as the viewer's Save does,
// and most readers refuse them. Nothing when all are finite.
void ReportNonFiniteNumbers(const Model& model, const std::string& objPath);
