#pragma once
// The settings file "ZQMViewer.cfg": its first bytes, at most 256, up to the
// first zero byte, are the texture prefix, taken verbatim (nothing trimmed or
// converted, so a trailing line break stays part of it).

#include <string>

constexpr const char* kSettingsFileName = "ZQMViewer.cfg";

// The texture prefix from the settings file at path; empty when the file is
// missing, cannot be read, or is not a regular file (a FIFO is never waited on).
std::string ReadTexturePrefix(const char* path = kSettingsFileName);
