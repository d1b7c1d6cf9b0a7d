#pragma once
// The command line of zqmtool: which command, its files and its options.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class ToolCommand { Help, Info, Export, Render };

// What export writes: the viewer's OBJ with its material library, or glTF 2.0
// binary (.glb) or JSON with its files beside it (.gltf).
enum class ExportFormat { Obj, Glb, Gltf };

// Exit statuses of zqmtool.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;   // the model cannot be opened or an output cannot be written
constexpr int kExitUsage = 2;

// The model path that stands for standard input.
constexpr const char* kStandardInputPath = "-";

// Render sizes are capped so that a typing slip cannot ask for gigabytes.
constexpr int kMaxRenderSide = 16384;

// The smallest ceiling: enough for info, export and a thumbnail-sized render
// of the bundled sample, where the GL driver alone holds about 16 MiB.
constexpr uint64_t kMinMaxMemory = 64ull << 20;

struct ToolOptions {
    ToolCommand command = ToolCommand::Help;
    std::string modelPath;
    std::string outputPath;                // export and render
    std::optional<std::string> prefix;     // --prefix, verbatim
    int width = 512;                       // render only
    int height = 512;
    int yaw = 0;                           // the viewer's starting camera
    int pitch = 0;
    float zoom = 4.0f;
    bool fit = false;
    bool shading = true;                   // render: headlight unless --no-shading
    uint64_t maxMemory = 0;                // --max-memory in bytes; 0: no ceiling
    double timeLimit = 0;                  // --time-limit in seconds; 0: none
    // Every MODEL given: info and export --out-dir take several; modelPath
    // is the first.
    std::vector<std::string> modelPaths;
    std::optional<ExportFormat> format;    // --format; else from OUT's name
    std::optional<std::string> outDir;     // --out-dir: export every MODEL into it
    int jobs = 0;                          // -j: workers; 0 = one per core
    bool strict = false;                   // --strict: a damaged model is a failure
};

struct ParsedArguments {
    ToolOptions options;
    std::string error;   // empty when the command line is usable
};

// Options may stand anywhere after the program name, as "--name value" or
// "--name=value"; "--" ends them. "--help" anywhere asks for the help text.
ParsedArguments ParseToolArguments(int argc, const char* const* argv);

// The format that OUT's name asks for: ".glb" and ".gltf" (in any case)
// give those, every other name the viewer's OBJ.
ExportFormat FormatOfOutput(const std::string& outputPath);

// The short usage lines, shown after a usage error.
const char* UsageText();
// The usage lines followed by what each command and option does.
const char* HelpText();
