/*
 * Turns zqmtool's command line into a ToolOptions or one usage error, and builds the options' part
 * of the help from the same table. Each row of ToolOptionTable ties an option's names, help and
 * allowed commands to a handler that checks the value and stores it. ParseToolArguments first
 * looks for an immediate option such as --help, then reads the options, then the command and its
 * files, and last checks the options against the command. That order matters: options may stand
 * before the command, and --out-dir decides how many files export takes. The first error ends the
 * reading.
 */
#include "ToolOptions.h"

#include "QuotedName.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// A number that is the whole of text. std::from_chars ignores the locale,
// so "2.5" means the same everywhere.
template <typename Number>
bool ParseWhole(std::string_view text, Number& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    const auto result = std::from_chars(first, last, value);
    // Three ways to fail: empty text, a number that does not fit the type, and anything left after
    // the number. For "12px" the result is false although value already holds 12, so callers must
    // not use value after a false.
    return first != last && result.ec == std::errc() && result.ptr == last;
}

bool ParseInt(std::string_view text, int& value)
{
    // std::from_chars takes a leading minus but no plus, so the plus is dropped here: "+30" gives
    // 30.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    return ParseWhole(text, value);
}

bool ParseSide(std::string_view text, int& side)
{
    // Digits only: no sign, no spaces.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    // The range is tested only after ParseInt succeeds, so a string of digits too long for an int
    // is refused rather than compared.
    return ParseInt(text, side) && side >= 1 && side <= kMaxRenderSide;
}

// "N" gives N x N, "WxH" gives W x H.
bool ParseSize(std::string_view text, int& width, int& height)
{
    // Only a lower-case x separates the sides. "640x480" splits at 3 into "640" and "480"; "640x"
    // leaves an empty side and "1x2x3" leaves "2x3", and ParseSide refuses both.
    const size_t cross = text.find('x');
    if (cross == std::string_view::npos) {
        if (!ParseSide(text, width))
            return false;
        height = width;
        return true;
    }
    return ParseSide(text.substr(0, cross), width) && ParseSide(text.substr(cross + 1), height);
}

bool ParseZoom(std::string_view text, float& zoom)
{
    // std::from_chars also reads "inf" and "nan". A NaN would pass ApplyZoom's two range
    // comparisons, which are both false for it, so it has to be stopped here.
    return ParseWhole(text, zoom) && std::isfinite(zoom);
}

// "N", "NK", "NM", "NG" or "NT" (binary units, any case, an optional "B"
// or "iB" after the letter), at least kMinMaxMemory.
bool ParseMemorySize(std::string_view text, uint64_t& bytes)
{
    // When text is all digits the search gives npos, and min turns that into the whole length,
    // which leaves the unit empty.
    const size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    uint64_t count = 0;
    const auto result = std::from_chars(text.data(), text.data() + digits, count);
    if (digits == 0 || result.ec != std::errc())
        return false;
    std::string unit(text.substr(digits));
    for (char& c : unit)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::string_view units = "KMGT";
    int shift = 0;
    if (!unit.empty()) {
        // The letter's place in units gives the shift: for "1G" which is 2, so shift is 10 * 3 =
        // 30 and the result 1073741824. In "512MiB" the rest after the letter is "IB", as the unit
        // is in capitals by now. A lone "B" is refused, since it is not among the letters.
        const size_t which = units.find(unit[0]);
        const std::string_view rest = std::string_view(unit).substr(1);
        if (which == std::string_view::npos || !(rest.empty() || rest == "B" || rest == "IB"))
            return false;
        shift = 10 * static_cast<int>(which + 1);
    }
    // Tests before shifting, because bits shifted out of a uint64_t are lost silently. With T the
    // shift is 40 and the largest count is 16777215; 16777216T would be 2^64 and come out as 0.
    if (count > (UINT64_MAX >> shift))
        return false;
    bytes = count << shift;
    return bytes >= kMinMaxMemory;
}

// Seconds, whole or not, more than 0 and at most a year.
bool ParseSeconds(std::string_view text, double& seconds)
{
    // The upper bound is 366 days, 31622400 seconds. Fractions such as "0.5" are accepted.
    return ParseWhole(text, seconds) && std::isfinite(seconds) && seconds > 0 && seconds <= 366.0 * 24 * 3600;
}

// Takes the exact lower-case words only, unlike FormatOfOutput, which ignores the case of a file
// name's ending.
bool ParseFormat(std::string_view text, ExportFormat& format)
{
    if (text == "obj")
        format = ExportFormat::Obj;
    else if (text == "glb")
        format = ExportFormat::Glb;
    else if (text == "gltf")
        format = ExportFormat::Gltf;
    else
        return false;
    return true;
}

// Workers are capped so that a typing slip cannot start thousands of threads.
constexpr int kMaxJobs = 1024;

// Folds only the letters A to Z of text, independent of the locale; ending is compared as it is,
// so callers must pass it in lower case.
bool EndsWithNoCase(const std::string& text, std::string_view ending)
{
    // Keeps the unsigned subtraction below from wrapping round when text is the shorter one.
    if (text.size() < ending.size())
        return false;
    for (size_t i = 0; i < ending.size(); ++i) {
        char c = text[text.size() - ending.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != ending[i])
            return false;
    }
    return true;
}

} // namespace

ExportFormat FormatOfOutput(const std::string& outputPath)
{
    if (EndsWithNoCase(outputPath, ".glb"))
        return ExportFormat::Glb;
    if (EndsWithNoCase(outputPath, ".gltf"))
        return ExportFormat::Gltf;
    // OBJ is the answer for every other ending, including a name with none; nothing is reported as
    // unknown here.
    return ExportFormat::Obj;
}

// What each option does with its value.
namespace {

// Like every handler, returns an empty string for success and the usage error otherwise;
// ReadOptions stops at the first text that is not empty. An empty prefix is accepted and still
// counts as given.
std::string ApplyPrefix(ToolOptions& options, std::string_view value)
{
    options.prefix = std::string(value);
    return {};
}

// A flag that sets one member of the options.
template <bool ToolOptions::*Flag>
std::string SetFlag(ToolOptions& options, std::string_view)
{
    // The member is a template argument, so each flag gets a function of its own with the
    // handlers' common signature, which can stand in the table directly.
    options.*Flag = true;
    return {};
}

std::string ApplySize(ToolOptions& options, std::string_view value)
{
    // The limits in the text are written out, not made from kMaxRenderSide, so a change of that
    // constant must be carried over to this text and to the help in the table.
    if (!ParseSize(value, options.width, options.height))
        return "--size takes N or WxH, whole pixels from 1 to 16384";
    return {};
}

std::string ApplyYaw(ToolOptions& options, std::string_view value)
{
    return ParseInt(value, options.yaw) ? std::string() : "--yaw takes whole degrees";
}

std::string ApplyPitch(ToolOptions& options, std::string_view value)
{
    return ParseInt(value, options.pitch) ? std::string() : "--pitch takes whole degrees";
}

std::string ApplyZoom(ToolOptions& options, std::string_view value)
{
    if (!ParseZoom(value, options.zoom) || options.zoom < 0.0f || options.zoom > 20.0f)
        return "--zoom takes a number from 0 to 20";
    return {};
}

std::string ApplyFormat(ToolOptions& options, std::string_view value)
{
    // Parsed into a local first, so options.format is set only by a valid word.
    ExportFormat format;
    if (!ParseFormat(value, format))
        return "--format takes obj, glb or gltf";
    options.format = format;
    return {};
}

std::string ApplyOutDir(ToolOptions& options, std::string_view value)
{
    // Whether outDir is set decides how export reads its files, so an empty folder name is refused
    // instead of switching that mode on.
    if (value.empty())
        return "--out-dir needs a folder";
    options.outDir = std::string(value);
    return {};
}

std::string ApplyJobs(ToolOptions& options, std::string_view value)
{
    // The digits test refuses "+4", which ParseInt alone would take. The minimum of 1 also keeps 0
    // free to mean that -j was not given, as CheckOptionsGiven reads it.
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos ||
        !ParseInt(value, options.jobs) || options.jobs < 1 || options.jobs > kMaxJobs)
        return "-j takes a whole number of workers from 1 to " + std::to_string(kMaxJobs);
    return {};
}

std::string ApplyNoShading(ToolOptions& options, std::string_view)
{
    options.shading = false;
    return {};
}

std::string ApplyBackground(ToolOptions& options, std::string_view value)
{
    if (value == "black")
        options.background = RenderBackground::Black;
    else if (value == "transparent")
        options.background = RenderBackground::Transparent;
    else
        return "--background takes black or transparent";
    return {};
}

std::string ApplyMaxMemory(ToolOptions& options, std::string_view value)
{
    // The 64M in the text stands for kMinMaxMemory and has to change with it.
    if (!ParseMemorySize(value, options.maxMemory))
        return "--max-memory takes a size of at least 64M, such as 512M or 1G";
    return {};
}

std::string ApplyTimeLimit(ToolOptions& options, std::string_view value)
{
    if (!ParseSeconds(value, options.timeLimit))
        return "--time-limit takes a number of seconds above 0";
    return {};
}

std::string ApplyVersion(ToolOptions& options, std::string_view)
{
    options.command = ToolCommand::Version;
    return {};
}

std::string ApplyHelp(ToolOptions& options, std::string_view)
{
    options.command = ToolCommand::Help;
    return {};
}

// Shared by the rows of the table as the error for an option given to the wrong command. kJobsOnly
// is also returned directly by CheckOptionsGiven.
constexpr const char* kRenderOnly = "--size, --yaw, --pitch, --zoom, --fit and --no-shading belong to render";
constexpr const char* kExportOnly = "--format and --out-dir belong to export";
constexpr const char* kJobsOnly = "-j belongs to info and export --out-dir";

} // namespace

const std::vector<ToolOptionRow>& ToolOptionTable()
{
    using V = ValueCompletion;
    // Built once and never changed, so the row pointers that the lookups return and ReadOptions
    // collects stay valid. The rows' order is their order in the help. A row that is not for every
    // command must have a misplaced text, because CheckOptionsGiven makes a std::string of it; a
    // null there is fine only for kForEvery.
    static const std::vector<ToolOptionRow> table = {
        { "--prefix", 0, "P", V::Path, nullptr, kForEvery, nullptr,
          "texture prefix, put verbatim before each texture name;\n"
          "default: ZQMViewer.cfg in the current folder, else\n"
          "ZQMViewer.cfg in the model's folder (relative to it),\n"
          "else the model's own folder",
          ApplyPrefix },
        { "--settings-beside-model", 0, nullptr, V::Nothing, nullptr, kForEvery, nullptr,
          "take the prefix from ZQMViewer.cfg in the model's folder,\n"
          "else use the model's own folder; never read the current\n"
          "folder's (as the thumbnailer does); not with --prefix",
          SetFlag<&ToolOptions::settingsBesideModel> },
        { "--size", 0, "W[xH]", V::Nothing, nullptr, kForRender, kRenderOnly,
          "picture size in pixels, 1 to 16384 (default 512x512)", ApplySize },
        { "--yaw", 0, "DEG", V::Nothing, nullptr, kForRender, kRenderOnly,
          "turn about the vertical axis, whole degrees (default 0)", ApplyYaw },
        { "--pitch", 0, "DEG", V::Nothing, nullptr, kForRender, kRenderOnly,
          "turn about the horizontal axis, whole degrees (default 0)", ApplyPitch },
        { "--zoom", 0, "Z", V::Nothing, nullptr, kForRender, kRenderOnly,
          "distance from the eye, 0 to 20 (default 4)", ApplyZoom },
        { "--fit", 0, nullptr, V::Nothing, nullptr, kForRender, kRenderOnly,
          "show the whole model, whatever its size", SetFlag<&ToolOptions::fit> },
        { "--format", 0, "F", V::Words, "obj glb gltf", kForExport, kExportOnly,
          "export as obj, glb or gltf, whatever OUT's name ends with\n"
          "(default: from OUT's name; obj with --out-dir)",
          ApplyFormat },
        { "--out-dir", 0, "DIR", V::Folder, nullptr, kForExport, kExportOnly,
          "export every MODEL into DIR, each named after its model\n"
          "(walls.zqm gives DIR/walls.obj); a bad file is reported\n"
          "and the others go on; one zqmmodel.mtl serves every OBJ",
          ApplyOutDir },
        { "--jobs", 'j', "N", V::Nothing, nullptr, kForInfo | kForExport, kJobsOnly,
          "models handled at once by info and export --out-dir\n"
          "(default: one per core, at most 8)",
          ApplyJobs },
        { "--json-array", 0, nullptr, V::Nothing, nullptr, kForInfo, "--json-array belongs to info",
          "info: print a JSON array even for one MODEL (without it\n"
          "one MODEL gives one object, several give an array)",
          SetFlag<&ToolOptions::jsonArray> },
        { "--no-shading", 0, nullptr, V::Nothing, nullptr, kForRender, kRenderOnly,
          "draw meshes without a texture flat white, as the viewer\n"
          "does (default: lit from the eye along their normals)",
          ApplyNoShading },
        { "--background", 0, "B", V::Words, "black transparent", kForRender, "--background belongs to render",
          "render: black, as the viewer shows it (default), or\n"
          "transparent: an RGBA PNG in which only the model is opaque",
          ApplyBackground },
        { "--max-memory", 0, "SIZE", V::Nothing, nullptr, kForEvery, nullptr,
          "most memory the run may take, such as 512M or 1G (at\n"
          "least 64M) besides the libraries' code; a model, a picture\n"
          "or a texture that needs more is refused",
          ApplyMaxMemory },
        { "--time-limit", 0, "SECONDS", V::Nothing, nullptr, kForEvery, nullptr,
          "end the run, with exit status 1, after this long", ApplyTimeLimit },
        { "--strict", 0, nullptr, V::Nothing, nullptr, kForEvery, nullptr,
          "fail on a damaged model (one that lacks bytes of what it\n"
          "claims) instead of only saying so",
          SetFlag<&ToolOptions::strict> },
        { "--version", 0, nullptr, V::Nothing, nullptr, kForEvery, nullptr, "print the version and exit",
          ApplyVersion, true },
        { "--help", 'h', nullptr, V::Nothing, nullptr, kForEvery, nullptr, "print this help and exit", ApplyHelp,
          true },
    };
    return table;
}

namespace {

// The name an option's messages use: its short form when it has one.
std::string DisplayName(const ToolOptionRow& row)
{
    return row.shortName ? std::string("-") + row.shortName : std::string(row.name);
}

// Needs the full name with its dashes; a shortened form such as "--pre" is not found.
const ToolOptionRow* FindLongOption(std::string_view name)
{
    for (const ToolOptionRow& row : ToolOptionTable()) {
        if (name == row.name)
            return &row;
    }
    return nullptr;
}

const ToolOptionRow* FindShortOption(char name)
{
    for (const ToolOptionRow& row : ToolOptionTable()) {
        // A shortName of 0 means that the option has no short form, so such rows are passed over.
        if (row.shortName && name == row.shortName)
            return &row;
    }
    return nullptr;
}

// The first --help or --version (or its short form) before any "--".
const ToolOptionRow* ImmediateOption(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            return nullptr;
        // Compares whole arguments, so "-h" and "--help" match but "--help=x" does not; that one
        // goes on to ReadOptions, which says that the option takes no value.
        const ToolOptionRow* row = arg.size() == 2 && arg[0] == '-' ? FindShortOption(arg[1]) : FindLongOption(arg);
        if (row && row->immediate)
            return row;
    }
    return nullptr;
}

unsigned CommandBit(ToolCommand command)
{
    switch (command) {
    case ToolCommand::Info:
        return kForInfo;
    case ToolCommand::Export:
        return kForExport;
    case ToolCommand::Render:
        return kForRender;
    case ToolCommand::Help:
    case ToolCommand::Version:
        break;
    }
    // Help and Version belong to no single command, so they get the full mask and no option counts
    // as misplaced for them.
    return kForEvery;
}

// The options' part of the help: each option's name and value, then its
// lines, which start in column 19.
std::string OptionsHelp()
{
    constexpr size_t kTextColumn = 18;
    std::string text;
    for (const ToolOptionRow& row : ToolOptionTable()) {
        std::string head = "  ";
        if (row.shortName) {
            head += std::string("-") + row.shortName;
            if (row.takesValue())
                head += std::string(" ") + row.value;
            head += ", ";
        }
        head += row.name;
        if (row.takesValue())
            head += std::string(" ") + row.value;
        // At least two spaces must separate the head from its text. "  -j N, --jobs N" has 16
        // characters and just fits, padded to 18; "  --time-limit SECONDS" has 22, so its text
        // starts on the next line, indented by 18.
        if (head.size() + 2 <= kTextColumn)
            head.resize(kTextColumn, ' ');
        else
            head += "\n" + std::string(kTextColumn, ' ');
        text += head;
        // Walks the help text line by line. The first line follows the head, which already reaches
        // the text column, so only later lines are indented. Each line gets a line feed, the last
        // one too, so the table's texts must not end with one.
        for (const char* line = row.help; *line;) {
            const char* end = std::strchr(line, '\n');
            if (!end)
                end = line + std::strlen(line);
            if (line != row.help)
                text += std::string(kTextColumn, ' ');
            text.append(line, end);
            text += '\n';
            // Steps over a line feed but stays on the closing null, which ends the loop.
            line = *end ? end + 1 : end;
        }
    }
    return text;
}

} // namespace

const char* UsageText()
{
    return "Usage:\n"
           "  zqmtool info MODEL... [-j N] [--prefix P]\n"
           "               [--json-array]\n"
           "  zqmtool export MODEL OUT.obj|OUT.glb|OUT.gltf [--format F] [--prefix P]\n"
           "  zqmtool export --out-dir DIR [--format F] [-j N] MODEL... [--prefix P]\n"
           "  zqmtool render MODEL OUT.png [--size W[xH]] [--yaw DEG] [--pitch DEG]\n"
           "                 [--zoom Z | --fit] [--no-shading] [--background B]\n"
           "                 [--prefix P]\n"
           "  zqmtool --help | --version\n"
           "Every command also takes [--max-memory SIZE] [--time-limit SECONDS] [--strict]\n"
           "and, in place of --prefix P, [--settings-beside-model].\n"
           "MODEL - reads the model from standard input; OUT - writes standard output\n"
           "(render, and export as glb).\n";
}

const char* HelpText()
{
    // Static, so the pointer handed out stays valid after the return; the text is put together on
    // the first call only.
    static const std::string text = std::string(UsageText()) +
        "\n"
        "Commands:\n"
        "  info    print the model's meshes, textures and bounds as one JSON object;\n"
        "          for several models (or with --json-array), one JSON array of them\n"
        "  export  write OUT.obj as the viewer's Save does, with zqmmodel.mtl beside it,\n"
        "          or glTF 2.0 with the textures as PNG: OUT.glb holds everything,\n"
        "          OUT.gltf names a .bin and the images beside it\n"
        "  render  draw one frame off screen as the viewer does and save it as PNG\n"
        "          (PNG whatever OUT's name ends with); pictures of up to 256x256\n"
        "          pixels, such as thumbnails, are compressed for a small file,\n"
        "          larger ones for speed\n"
        "\n"
        "Options:\n" +
        OptionsHelp() +
        "\n"
        "Exit status: 0 done (a missing texture is only reported), 1 the model cannot\n"
        "be opened or loaded, render has nothing to draw, an output cannot be written,\n"
        "or a limit was reached (for several models: for any of them), 2 usage error.\n";
    return text.c_str();
}

namespace {

// Reads every option into options, in the order given into given, and
// every other argument into positional. Returns the usage error, if any.
std::string ReadOptions(int argc, const char* const* argv, ToolOptions& options,
                        std::vector<std::string>& positional, std::vector<const ToolOptionRow*>& given)
{
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" is too short to be an option and counts as a file, which is how standard
        // input and output are named. After "--" even names that start with a dash are files.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const ToolOptionRow* row = nullptr;
        // An optional, to tell a missing value from an empty one: "--prefix=" gives an empty
        // value, while "--prefix" alone takes the next argument.
        std::optional<std::string_view> value;
        if (arg[1] != '-') {
            // -x, or -xVALUE for an option that takes one.
            row = FindShortOption(arg[1]);
            // "-j4" gives the value "4". An option without a value cannot have anything attached,
            // so "-hx" is reported as unknown as a whole.
            if (row && arg.size() > 2) {
                if (!row->takesValue())
                    row = nullptr;
                else
                    value = arg.substr(2);
            }
        } else {
            // Without an equals sign the position is npos and substr gives the whole argument.
            // Only the first one splits, so a value may hold more of them: "--prefix=a=b" gives
            // "a=b".
            const size_t equals = arg.find('=');
            row = FindLongOption(arg.substr(0, equals));
            if (equals != std::string_view::npos)
                value = arg.substr(equals + 1);
        }
        if (!row)
            return "unknown option " + QuotedName(std::string(arg));
        if (!row->takesValue() && value)
            return std::string(row->name) + " takes no value";   // only --name=value gets here
        if (row->takesValue() && !value) {
            if (i + 1 >= argc)
                return DisplayName(*row) + " needs a value";
            // Takes the next argument whatever it looks like, so "--yaw -30" works; moving i on
            // keeps it from being read again as an option or a file.
            value = argv[++i];
        }
        const std::string error = row->apply(options, value.value_or(std::string_view()));
        if (!error.empty())
            return error;
        // Recorded only after its value was accepted, and once for each time it is given. When an
        // option with a value is repeated, the last value stands, as each handler overwrites the
        // one before.
        given.push_back(row);
    }
    return {};
}

// The command and its files from the arguments that are no options.
std::string ReadCommandAndFiles(const std::vector<std::string>& positional, ToolOptions& options)
{
    // Reached when there are only options, such as "--strict" alone; a call with no arguments at
    // all is answered earlier, in ParseToolArguments.
    if (positional.empty())
        return "no command given";
    const std::string& command = positional[0];
    // How many files follow the command: exactly `files`, or with `several`
    // at least one.
    size_t files = 0;
    bool several = false;
    if (command == "info") {
        options.command = ToolCommand::Info;
        files = 1;
        several = true;
    } else if (command == "export") {
        options.command = ToolCommand::Export;
        // Relies on ReadOptions having finished: with --out-dir the names are all models, without
        // it they are one model and one output.
        files = options.outDir ? 1 : 2;
        several = options.outDir.has_value();
    } else if (command == "render") {
        options.command = ToolCommand::Render;
        files = 2;
    } else {
        return "unknown command " + QuotedName(command);
    }
    // Also makes the indexing below valid: files is at least 1, so positional[1] exists, and with
    // files at 2 so does positional[2].
    if (positional.size() - 1 < files)
        return command + (files == 1 ? " needs MODEL" : " needs MODEL and OUT");
    // Names the first argument too many: for "render a b c" files is 2 and positional[3] is "c".
    if (positional.size() - 1 > files && !several)
        return "unexpected argument " + QuotedName(positional[files + 1]);
    // With several, every name after the command is a model; otherwise only the first is, as the
    // second is the output. modelPath repeats the first model in both cases.
    options.modelPaths.assign(positional.begin() + 1, several ? positional.end() : positional.begin() + 2);
    options.modelPath = positional[1];
    if (files == 2)
        options.outputPath = positional[2];
    return {};
}

// Options that the command does not take, or that exclude each other.
std::string CheckOptionsGiven(const std::vector<const ToolOptionRow*>& given, const ToolOptions& options)
{
    // Goes through the options in the order they were given, so the first misplaced one on the
    // command line is the one reported.
    for (const ToolOptionRow* row : given) {
        if (!(row->commands & CommandBit(options.command)))
            return row->misplaced;
    }
    // The table lets -j through for export as a whole, since a row cannot tell the two forms of
    // export apart; the form with a single model is refused here.
    if (options.jobs != 0 && options.command == ToolCommand::Export && !options.outDir)
        return kJobsOnly;
    // The zoom's value cannot show whether it was given, as "--zoom 4" sets what is the default
    // anyway, so the row is looked for by its handler. ApplyZoom must therefore stay the handler
    // of --zoom alone.
    const bool zoomGiven = std::any_of(given.begin(), given.end(), [](const ToolOptionRow* row) {
        return row->apply == ApplyZoom;
    });
    if (options.fit && zoomGiven)
        return "--fit picks the distance itself; give --zoom or --fit, not both";
    // Tests whether a prefix was set, not what it holds, so "--prefix=" conflicts as well.
    if (options.prefix && options.settingsBesideModel)
        return "--prefix names the prefix itself; give --prefix or --settings-beside-model, not both";
    return {};
}

} // namespace

ParsedArguments ParseToolArguments(int argc, const char* const* argv)
{
    ParsedArguments parsed;
    // Comes before any check, so "render --size 0 --help" gives the help and not an error. The
    // result of apply is dropped because the handlers of both immediate options always succeed.
    if (const ToolOptionRow* immediate = ImmediateOption(argc, argv)) {
        immediate->apply(parsed.options, {});
        return parsed;
    }
    if (argc < 2) {
        parsed.error = "no command given";
        return parsed;
    }
    std::vector<std::string> positional;
    std::vector<const ToolOptionRow*> given;
    // Each later step runs only if the ones before it found no error, as it builds on what they
    // stored. After an error the options may be filled in part, so a caller must look at error
    // first.
    parsed.error = ReadOptions(argc, argv, parsed.options, positional, given);
    if (parsed.error.empty())
        parsed.error = ReadCommandAndFiles(positional, parsed.options);
    if (parsed.error.empty())
        parsed.error = CheckOptionsGiven(given, parsed.options);
    return parsed;
}
