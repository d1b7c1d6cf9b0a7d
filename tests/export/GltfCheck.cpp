/*
 * Asks two outside command-line programs about written files and turns their answers into values a
 * test can compare. Both checks quote the paths, run the command through Capture and keep its text
 * beside the exit status. The assimp check then searches that text for counts and mesh lines.
 */
#include "GltfCheck.h"

#include <cstdio>
#include <sstream>
#include <sys/wait.h>

namespace zqmtest {

namespace {

// A single quote cannot stand inside single quotes, so each one closes, escapes and reopens them:
// it's becomes 'it'\''s'.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell command with a time limit and collects what it prints.
int Capture(const std::string& command, std::string& text)
{
    // After 120 seconds timeout ends the program, with a kill 5 seconds later if it lingers.
    std::FILE* pipe = popen(("timeout -k 5 120 " + command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        text.append(chunk, got);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Takes the first line holding the label: "Vertices: 8" gives 8. No such line gives -1; a label
// without a number after it makes stoi throw.
int NumberAfter(const std::string& text, const std::string& label)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find(label);
        if (at != std::string::npos)
            return std::stoi(line.substr(at + label.size()));
    }
    return -1;
}

} // namespace

ValidatorReport ValidateGltf(const std::vector<std::string>& paths)
{
    ValidatorReport report;
    std::string command = "node " + Quote(GLTF_VALIDATE_SCRIPT) + " " + Quote(GLTF_VALIDATOR_DIR);
    for (const std::string& path : paths)
        command += " " + Quote(path);
    report.status = Capture(command, report.text);
    if (report.status != 0 && report.status != 1)
        report.text += "\n(the validator did not run; scripts/install-deps.sh installs it)";
    return report;
}

AssimpCounts ReadWithAssimp(const std::string& path)
{
    AssimpCounts counts;
    counts.status = Capture("assimp info " + Quote(path), counts.text);
    counts.meshes = NumberAfter(counts.text, "Meshes:");
    counts.vertices = NumberAfter(counts.text, "Vertices:");
    counts.faces = NumberAfter(counts.text, "Faces:");
    // Mesh lines read (materials' lines look alike, but name no object) "    0 (ZQMObject0): [3 / 0 / 1 | triangle]".
    std::istringstream lines(counts.text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t open = line.find(" (");
        const size_t close = line.find("): [");
        // In the line above, open is 5 and close is 17, so the key is the 10 characters
        // "ZQMObject0" and the value starts at "[".
        if (open != std::string::npos && close != std::string::npos && close > open &&
            line.compare(open + 2, 9, "ZQMObject") == 0)
            counts.meshLines[line.substr(open + 2, close - open - 2)] = line.substr(close + 3);
    }
    return counts;
}

} // namespace zqmtest
