#pragma once
// What zqmtool refuses to write, checked before anything is written: an
// output that is one of the run's models, two outputs of one run that are
// one file, an output that a save would write into in place, and command
// lines whose files cannot be told apart or written as asked.

#include "ToolOptions.h"

#include <string>
#include <vector>

// OUT "-" stands for standard output, written as a stream.
constexpr const char* kStandardOutputPath = "-";

// How messages name an output: its path quoted by QuotedName, or "standard
// output" for "-".
std::string OutputDisplayName(const std::string& path);

// The path the writers are given for an output: "/dev/stdout" for "-",
// which the save writes through the process's own descriptor, as a stream.
std::string OutputFilePath(const std::string& path);

// Whether the output is written as a stream rather than saved as a file:
// standard output ("-"), or a pipe or a terminal named by its path.
bool IsStreamOutput(const std::string& path);

// What export writes: --format, else by OUT's name (see
// UnknownOutputFormat), and binary glTF for "-", the one format that is one
// file.
ExportFormat ExportFormatOf(const ToolOptions& options);

// A usage error in the files of the command line, or empty: "-" as MODEL
// more than once (standard input can be read only once) or in a batch
// (its output would have no name); OUT "-" for a format that is several
// files.
std::string CommandLineProblem(const ToolOptions& options);

// For export without --format, an OUT whose extension is none of .obj, .glb
// and .gltf (in any case) is a usage error, said by this text; a name
// without an extension gives OBJ. Export checks its outputs against each
// other first, so that "export MODEL zqmmodel.mtl" is told why that name
// cannot be.
std::string UnknownOutputFormat(const ToolOptions& options);

// One file that a run is about to write, and what it is to the run.
struct PlannedOutput {
    std::string path;
    std::string role;       // "the OBJ file", "its material library", ...
    // The index of the model it comes from; past the last for a file of the
    // whole run (a batch's library).
    size_t model = 0;
    // Whether a pipe or a terminal will do (an output that is one whole
    // file); otherwise an existing file must be a regular file (or a
    // folder, which the writer refuses with its own message).
    bool mayStream = false;
    // Whether any device will do (render's picture, which may go to
    // /dev/null); the model itself never does.
    bool anyDevice = false;
};

// Why the outputs may not be written, as one line naming the file, or empty
// when they may: an output is one of models (compared by device and inode,
// so also through a link or another name), two outputs are one file (by
// device and inode where they exist, by their names with links followed
// and folders resolved where they do not), or an output exists and is
// not what its entry allows. Outputs that are "-" are not compared.
std::string RefuseOutputs(const std::vector<PlannedOutput>& outputs, const std::vector<std::string>& models);

// The files that export writes for OUT in format, in the order they are
// written, each with its role: OUT and the material library beside it, or
// OUT alone (.glb), or the .gltf's images, buffer and itself.
std::vector<PlannedOutput> ExportOutputs(const std::string& outPath, ExportFormat format, size_t model = 0);
