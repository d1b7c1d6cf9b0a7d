#pragma once
// Saving a .gltf and the files it names beside it (its .bin and its images)
// as one set, so that whatever happens the folder holds a whole set: the old
// one or the new one, never a .gltf that names another save's files.
//
// The new files get names that the old set does not use and that nothing in
// the folder has: "NAME.bin", "NAME_material0.png", "NAME_material1.png"
// when they are free, else the first free "NAME-2.bin",
// "NAME-2_material0.png"... (so saving over a set again and again takes
// turns between two sets of names). Each is made without a name, filled,
// flushed and only then linked under its name, which never replaces a file.
// The .gltf comes last, renamed over the old one; then the files that only
// the old set named, and that are names of this .gltf's own (a file that
// another .gltf shares is never one), are removed. A save killed on the way
// leaves the old set whole, at worst with the new files beside it that no
// .gltf names; one killed after the rename leaves the new set whole, with
// old files that it no longer names.
//
// Two saves of the same .gltf at once each make their own files under names
// of their own; the folder is locked for the last step, where each checks
// that the .gltf is still the one it read before it replaces it. The first
// to get there wins; the other removes its files and fails with the reason.

#include "SafeFile.h"

#include <functional>
#include <string>

// The files of a .gltf at path, generation 1 ("NAME.bin") or later
// ("NAME-2.bin"), beside it in folder.
struct GltfSideFiles {
    std::string folder;          // the .gltf's folder with its '/', or empty
    std::string binName;
    std::string imageNames[2];
};
GltfSideFiles SideFilesOf(const std::string& path, int generation = 1);

// What a set holds: a fill for each file that the new set has (the others
// empty), and the .gltf's JSON for the names the files were given.
struct GltfSetParts {
    std::function<void(SaveStream&)> bin;
    std::function<void(SaveStream&)> images[2];
    std::function<std::string(const GltfSideFiles&)> json;
};

// Saves the set at path. flush: as SaveFileSafely takes it; the new set's
// files are flushed whenever the .gltf replaces one. Returns false with the
// reason in error ("cannot write FILE: reason") when the set was not saved;
// the old set is then as it was, and none of the new files is left.
bool SaveGltfSet(const std::string& path, const GltfSetParts& parts, SaveFlush flush, std::string& error);
