#include "ToolOptions.h"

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
    return first != last && result.ec == std::errc() && result.ptr == last;
}

bool ParseInt(std::string_view text, int& value)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    return ParseWhole(text, value);
}

bool ParseSide(std::string_view text, int& side)
{
    // Digits only: no sign, no spaces.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    return ParseInt(text, side) && side >= 1 && side <= kMaxRenderSide;
}

// "N" gives N x N, "WxH" gives W x H.
bool ParseSize(std::string_view text, int& width, int& height)
{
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
    return ParseWhole(text, zoom) && std::isfinite(zoom);
}

// "N", "NK", "NM", "NG" or "NT" (binary units, any case, an optional "B"
// or "iB" after the letter), at least kMinMaxMemory.
bool ParseMemorySize(std::string_view text, uint64_t& bytes)
{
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
        const size_t which = units.find(unit[0]);
        const std::string_view rest = std::string_view(unit).substr(1);
        if (which == std::string_view::npos || !(rest.empty() || rest == "B" || rest == "IB"))
            return false;
        shift = 10 * static_cast<int>(which + 1);
    }
    if (count > (UINT64_MAX >> shift))
        return false;
    bytes = count << shift;
    return bytes >= kMinMaxMemory;
}

// Seconds, whole or not, more than 0 and at most a year.
bool ParseSeconds(std::string_view text, double& seconds)
{
    return ParseWhole(text, seconds) && std::isfinite(seconds) && seconds > 0 && seconds <= 366.0 * 24 * 3600;
}

bool WantsHelp(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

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

bool EndsWithNoCase(const std::string& text, std::string_view ending)
{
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
    return ExportFormat::Obj;
}

#define ZQM_USAGE_LINES                                                                 \
    "Usage:\n"                                                                           \
    "  zqmtool info MODEL... [-j N] [--prefix P]\n"                                      \
    "  zqmtool export MODEL OUT.obj|OUT.glb|OUT.gltf [--format F] [--prefix P]\n"        \
    "  zqmtool export --out-dir DIR [--format F] [-j N] MODEL... [--prefix P]\n"         \
    "  zqmtool render MODEL OUT.png [--size W[xH]] [--yaw DEG] [--pitch DEG]\n"          \
    "                 [--zoom Z | --fit] [--no-shading] [--prefix P]\n"                  \
    "  zqmtool --help\n"                                                                  \
    "Every command also takes [--max-memory SIZE] [--time-limit SECONDS] [--strict].\n"    \
    "MODEL - reads the model from standard input.\n"

const char* UsageText()
{
    return ZQM_USAGE_LINES;
}

// The usage lines again, joined at compile time, so the two never drift.
const char* HelpText()
{
    return ZQM_USAGE_LINES
           "\n"
           "Commands:\n"
           "  info    print the model's meshes, textures and bounds as one JSON object;\n"
           "          for several models, one JSON array of them\n"
           "  export  write OUT.obj as the viewer's Save does, with zqmmodel.mtl beside it,\n"
           "          or glTF 2.0 with the textures as PNG: OUT.glb holds everything,\n"
           "          OUT.gltf names a .bin and the images beside it\n"
           "  render  draw one frame off screen as the viewer does and save it as PNG\n"
           "          (PNG whatever OUT's name ends with); pictures of up to 256x256\n"
           "          pixels, such as thumbnails, are compressed for a small file,\n"
           "          larger ones for speed\n"
           "\n"
           "Options:\n"
           "  --prefix P      texture prefix, put verbatim before each texture name;\n"
           "                  default: ZQMViewer.cfg in the current folder, else\n"
           "                  ZQMViewer.cfg in the model's folder (relative to it),\n"
           "                  else the model's own folder\n"
           "  --size W[xH]    picture size in pixels, 1 to 16384 (default 512x512)\n"
           "  --yaw DEG       turn about the vertical axis, whole degrees (default 0)\n"
           "  --pitch DEG     turn about the horizontal axis, whole degrees (default 0)\n"
           "  --zoom Z        distance from the eye, 0 to 20 (default 4)\n"
           "  --fit           show the whole model, whatever its size\n"
           "  --format F      export as obj, glb or gltf, whatever OUT's name ends with\n"
           "                  (default: from OUT's name; obj with --out-dir)\n"
           "  --out-dir DIR   export every MODEL into DIR, each named after its model\n"
           "                  (walls.zqm gives DIR/walls.obj); a bad file is reported\n"
           "                  and the others go on; one zqmmodel.mtl serves every OBJ\n"
           "  -j N, --jobs N  models handled at once by info and export --out-dir\n"
           "                  (default: one per core)\n"
           "  --no-shading    draw meshes without a texture flat white, as the viewer\n"
           "                  does (default: lit from the eye along their normals)\n"
           "  --max-memory SIZE\n"
           "                  most memory the run may take, such as 512M or 1G (at\n"
           "                  least 64M) besides the libraries' code; a model, a picture\n"
           "                  or a texture that needs more is refused\n"
           "  --time-limit SECONDS\n"
           "                  end the run, with exit status 1, after this long\n"
           "  --strict        fail on a damaged model (one that lacks bytes of what it\n"
           "                  claims) instead of only saying so\n"
           "\n"
           "Exit status: 0 done (a missing texture is only reported), 1 the model cannot\n"
           "be opened or loaded, render has nothing to draw, an output cannot be written,\n"
           "or a limit was reached (for several models: for any of them), 2 usage error.\n";
}

ParsedArguments ParseToolArguments(int argc, const char* const* argv)
{
    ParsedArguments parsed;
    ToolOptions& options = parsed.options;
    if (WantsHelp(argc, argv))
        return parsed;   // command stays Help
    if (argc < 2) {
        parsed.error = "no command given";
        return parsed;
    }

    std::vector<std::string> positional;
    bool sawSize = false, sawYaw = false, sawPitch = false, sawZoom = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string_view name = arg;
        std::optional<std::string_view> value;
        const size_t equals = arg.find('=');
        if (arg.size() > 2 && arg.compare(0, 2, "-j") == 0) {
            name = "-j";   // -jN
            value = arg.substr(2);
        } else if (equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        if (name == "--jobs")
            name = "-j";
        if (name == "--fit" || name == "--no-shading" || name == "--strict") {
            if (value) {
                parsed.error = std::string(name) + " takes no value";
                return parsed;
            }
            if (name == "--fit")
                options.fit = true;
            else if (name == "--strict")
                options.strict = true;
            else
                options.shading = false;
            continue;
        }
        if (name != "--prefix" && name != "--size" && name != "--yaw" && name != "--pitch" &&
            name != "--zoom" && name != "--max-memory" && name != "--time-limit" && name != "--format" &&
            name != "--out-dir" && name != "-j") {
            parsed.error = "unknown option " + std::string(arg);
            return parsed;
        }
        if (!value) {
            if (i + 1 >= argc) {
                parsed.error = std::string(name) + " needs a value";
                return parsed;
            }
            value = argv[++i];
        }
        if (name == "--prefix") {
            options.prefix = std::string(*value);
        } else if (name == "--format") {
            ExportFormat format;
            if (!ParseFormat(*value, format)) {
                parsed.error = "--format takes obj, glb or gltf";
                return parsed;
            }
            options.format = format;
        } else if (name == "--out-dir") {
            if (value->empty()) {
                parsed.error = "--out-dir needs a folder";
                return parsed;
            }
            options.outDir = std::string(*value);
        } else if (name == "-j") {
            if (value->empty() || value->find_first_not_of("0123456789") != std::string_view::npos ||
                !ParseInt(*value, options.jobs) || options.jobs < 1 || options.jobs > kMaxJobs) {
                parsed.error = "-j takes a whole number of workers from 1 to " + std::to_string(kMaxJobs);
                return parsed;
            }
        } else if (name == "--max-memory") {
            if (!ParseMemorySize(*value, options.maxMemory)) {
                parsed.error = "--max-memory takes a size of at least 64M, such as 512M or 1G";
                return parsed;
            }
        } else if (name == "--time-limit") {
            if (!ParseSeconds(*value, options.timeLimit)) {
                parsed.error = "--time-limit takes a number of seconds above 0";
                return parsed;
            }
        } else if (name == "--size") {
            sawSize = true;
            if (!ParseSize(*value, options.width, options.height)) {
                parsed.error = "--size takes N or WxH, whole pixels from 1 to 16384";
                return parsed;
            }
        } else if (name == "--yaw" || name == "--pitch") {
            (name == "--yaw" ? sawYaw : sawPitch) = true;
            if (!ParseInt(*value, name == "--yaw" ? options.yaw : options.pitch)) {
                parsed.error = std::string(name) + " takes whole degrees";
                return parsed;
            }
        } else {
            sawZoom = true;
            if (!ParseZoom(*value, options.zoom) || options.zoom < 0.0f || options.zoom > 20.0f) {
                parsed.error = "--zoom takes a number from 0 to 20";
                return parsed;
            }
        }
    }

    if (positional.empty()) {
        parsed.error = "no command given";
        return parsed;
    }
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
        files = options.outDir ? 1 : 2;
        several = options.outDir.has_value();
    } else if (command == "render") {
        options.command = ToolCommand::Render;
        files = 2;
    } else {
        parsed.error = "unknown command " + command;
        return parsed;
    }
    if (positional.size() - 1 < files) {
        parsed.error = command + (files == 1 ? " needs MODEL" : " needs MODEL and OUT");
        return parsed;
    }
    if (positional.size() - 1 > files && !several) {
        parsed.error = "unexpected argument " + positional[files + 1];
        return parsed;
    }
    options.modelPaths.assign(positional.begin() + 1, several ? positional.end() : positional.begin() + 2);
    options.modelPath = positional[1];
    if (files == 2)
        options.outputPath = positional[2];

    if (options.command != ToolCommand::Export && (options.format || options.outDir)) {
        parsed.error = "--format and --out-dir belong to export";
        return parsed;
    }
    if (options.jobs != 0 && options.command != ToolCommand::Info && !options.outDir) {
        parsed.error = "-j belongs to info and export --out-dir";
        return parsed;
    }
    if (options.command != ToolCommand::Render &&
        (sawSize || sawYaw || sawPitch || sawZoom || options.fit || !options.shading)) {
        parsed.error = "--size, --yaw, --pitch, --zoom, --fit and --no-shading belong to render";
        return parsed;
    }
    if (options.fit && sawZoom) {
        parsed.error = "--fit picks the distance itself; give --zoom or --fit, not both";
        return parsed;
    }
    return parsed;
}
