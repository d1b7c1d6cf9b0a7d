#pragma once
// Where zqmtool looks for a model's textures.

#include <optional>
#include <string>

// The prefix given with --prefix, used verbatim; without it the prefix that
// "ZQMViewer.cfg" in the current folder holds, read as the viewer reads it
// (even when that is empty); and when there is no such file, the model's own
// folder with a trailing '/' ("./" for a bare file name).
std::string ChooseTexturePrefix(const std::optional<std::string>& given, const std::string& modelPath);
