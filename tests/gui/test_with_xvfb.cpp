// scripts/with-xvfb.sh, which every GUI test runs under: the command gets a
// display with a window manager and its own exit status, and when the X
// server or the window manager does not come up or dies, the script stops
// and says which. Broken servers and managers are stand-ins put first on
// PATH; each run has a time limit.

#include "TestSupport.h"
#include "test_app_process.h"

#include <sys/stat.h>

namespace {

using namespace zqmtest;

const std::string kScript = ZQM_SOURCE_DIR "/scripts/with-xvfb.sh";

struct ScriptRun {
    int status = -1;
    std::string output;
};

// Runs the script on the command, with the stand-ins of folder first on
// PATH when folder is given.
ScriptRun RunScript(const std::string& command, const std::string& folder = "",
                    const std::string& environment = "")
{
    ScriptRun run;
    const std::string path = folder.empty() ? std::string() : "PATH='" + folder + "':\"$PATH\" ";
    int status = 0;
    run.output = Shell(environment + " " + path + "timeout 90 '" + kScript + "' " + command + " 2>&1", &status);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void WriteStandIn(const ScratchDir& folder, const std::string& name, const std::string& body)
{
    const std::string file = folder.file(name);
    WriteFileText(file, "#!/bin/sh\n" + body + "\n");
    ASSERT_EQ(chmod(file.c_str(), 0755), 0);
}

TEST(WithXvfb, GivesTheCommandADisplayWithAWindowManagerAndItsExitStatus)
{
    const ScriptRun shown = RunScript("sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK; echo display=$DISPLAY'");
    EXPECT_EQ(shown.status, 0) << shown.output;
    EXPECT_NE(shown.output.find("window id #"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("display=:"), std::string::npos) << shown.output;

    const ScriptRun failed = RunScript("sh -c 'exit 3'");
    EXPECT_EQ(failed.status, 3) << failed.output;
}

TEST(WithXvfb, SaysWhichDidNotComeUpOrDied)
{
    const struct {
        const char* name;
        const char* standIn;      // file name of the stand-in
        const char* body;         // its script
        const char* command;
        const char* environment;
        const char* message;
    } cases[] = {
        { "server refuses its options", nullptr, nullptr, "true", "ZQM_XVFB_ARGS=-nosuchoption",
          "the X server (Xvfb) exited while starting" },
        { "manager cannot start", "openbox", "echo 'no screen for me' >&2; exit 1", "true", "",
          "the window manager (openbox) on :" },
        { "server dies under the command", "Xvfb", "exec timeout 3 /usr/bin/Xvfb \"$@\"", "sleep 6", "",
          "the X server (Xvfb) on :" },
        { "manager dies under the command", "openbox", "exec timeout 3 /usr/bin/openbox \"$@\"", "sleep 6", "",
          "the window manager (openbox) on :" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir folder;
        if (c.standIn)
            WriteStandIn(folder, c.standIn, c.body);
        const ScriptRun run = RunScript(c.command, c.standIn ? folder.path() : "", c.environment);
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        const bool diedUnder = std::string(c.command) != "true";
        EXPECT_EQ(run.output.find("died while the command ran") != std::string::npos, diedUnder) << run.output;
    }
}

// The manager's own last words come with the message.
TEST(WithXvfb, ShowsTheLastMessagesOfWhatFailed)
{
    ScratchDir folder;
    WriteStandIn(folder, "openbox", "echo 'openbox: no screen for me' >&2; exit 1");
    const ScriptRun run = RunScript("true", folder.path());
    EXPECT_NE(run.output.find("exited while starting"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("openbox: no screen for me"), std::string::npos) << run.output;
}

} // namespace
