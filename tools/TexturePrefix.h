#pragma once
// Where zqmtool looks for a model's textures.

#include <optional>
#include <string>

enum class PrefixSource { Option, WorkingFolder, ModelFolder };

struct TexturePrefix {
    std::string prefix;
    PrefixSource source = PrefixSource::Option;
};

// How info names a source: "option", "working folder" or "model folder".
const char* PrefixSourceName(PrefixSource source);

// In this order:
// - the prefix given with --prefix, verbatim;
// - the prefix that "ZQMViewer.cfg" in the current folder holds, read
//   exactly as the viewer reads it (even when that is empty);
// - the prefix that "ZQMViewer.cfg" in the model's folder holds, taken
//   relative to that folder unless it starts with '/', with one trailing
//   line break (LF or CR LF) dropped, since every editor adds one;
// - the model's folder itself, with a trailing '/' ("./" for a bare name).
// With besideModelOnly (--settings-beside-model) the current folder's
// settings file is passed over, so that the prefix depends on the model
// alone, not on where the tool runs.
// Only regular files count as settings files. The model "-" (standard
// input) has no folder of its own: the current folder stands for it.
TexturePrefix ChooseTexturePrefix(const std::optional<std::string>& given, bool besideModelOnly,
                                  const std::string& modelPath);
