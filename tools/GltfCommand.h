#pragma once
// zqmtool's glTF export and its batches.

#include "GltfWriter.h"
#include "Model.h"
#include "ToolOptions.h"

#include <string>

// The decoded texture of each filled slot, as the glTF writer takes it; a
// slot whose texture did not load gets none.
void GltfImagesOf(const Model& model, GltfImage (&images)[2]);

// Reads the model at modelPath (options give its prefix and memory ceiling) with its textures decoded (no GL context is
// needed) and writes it as glTF at outPath. Reports a failure, naming the
// file, and returns false. flush: as ExportGltf takes it.
bool ExportModelAsGltf(const std::string& modelPath, const std::string& outPath, ExportFormat format,
                       const ToolOptions& options, SaveFlush flush);

// "zqmtool export MODEL OUT.glb" or "OUT.gltf": ExportModelAsGltf, and the
// viewer's "Файл сохранен" once the files are written.
int RunGltfExport(const ToolOptions& options);

// "zqmtool export --out-dir DIR MODEL...": every model into DIR, named after
// it, on options.jobs workers.
int RunBatchExport(const ToolOptions& options);
