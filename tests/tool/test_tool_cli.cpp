// zqmtool's command line: usage errors, help, and the failures that name a
// file, each by exit status and by what it says.

#include "TestSupport.h"
#include "ToolOptions.h"
#include "ToolProcess.h"
#include "ZqmBuilder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <regex>
#include <set>

using namespace zqmtest;

namespace {

// Runs the built zqmtool with chosen arguments and checks its exit status, the text on both output
// streams and the files it leaves: 2 stands for a usage error, 1 for a file that cannot be read or
// written, 0 for success. Usage errors come from a table that pairs arguments with a fragment of
// the expected reason, matched as a substring. The completion tests have a real bash or fish run a
// generated script and compare the offered words as a set. Expected option names are taken from
// ToolOptionTable, which is also held against the help text. Tests that need files make their own
// ScratchDir, so they need no particular order.
struct UsageCase {
    std::vector<std::string> args;
    const char* says;   // part of the one-line reason
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case as the command line
// that was run; without it the report would show the raw bytes of the struct. Arguments are joined
// unquoted, so one with a space or a line break looks like several.
void PrintTo(const UsageCase& usage, std::ostream* out)
{
    *out << "zqmtool";
    for (const std::string& arg : usage.args)
        *out << ' ' << arg;
}

// The fixture holds no state; it only ties the parameter type to the suite.
class UsageError : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageError, ExitsWithTwoAndShortUsageOnStandardError)
{
    const ToolResult run = RunTool(GetParam().args);
    // Status 2 sets wrong arguments apart from status 1, which the tool gives when a file fails.
    EXPECT_EQ(run.status, 2);
    // The usage goes to standard error alone, so a program that reads the tool's output never
    // takes it for a result.
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Usage:\n  zqmtool info MODEL"), std::string::npos) << run.err;
    // Short: the usage lines, not the whole help.
    EXPECT_EQ(run.err.find("Exit status"), std::string::npos);
}

// No case creates a.zqm, so status 2 also shows that arguments are judged before a model is
// opened. Several cases sit just outside a range: 0 and 1025 for 1 to 1024 workers, 63M below the
// 64M minimum, 20.5 above a zoom of 20. 99999999999T is about 1.1e23 bytes, more than 64 bits can
// hold, and must be refused rather than wrap to a small size. Values such as -64 must be reported
// as bad values of their option, not as unknown options.
INSTANTIATE_TEST_SUITE_P(
    BadArguments, UsageError,
    ::testing::Values(
        UsageCase{ {}, "no command given" },
        UsageCase{ { "convert", "a.zqm" }, "unknown command convert" },
        UsageCase{ { "info" }, "info needs MODEL" },
        UsageCase{ { "export", "a.zqm" }, "export needs MODEL and OUT" },
        UsageCase{ { "render", "a.zqm" }, "render needs MODEL and OUT" },
        UsageCase{ { "export", "a.zqm", "o.obj", "b.zqm" }, "unexpected argument b.zqm" },
        UsageCase{ { "export", "--out-dir" }, "--out-dir needs a value" },
        UsageCase{ { "export", "--out-dir=", "a.zqm" }, "--out-dir needs a folder" },
        UsageCase{ { "export", "--out-dir", "d" }, "export needs MODEL" },
        UsageCase{ { "export", "a.zqm", "o.glb", "--format", "fbx" }, "--format takes obj, glb or gltf" },
        UsageCase{ { "export", "a.zqm", "o.obj", "-j", "4" }, "-j belongs to info and export --out-dir" },
        UsageCase{ { "render", "a.zqm", "o.png", "--format", "glb" }, "--format and --out-dir belong to export" },
        UsageCase{ { "info", "a.zqm", "--out-dir", "d" }, "--format and --out-dir belong to export" },
        UsageCase{ { "info", "a.zqm", "-j", "0" }, "-j takes a whole number of workers from 1 to 1024" },
        UsageCase{ { "info", "a.zqm", "-j1025" }, "-j takes a whole number" },
        UsageCase{ { "info", "a.zqm", "--jobs=two" }, "-j takes a whole number" },
        UsageCase{ { "info", "a.zqm", "-j", "+3" }, "-j takes a whole number" },
        UsageCase{ { "info", "a.zqm", "--colour" }, "unknown option --colour" },
        UsageCase{ { "info", "a.zqm", "--prefix" }, "--prefix needs a value" },
        UsageCase{ { "render", "a.zqm", "o.png", "--size", "0" }, "--size takes" },
        UsageCase{ { "render", "a.zqm", "o.png", "--size", "16385" }, "--size takes" },
        UsageCase{ { "render", "a.zqm", "o.png", "--size", "64x" }, "--size takes" },
        UsageCase{ { "render", "a.zqm", "o.png", "--size", "-64" }, "--size takes" },
        UsageCase{ { "render", "a.zqm", "o.png", "--size", "64x64x2" }, "--size takes" },
        UsageCase{ { "render", "a.zqm", "o.png", "--yaw", "12.5" }, "--yaw takes whole degrees" },
        UsageCase{ { "render", "a.zqm", "o.png", "--pitch", "up" }, "--pitch takes whole degrees" },
        UsageCase{ { "render", "a.zqm", "o.png", "--zoom", "20.5" }, "--zoom takes a number from 0 to 20" },
        UsageCase{ { "render", "a.zqm", "o.png", "--zoom", "-1" }, "--zoom takes a number from 0 to 20" },
        UsageCase{ { "render", "a.zqm", "o.png", "--zoom", "nan" }, "--zoom takes a number from 0 to 20" },
        UsageCase{ { "render", "a.zqm", "o.png", "--zoom", "3", "--fit" }, "--zoom or --fit, not both" },
        UsageCase{ { "render", "a.zqm", "o.png", "--fit=yes" }, "--fit takes no value" },
        UsageCase{ { "info", "a.zqm", "--fit" }, "belong to render" },
        UsageCase{ { "export", "a.zqm", "o.obj", "--size", "64" }, "belong to render" },
        UsageCase{ { "info", "a.zqm", "--no-shading" }, "belong to render" },
        UsageCase{ { "render", "a.zqm", "o.png", "--no-shading=1" }, "--no-shading takes no value" },
        UsageCase{ { "info", "a.zqm", "--max-memory", "63M" }, "--max-memory takes a size of at least 64M" },
        UsageCase{ { "info", "a.zqm", "--max-memory", "1X" }, "--max-memory takes a size" },
        UsageCase{ { "info", "a.zqm", "--max-memory", "-1G" }, "--max-memory takes a size" },
        UsageCase{ { "info", "a.zqm", "--max-memory", "99999999999T" }, "--max-memory takes a size" },
        UsageCase{ { "info", "a.zqm", "--max-memory", "G" }, "--max-memory takes a size" },
        UsageCase{ { "info", "a.zqm", "--time-limit", "0" }, "--time-limit takes a number of seconds above 0" },
        UsageCase{ { "info", "a.zqm", "--time-limit", "-5" }, "--time-limit takes" },
        UsageCase{ { "info", "a.zqm", "--time-limit", "inf" }, "--time-limit takes" },
        UsageCase{ { "info", "a.zqm", "--time-limit", "10s" }, "--time-limit takes" },
        // Standard input can be read once, and has no name to name an output by.
        UsageCase{ { "info", "-", "-" }, "standard input (-) can be read only once: give - as MODEL at most once" },
        UsageCase{ { "info", "a.zqm", "-", "b.zqm", "-" }, "standard input (-) can be read only once" },
        UsageCase{ { "export", "--out-dir", "d", "a.zqm", "-" },
                   "export --out-dir names each output after its model, and standard input (-) has no name" },
        // Standard output takes one file.
        UsageCase{ { "export", "a.zqm", "-", "--format", "obj" },
                   "OUT - (standard output) takes one file, and an OBJ file comes with zqmmodel.mtl beside it" },
        UsageCase{ { "export", "a.zqm", "-", "--format=gltf" },
                   "OUT - (standard output) takes one file, and a .gltf comes with its .bin and images" },
        // An extension that names no format.
        UsageCase{ { "export", "a.zqm", "x.stl" },
                   "zqmtool: cannot tell the format of x.stl from its name: name it .obj, .glb or .gltf, or give "
                   "--format obj, glb or gltf\n" },
        UsageCase{ { "export", "a.zqm", "out/x.Tar.GZ" }, "cannot tell the format of out/x.Tar.GZ from its name" },
        // Arguments that name files are quoted when they hold control characters.
        UsageCase{ { "export", "a.zqm", "o.obj", "b\nzqmtool: 1 converted" },
                   "zqmtool: unexpected argument 'b'$'\\n''zqmtool: 1 converted'\n" },
        UsageCase{ { "info\r", "a.zqm" }, "zqmtool: unknown command 'info'$'\\r'\n" },
        UsageCase{ { "render", "a.zqm", "o.png", "--background", "white" }, "--background takes black or transparent" },
        UsageCase{ { "render", "a.zqm", "o.png", "--background" }, "--background needs a value" },
        UsageCase{ { "info", "a.zqm", "--background", "transparent" }, "--background belongs to render" },
        UsageCase{ { "render", "a.zqm", "o.png", "--json-array" }, "--json-array belongs to info" },
        UsageCase{ { "info", "a.zqm", "--json-array=yes" }, "--json-array takes no value" },
        UsageCase{ { "info", "a.zqm", "--prefix", "p/", "--settings-beside-model" },
                   "give --prefix or --settings-beside-model, not both" },
        UsageCase{ { "info", "a.zqm", "--version=2" }, "--version takes no value" },
        UsageCase{ { "info", "a.zqm", "-x" }, "unknown option -x" },
        UsageCase{ { "info", "a.zqm", "-hj" }, "unknown option -hj" }));

// The sizes are tried on real runs: the limit has to be accepted and still leave enough memory to
// describe the model.
TEST(Options, MemorySizesTakeBinaryUnitsInAnyCase)
{
#ifdef ZQM_ADDRESS_SANITIZER
    // GTEST_SKIP returns from the test, so nothing below it runs in a sanitizer build.
    GTEST_SKIP() << "the address sanitizer's reserved memory counts against --max-memory";
#endif
    ScratchDir dir;
    const std::string model = WriteSquare(dir);
    // All seven spellings mean the same 1073741824 bytes: 1024M is 1024 * 1024 * 1024, and
    // 1048576k is 1048576 * 1024. A decimal reading of "gb" would still pass here, since only
    // acceptance and a successful run are checked.
    for (const char* size : { "1G", "1g", "1GiB", "1024M", "1048576k", "1073741824", "1gb" }) {
        const ToolResult run = RunTool({ "info", model, "--max-memory", size, "--time-limit", "60" });
        EXPECT_EQ(run.status, 0) << size << ": " << run.err;
        EXPECT_NE(run.out.find("\"meshCount\": 1"), std::string::npos) << size;
    }
}

TEST(Help, PrintsTheWholeUsageOnStandardOutput)
{
    // "render --help" lacks MODEL and OUT, yet must succeed: a request for help comes before the
    // check for missing arguments.
    for (const std::vector<std::string>& args :
         { std::vector<std::string>{ "--help" }, { "render", "--help" }, { "-h" } }) {
        const ToolResult run = RunTool(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.err.empty()) << run.err;
        // rfind with position 0 can match only at the very start, so the result 0 means that the
        // output begins with this text.
        EXPECT_EQ(run.out.rfind("Usage:\n  zqmtool info MODEL... [-j N] [--prefix P]\n", 0), 0u) << run.out;
        for (const char* option : { "--fit", "--no-shading", "--max-memory SIZE", "--time-limit SECONDS",
                                    "compressed for a small file", "MODEL - reads the model from standard input",
                                    "--format F", "--out-dir DIR", "-j N, --jobs N", "--json-array",
                                    "--background B", "--settings-beside-model", "--version", "-h, --help" })
            EXPECT_NE(run.out.find(option), std::string::npos) << option;
        // The same words must be absent from the short usage that UsageError checks; together the
        // two tests keep the two texts apart.
        EXPECT_NE(run.out.find("Exit status"), std::string::npos);
    }
}

// The version of the release, as the changelog's newest entry names it.
std::string ChangelogVersion()
{
    const std::string changelog = ReadFileText(ZQM_SOURCE_DIR "/packaging/changelog");
    // Takes the text between the first "(" and the first ")". In "tool (1.2)" they stand at 5 and
    // 9, so substr(6, 3) gives "1.2".
    const size_t open = changelog.find('('), close = changelog.find(')');
    // A missing "(" makes open npos, which is never below close; a missing ")" makes close npos,
    // which needs the second test. Both give an empty string, which the caller asserts against.
    return open < close && close != std::string::npos ? changelog.substr(open + 1, close - open - 1) : "";
}

// The version is printed even after an unknown option such as --bogus, which would otherwise be a
// usage error.
TEST(Version, IsPrintedAloneWhereverItStands)
{
    const std::string version = ChangelogVersion();
    ASSERT_FALSE(version.empty());
    // The release number is kept in two places; this check fails when only one of them was raised.
    EXPECT_EQ(version, ZQM_PROJECT_VERSION) << "the changelog and CMakeLists.txt disagree";
    for (const std::vector<std::string>& args :
         { std::vector<std::string>{ "--version" }, { "render", "--version" }, { "info", "--bogus", "--version" } }) {
        const ToolResult run = RunTool(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.err.empty()) << run.err;
        EXPECT_EQ(run.out, "zqmtool " + version + "\n");
    }
    // After "--" it is a file name like any other.
    const ToolResult file = RunTool({ "info", "--", "--version" });
    // Status 1, not 2: the arguments are valid and it is the opening of the file that fails.
    EXPECT_EQ(file.status, 1);
    EXPECT_NE(file.err.find("cannot open --version"), std::string::npos) << file.err;
}

// Every option of the table is in the help, and the help names no other.
TEST(Help, ListsEveryOptionOfTheTableAndNoOther)
{
    std::set<std::string> table;
    // A row adds its long name and, when it has one, its short name with a dash in front, so both
    // spellings must appear in the help.
    for (const ToolOptionRow& row : ToolOptionTable()) {
        table.insert(row.name);
        if (row.shortName)
            table.insert(std::string("-") + row.shortName);
    }
    const std::string help = HelpText();
    std::set<std::string> named;
    // The first group demands the start of the text, white space or one of [ | , ( before the
    // dash, so the "-dir" inside "--out-dir" is not taken for an option. A letter must follow the
    // dashes, which leaves out a lone "-" and negative numbers. The second group is the option
    // itself.
    static const std::regex option(R"((^|[\s\[|,(])(--?[A-Za-z][A-Za-z0-9-]*))");
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it)
        named.insert((*it)[2]);
    // Comparing whole sets catches both directions: an option missing from the help and a name in
    // the help that the table lacks.
    EXPECT_EQ(named, table);
}

TEST(Options, TakeBothSpellingsAndStandAnywhere)
{
    ScratchDir dir;
    const std::string model = WriteSquare(dir);
    // Mixes "--size=24x16" with "--yaw -30", puts an option before the command and others between
    // and after the files. The -30 must be taken as the value of --yaw although it starts with a
    // dash.
    const ToolResult run = RunTool({ "--size=24x16", "render", "--yaw", "-30", model, "--zoom=5",
                                     dir.file("o.png"), "--prefix", dir.path() + "/" });
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture picture = ReadPicture(dir.file("o.png"));
    // Width and height differ, so a swap of the two would show.
    EXPECT_EQ(picture.width, 24);
    EXPECT_EQ(picture.height, 16);
}

TEST(Options, DoubleDashEndsThemSoAFileMayStartWithADash)
{
    ScratchDir dir;
    WriteSquare(dir, "-odd.zqm");
    // The tool runs inside the folder so that the argument is the bare "-odd.zqm"; with a path in
    // front it would not start with a dash and would prove nothing.
    const ToolResult run = RunTool({ "info", "--", "-odd.zqm" }, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"meshCount\": 1"), std::string::npos) << run.out;
}

// The parameter is the command to run, so the three commands must report a missing model in the
// same words.
class MissingModel : public ::testing::TestWithParam<const char*> {};

TEST_P(MissingModel, ExitsWithOneNamingTheFile)
{
    ScratchDir dir;
    const std::string missing = dir.file("missing.zqm");
    std::vector<std::string> args = { GetParam(), missing };
    // info takes any number of models, so a second name would be read as another model; export and
    // render need it as OUT. The bare name "out" has no extension, and export is expected to get
    // past it to the missing model.
    if (std::string(GetParam()) != "info")
        args.push_back(dir.file("out"));
    const ToolResult run = RunTool(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("zqmtool: cannot open " + missing + ": No such file or directory"),
              std::string::npos)
        << run.err;
    // A failed run must not leave an output behind. For info this holds trivially, as it was given
    // no such name.
    EXPECT_FALSE(FileExists(dir.file("out")));
}

// The prefix makes the suite's full name EveryCommand/MissingModel, so the plain TEST below, in
// suite MissingModel, does not clash with this fixture.
INSTANTIATE_TEST_SUITE_P(EveryCommand, MissingModel, ::testing::Values("info", "export", "render"));

TEST(MissingModel, AFolderIsNoModelFile)
{
    // On Linux a folder can be opened for reading and only the read fails, so this is a different
    // case from a name that does not exist.
    ScratchDir dir;
    const ToolResult run = RunTool({ "info", dir.path() });
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot open " + dir.path() + ": Is a directory"), std::string::npos) << run.err;
}

TEST(UnwritableOutput, ExportIntoAMissingFolderNamesTheObjFile)
{
    ScratchDir dir;
    const std::string model = WriteSquare(dir);
    const std::string out = dir.file("no/such/folder/model.obj");
    const ToolResult run = RunTool({ "export", model, out });
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("zqmtool: cannot write " + out), std::string::npos) << run.err;
    // The material library belongs beside the OBJ file; with that folder missing, none may turn up
    // in the scratch folder either.
    EXPECT_FALSE(FileExists(dir.file("zqmmodel.mtl")));
}

TEST(UnwritableOutput, ExportOntoAFolderShowsTheWritersMessageAndNamesTheFile)
{
    ScratchDir dir;
    const std::string model = WriteSquare(dir);
    const std::string out = dir.file("taken.obj");
    // A folder under the output's name makes opening it for writing fail even for root, which
    // removing permissions would not do.
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    const ToolResult run = RunTool({ "export", model, out });
    EXPECT_EQ(run.status, 1);
    // The writer's own message, "Cannot create the file.", has to come through along with the
    // tool's line that names the path and the system's reason.
    EXPECT_NE(run.err.find("Невозможно создать файл.\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("zqmtool: cannot write " + out + ": Is a directory\n"), std::string::npos)
        << run.err;
    // "Файл сохранен" means "File saved"; it must not be printed when the export failed.
    EXPECT_EQ(run.err.find("Файл сохранен"), std::string::npos) << run.err;
}

TEST(UnwritableOutput, ExportWhoseMaterialLibraryCannotBeMadeNamesTheLibrary)
{
    ScratchDir dir;
    const std::string model = WriteSquare(dir);
    // Only the library's name is blocked while the OBJ path stays writable, so the export fails at
    // its second file and has to name that one.
    ASSERT_EQ(mkdir(dir.file("zqmmodel.mtl").c_str(), 0755), 0);
    const ToolResult run = RunTool({ "export", model, dir.file("model.obj") });
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("zqmtool: cannot write " + dir.file("zqmmodel.mtl")), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("Файл сохранен"), std::string::npos) << run.err;
}

TEST(UnwritableOutput, RenderIntoAMissingFolderNamesThePicture)
{
    ScratchDir dir;
    const std::string model = WriteSquare(dir);
    const std::string out = dir.file("no/such/folder/picture.png");
    const ToolResult run = RunTool({ "render", model, out, "--size", "8" });
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("zqmtool: cannot write " + out + ": "), std::string::npos) << run.err;
}

// On Linux every write to /dev/full fails with "no space left". With buffered output the error may
// show only when the buffer is flushed, so the tool has to check that too before it reports
// success.
TEST(UnwritableOutput, InfoIntoAFullStandardOutputFails)
{
    ScratchDir dir;
    const std::string model = WriteSquare(dir);
    // The shell hands the tool /dev/full as its standard output.
    const std::string command = std::string("'") + ZQMTOOL_PATH + "' info '" + model + "' >/dev/full 2>/dev/null";
    // std::system returns a wait status, not the exit code, so it has to be taken apart with the
    // macros below.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// The one format that is one file goes from standard input to standard
// output, with the bytes of the same export to a file.
TEST(StandardStreams, ModelFromTheInputAndGlbToTheOutput)
{
    ScratchDir dir;
    const std::string model = WriteSquare(dir);
    // The export to a file comes first and serves as the reference for the bytes that the piped
    // run must give.
    const ToolResult toFile = RunTool({ "export", model, dir.file("m.glb") });
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    ToolRun how;
    how.input = ReadFileText(model);
    how.outputThroughPipe = true;
    how.cwd = dir.path();   // where the texture is looked for, as beside the model
    const ToolResult run = RunTool({ "export", "-", "-" }, how);
    ASSERT_EQ(run.status, 0) << run.err;
    // Compared inside EXPECT_TRUE so that a failure does not print two binary files.
    EXPECT_TRUE(run.out == ReadFileText(dir.file("m.glb")));
    // A model from standard input has no folder of its own, so its texture is looked for as
    // ./none.dds. The notices stay on standard error, which keeps standard output pure GLB.
    EXPECT_EQ(run.err, "Не найдена текстура:./none.dds\nzqmtool: ./none.dds: no such file\nФайл сохранен\n");
}

TEST(MissingTexture, IsReportedButIsNoFailure)
{
    ScratchDir dir;
    const std::string model = WriteSquare(dir);
    const ToolResult run = RunTool({ "render", model, dir.file("o.png"), "--size", "8" });
    // A missing texture is only reported ("Texture not found:"): the status stays 0 and the
    // picture is still written, as the last check shows.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "Не найдена текстура:" + dir.path() + "/none.dds\nzqmtool: " + dir.path() +
                           "/none.dds: no such file\n");
    EXPECT_EQ(ReadPicture(dir.file("o.png")).width, 8);
}

// The bash completion as bash runs it: the script loaded into a bash without
// start-up files, in folder cwd, with COMP_WORDS set as bash sets them for
// words (the last one being completed); what the function offers, sorted.
std::set<std::string> Complete(const std::vector<std::string>& words, const std::string& cwd)
{
    // The script and its output live in a folder apart from cwd; in cwd they would be offered as
    // file names and spoil the expected sets.
    ScratchDir scratch;
    // Quotes for the shell, where nothing can be escaped inside single quotes: a quote closes the
    // string, adds \' and opens it again, so it's becomes 'it'\''s'. Spaces, * and [ then reach
    // bash unchanged.
    const auto quote = [](const std::string& text) {
        std::string quoted = "'";
        for (char c : text)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    };
    std::string script = "source " + quote(ZQMTOOL_BASH_COMPLETION) + "\nCOMP_WORDS=(";
    for (const std::string& word : words)
        script += " " + quote(word);
    // COMP_CWORD counts from 0, so { "zqmtool", "info", "" } gives 2, the empty word at the
    // cursor. words must hold at least one entry, or size() - 1 would wrap around. An empty
    // COMPREPLY prints nothing and gives an empty set.
    script += " )\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
              "\n_zqmtool || exit 3\nfor word in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$word\"; done\n";
    WriteFileText(scratch.file("run.sh"), script);
    const std::string command = "cd " + quote(cwd) + " && timeout 20 bash --norc --noprofile " +
                                quote(scratch.file("run.sh")) + " >" + quote(scratch.file("out")) + " 2>/dev/null";
    const int status = std::system(command.c_str());
    // An EXPECT and not an ASSERT, because the fatal macros return without a value and cannot be
    // used in a function that returns one. A run ended by timeout has a nonzero status and lands
    // here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "bash failed on the completion";
    // The set ignores the order of the offers and folds repeated ones into one.
    std::set<std::string> offered;
    const std::string out = ReadFileText(scratch.file("out"));
    // One entry a line; a last line without a line break is kept as well. An empty offered word
    // would appear as "", so it is not mistaken for no offer.
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find('\n', at);
        offered.insert(out.substr(at, end - at));
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return offered;
}

using Words = std::set<std::string>;

// The long names of the options that a command takes, from the table.
Words OptionsOf(unsigned command)
{
    // command may combine several bits: a row counts when it shares at least one of them, so
    // kForInfo | kForExport gives the union of both commands' options.
    Words names;
    for (const ToolOptionRow& row : ToolOptionTable()) {
        if (row.commands & command)
            names.insert(row.name);
    }
    return names;
}

TEST(Completion, OffersTheCommandsAndTheOptionsEachTakesByTheTable)
{
    ScratchDir dir;
    // The empty last word stands for a cursor after a space, where a new word begins.
    EXPECT_EQ(Complete({ "zqmtool", "" }, dir.path()), (Words{ "export", "info", "render" }));
    EXPECT_EQ(Complete({ "zqmtool", "re" }, dir.path()), (Words{ "render" }));
    // Before the command any option may stand.
    EXPECT_EQ(Complete({ "zqmtool", "-" }, dir.path()), OptionsOf(kForInfo | kForExport | kForRender));
    // Here "--" is the word being completed, so it is a prefix that matches the long options; it
    // ends the options only when another word follows it.
    EXPECT_EQ(Complete({ "zqmtool", "info", "--" }, dir.path()), OptionsOf(kForInfo));
    EXPECT_EQ(Complete({ "zqmtool", "export", "a.zqm", "--" }, dir.path()), OptionsOf(kForExport));
    EXPECT_EQ(Complete({ "zqmtool", "--size", "64", "render", "--" }, dir.path()), OptionsOf(kForRender));
    // The expected sets come from the table itself, so this pins two known facts about it; a table
    // that gave every option to every command would otherwise agree with itself.
    EXPECT_TRUE(OptionsOf(kForRender).count("--background") && !OptionsOf(kForRender).count("--json-array"));
    EXPECT_EQ(Complete({ "zqmtool", "info", "--js" }, dir.path()), (Words{ "--json-array" }));
    // After "--" every word is a file.
    EXPECT_EQ(Complete({ "zqmtool", "info", "--", "--" }, dir.path()), Words{});
}

TEST(Completion, OffersTheValuesAnOptionTakes)
{
    ScratchDir dir;
    // One folder and one plain file tell the two kinds of value apart: --out-dir offers folders
    // alone, --prefix offers both.
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
    WriteFileText(dir.file("old.txt"), "");
    const Words formats = { "gltf", "glb", "obj" };
    EXPECT_EQ(Complete({ "zqmtool", "export", "a.zqm", "o", "--format", "" }, dir.path()), formats);
    // bash cuts "--format=gl" into three words at the "=".
    EXPECT_EQ(Complete({ "zqmtool", "export", "--format", "=", "gl" }, dir.path()), (Words{ "glb", "gltf" }));
    EXPECT_EQ(Complete({ "zqmtool", "export", "--format", "=" }, dir.path()), formats);
    // When the word arrives uncut, the offer replaces all of it, so it has to repeat "--format=".
    EXPECT_EQ(Complete({ "zqmtool", "export", "--format=gl" }, dir.path()), (Words{ "--format=glb", "--format=gltf" }));
    EXPECT_EQ(Complete({ "zqmtool", "render", "--background", "" }, dir.path()), (Words{ "black", "transparent" }));
    EXPECT_EQ(Complete({ "zqmtool", "export", "--out-dir", "" }, dir.path()), (Words{ "out" }));
    EXPECT_EQ(Complete({ "zqmtool", "info", "--prefix", "" }, dir.path()), (Words{ "old.txt", "out" }));
    // Numbers and sizes have nothing to offer, not even file names.
    EXPECT_EQ(Complete({ "zqmtool", "render", "--size", "" }, dir.path()), Words{});
    EXPECT_EQ(Complete({ "zqmtool", "info", "-j", "" }, dir.path()), Words{});
}

TEST(Completion, OffersZqmFilesForModelAndAnyFileForOut)
{
    ScratchDir dir;
    // "[n]otes.txt", taken as a pattern, would be "notes.txt".
    for (const char* name : { "a.zqm", "B.ZQM", "two words.zqm", "odd*.zqm", "notes.txt", "[n]otes.txt" })
        WriteFileText(dir.file(name), "");
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    // Folders are offered beside the models, since a model may lie inside one, and .ZQM counts in
    // capitals too.
    const Words models = { "B.ZQM", "a.zqm", "odd*.zqm", "sub", "two words.zqm" };
    EXPECT_EQ(Complete({ "zqmtool", "info", "" }, dir.path()), models);
    EXPECT_EQ(Complete({ "zqmtool", "info", "a.zqm", "" }, dir.path()), models);
    EXPECT_EQ(Complete({ "zqmtool", "render", "" }, dir.path()), models);
    // "-j4" is one word and "64" is the value of --size, so neither may be counted as MODEL. That
    // makes a.zqm the model and the empty word OUT, where files of any kind are offered.
    EXPECT_EQ(Complete({ "zqmtool", "render", "-j4", "--size", "64", "a.zqm", "" }, dir.path()),
              (Words{ "B.ZQM", "[n]otes.txt", "a.zqm", "notes.txt", "odd*.zqm", "sub", "two words.zqm" }));
    // MODEL and OUT are both given, so nothing more fits.
    EXPECT_EQ(Complete({ "zqmtool", "render", "a.zqm", "o.png", "" }, dir.path()), Words{});
    // With --out-dir there is no OUT, so each further argument is another model.
    EXPECT_EQ(Complete({ "zqmtool", "export", "--out-dir", "sub", "a.zqm", "" }, dir.path()), models);
    EXPECT_EQ(Complete({ "zqmtool", "export", "--format", "=", "obj", "a.zqm", "n" }, dir.path()),
              (Words{ "notes.txt" }));
    // "[" has to be matched as a plain character, not as the start of a pattern.
    EXPECT_EQ(Complete({ "zqmtool", "export", "a.zqm", "[" }, dir.path()), (Words{ "[n]otes.txt" }));
    EXPECT_EQ(Complete({ "zqmtool", "info", "t" }, dir.path()), (Words{ "two words.zqm" }));
}

// The fish completion as fish runs it: loaded into a fish without start-up
// files, in folder cwd, asked what it offers after line; the words offered,
// without their descriptions.
std::set<std::string> CompleteInFish(const std::string& line, const std::string& cwd)
{
    ScratchDir scratch;
    // Follows fish's rules, not those of sh: inside single quotes a backslash escapes a quote or a
    // backslash, so it's becomes 'it\'s'. It serves the text of run.fish; the command below is
    // read by sh.
    const auto quote = [](const std::string& text) {
        std::string quoted = "'";
        for (char c : text) {
            if (c == '\'' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        return quoted + "'";
    };
    WriteFileText(scratch.file("run.fish"),
                  "source " + quote(ZQMTOOL_FISH_COMPLETION) + "\ncomplete -C " + quote(line) + "\n");
    // The paths stand between plain single quotes, so cwd must not contain one.
    const std::string command = "cd '" + cwd + "' && timeout 20 fish --no-config '" + scratch.file("run.fish") +
                                "' >'" + scratch.file("out") + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "fish failed on the completion";
    std::set<std::string> offered;
    const std::string out = ReadFileText(scratch.file("out"));
    for (size_t at = 0; at < out.size();) {
        // Without the min, a last line lacking its line break would give npos, and npos + 1 wraps
        // to 0 and would start the loop over for ever. With it, at becomes out.size() + 1 and the
        // loop ends.
        const size_t end = std::min(out.find('\n', at), out.size());
        const std::string entry = out.substr(at, end - at);
        // fish prints a word, a tab and its description; without a tab, find gives npos and substr
        // keeps the whole entry.
        offered.insert(entry.substr(0, entry.find('\t')));
        at = end + 1;
    }
    return offered;
}

TEST(FishCompletion, OffersWhatTheBashCompletionOffers)
{
    // fish may not be installed, and the test is then skipped rather than failed.
    if (std::system("command -v fish >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs fish";
    ScratchDir dir;
    for (const char* name : { "a.zqm", "B.ZQM", "two words.zqm", "notes.txt" })
        WriteFileText(dir.file(name), "");
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    EXPECT_EQ(CompleteInFish("zqmtool ", dir.path()), (Words{ "export", "info", "render" }));
    EXPECT_EQ(CompleteInFish("zqmtool --", dir.path()), OptionsOf(kForInfo | kForExport | kForRender));
    EXPECT_EQ(CompleteInFish("zqmtool info --", dir.path()), OptionsOf(kForInfo));
    EXPECT_EQ(CompleteInFish("zqmtool export a.zqm --", dir.path()), OptionsOf(kForExport));
    EXPECT_EQ(CompleteInFish("zqmtool render --", dir.path()), OptionsOf(kForRender));
    EXPECT_EQ(CompleteInFish("zqmtool export a.zqm o.glb --format ", dir.path()), (Words{ "gltf", "glb", "obj" }));
    // fish completes the whole word, so the offers carry "--background=" in front of the value.
    EXPECT_EQ(CompleteInFish("zqmtool render --background=", dir.path()),
              (Words{ "--background=black", "--background=transparent" }));
    // fish offers a folder with a slash at its end, where the bash test expects plain "sub".
    EXPECT_EQ(CompleteInFish("zqmtool export --out-dir ", dir.path()), (Words{ "sub/" }));
    EXPECT_EQ(CompleteInFish("zqmtool info ", dir.path()), (Words{ "B.ZQM", "a.zqm", "sub/", "two words.zqm" }));
    // Asks only that a file which is no model is among the offers for OUT, not for the exact list.
    EXPECT_TRUE(CompleteInFish("zqmtool render a.zqm ", dir.path()).count("notes.txt"));
    EXPECT_EQ(CompleteInFish("zqmtool render --size ", dir.path()), Words{});
}

} // namespace
