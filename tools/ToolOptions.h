#pragma once
// The command line of zqmtool: which command, its files and its options.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class ToolCommand { Help, Version, Info, Export, Render };

// What export writes: the viewer's OBJ with its material library, or glTF 2.0
// binary (.glb) or JSON with its files beside it (.gltf).
enum class ExportFormat { Obj, Glb, Gltf };

// What render leaves where the model is not: the viewer's black, or nothing
// (an RGBA picture whose background has alpha 0).
enum class RenderBackground { Black, Transparent };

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
    RenderBackground background = RenderBackground::Black;
    bool settingsBesideModel = false;      // --settings-beside-model: no settings file from the current folder
    bool jsonArray = false;                // info --json-array: an array even for one MODEL
    uint64_t maxMemory = 0;                // --max-memory in bytes; 0: no ceiling
    double timeLimit = 0;                  // --time-limit in seconds; 0: none
    // Every MODEL given: info and export --out-dir take several; modelPath
    // is the first.
    std::vector<std::string> modelPaths;
    std::optional<ExportFormat> format;    // --format; else from OUT's name
    std::optional<std::string> outDir;     // --out-dir: export every MODEL into it
    int jobs = 0;                          // -j: workers; 0 = one per core, at most 8
    bool strict = false;                   // --strict: a damaged model is a failure
};

// The commands an option belongs to, as bits.
constexpr unsigned kForInfo = 1, kForExport = 2, kForRender = 4;
constexpr unsigned kForEvery = kForInfo | kForExport | kForRender;

// What a shell's completion offers as an option's value.
enum class ValueCompletion { Nothing, Words, Path, Folder };

// One option of zqmtool. The table of them is the only list of the options:
// the parser, the help text and the shell completion are all made from it.
struct ToolOptionRow {
    const char* name;             // "--prefix"
    char shortName;               // 'j' for -j N and -jN, or 0
    const char* value;            // the value's name in the help ("P"), nullptr for a flag
    ValueCompletion completion;   // what a shell offers for the value
    const char* words;            // the values it may take, one space between them, for Words
    unsigned commands;            // kForInfo, kForExport, kForRender: the commands that take it
    const char* misplaced;        // the usage error when another command is given it
    const char* help;             // its lines in the help text, '\n' between them
    // Sets the option from its value (empty for a flag); returns the usage
    // error, or an empty text when the value is good.
    std::string (*apply)(ToolOptions& options, std::string_view value);
    bool immediate = false;       // --help, --version: answered wherever it stands, before "--"

    bool takesValue() const { return value != nullptr; }
};

// Every option, in the order the help lists them.
const std::vector<ToolOptionRow>& ToolOptionTable();

struct ParsedArguments {
    ToolOptions options;
    std::string error;   // empty when the command line is usable
};

// Options may stand anywhere after the program name, as "--name value" or
// "--name=value" (a short one also as "-j N" or "-jN"); "--" ends them.
// "--help" or "--version" anywhere asks for that text alone.
ParsedArguments ParseToolArguments(int argc, const char* const* argv);

// The format that OUT's name asks for: ".glb" and ".gltf" (in any case)
// give those, every other name the viewer's OBJ.
ExportFormat FormatOfOutput(const std::string& outputPath);

// The short usage lines, shown after a usage error.
const char* UsageText();
// The usage lines followed by what each command and option does.
const char* HelpText();
