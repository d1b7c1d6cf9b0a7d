#pragma once
// The parts of a file path that the program names files by: its folder and
// its name without the extension. Paths are bytes; '/' is the only separator
// (on Windows '\\' is one too).

#include <string>

// Everything up to and including the last '/': "out/house.obj" gives "out/",
// a bare name gives "".
std::string FolderPrefix(const std::string& path);

// The name without its folder and its last extension: "models/walls.zqm"
// gives "walls"; a leading dot is part of the name (".hidden" stays whole).
std::string FileStem(const std::string& path);
