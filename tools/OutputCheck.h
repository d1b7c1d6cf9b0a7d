#pragma once
// What zqmtool refuses to write over, checked before anything is read.

#include <string>

// Why outputPath must not be written, or empty when it may: it is the model
// file itself (by another name or through a link, as the model "-" never
// is), or, with regularOnly, it exists and is neither a regular file nor a
// folder (a device or a FIFO, which a save would write into in place; a
// folder is the writer's to refuse).
std::string RefuseOutput(const std::string& outputPath, const std::string& modelPath, bool regularOnly);
