// Thumbnails as the desktops make them, through the installed thumbnailer
// entry and MIME type: GNOME's thumbnail factory, which runs the thumbnailer
// in a bubblewrap sandbox where only the model is visible, so the picture
// shows the shaded shape; and tumbler over D-Bus, which runs it where the
// model's textures are found, so the picture shows them. Each desktop runs
// with a private home, cache and (for tumbler) session bus.

#include "ShipSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zqmtest;

namespace {

const std::string kShip = ZQM_SOURCE_DIR "/tests/ship";

// What a thumbnail shows: the pixels the model covers (every other pixel is
// to be fully transparent), how big a part of the picture they are, their
// mean colour, how much their brightness varies and how many tones it has.
struct Picture {
    int width = 0, height = 0;
    double covered = 0;                 // share of the picture that is opaque
    double partlyTransparent = 0;       // share that is neither opaque nor fully transparent
    double red = 0, green = 0, blue = 0;
    double brightnessSpread = 0;        // standard deviation, 0 to 255
    int tones = 0;                      // brightness levels that each cover a good part
};

// Brightness levels, 8 apart, that hold at least 3% of the covered pixels;
// a run of such levels next to each other is one tone, and counts when it
// holds at least 8% of them. Three faces of a box lit from the eye give
// three; a face seen straight on and a roof, two.
int CountTones(const std::vector<long>& levels, long count)
{
    int tones = 0;
    long run = 0;
    for (size_t level = 0; level <= levels.size(); ++level) {
        if (level < levels.size() && levels[level] * 100 >= count * 3) {
            run += levels[level];
            continue;
        }
        if (run * 100 >= count * 8)
            ++tones;
        run = 0;
    }
    return tones;
}

Picture Measure(const std::string& png)
{
    Picture picture;
    const CommandResult size = RunCommand("identify -format '%w %h' " + Quote(png) + " 2>&1");
    if (size.status != 0 || std::sscanf(size.output.c_str(), "%d %d", &picture.width, &picture.height) != 2)
        return picture;
    const std::string rgba = RunCommand("convert " + Quote(png) + " -depth 8 rgba:-").output;
    if (rgba.size() != static_cast<size_t>(picture.width) * picture.height * 4)
        return Picture{};
    long count = 0, partly = 0;
    double sum = 0, squares = 0;
    std::vector<long> levels(32, 0);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const double r = static_cast<unsigned char>(rgba[i]), g = static_cast<unsigned char>(rgba[i + 1]),
                     b = static_cast<unsigned char>(rgba[i + 2]);
        const int alpha = static_cast<unsigned char>(rgba[i + 3]);
        if (alpha != 255) {
            partly += alpha != 0;
            continue;
        }
        ++count;
        picture.red += r;
        picture.green += g;
        picture.blue += b;
        const double brightness = (r + g + b) / 3;
        sum += brightness;
        squares += brightness * brightness;
        ++levels[static_cast<size_t>(brightness) / 8];
    }
    picture.partlyTransparent = static_cast<double>(partly) / (rgba.size() / 4);
    if (count == 0)
        return picture;
    picture.covered = static_cast<double>(count) / (rgba.size() / 4);
    picture.red /= count;
    picture.green /= count;
    picture.blue /= count;
    const double mean = sum / count;
    picture.brightnessSpread = std::sqrt(std::max(0.0, squares / count - mean * mean));
    picture.tones = CountTones(levels, count);
    return picture;
}

std::ostream& operator<<(std::ostream& out, const Picture& p)
{
    return out << p.width << "x" << p.height << ", " << p.covered * 100 << "% covered, mean colour " << p.red
               << "," << p.green << "," << p.blue << ", brightness spread " << p.brightnessSpread << ", " << p.tones
               << " tones, " << p.partlyTransparent * 100 << "% partly transparent";
}

bool Available(const std::string& check) { return RunCommand(check + " >/dev/null 2>&1").status == 0; }

class Thumbnailers : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_prefix = new ScratchDir;
        s_install = InstallBuild(s_prefix->path());
        if (s_install.status == 0) {
            // What the package's trigger does after installing: build the
            // MIME database, so that the file's type is known.
            s_install = RunCommand("update-mime-database " + Quote(s_prefix->file("share/mime")) + " 2>&1");
        }
    }
    static void TearDownTestSuite()
    {
        delete s_prefix;
        s_prefix = nullptr;
    }

    void SetUp() override
    {
        if (!ZQM_HAS_TOOL)
            GTEST_SKIP() << "built without zqmtool";
        ASSERT_EQ(s_install.status, 0) << s_install.output;
        // The sample as a user keeps it: the model, its textures and the
        // settings file that names their folder, all in one folder.
        const std::string models = m_scratch.file("models");
        std::filesystem::create_directories(models);
        std::filesystem::copy(ZQM_SOURCE_DIR "/samples", models, std::filesystem::copy_options::recursive);
        std::filesystem::remove_all(models + "/generator");
        m_model = models + "/cottage.zqm";
        m_home = m_scratch.file("home");
        std::filesystem::create_directories(m_home + "/run");
        std::filesystem::permissions(m_home + "/run", std::filesystem::perms::owner_all);
        m_thumbnail = m_scratch.file("thumbnail.png");
    }

    // A clean environment with a private home and the installed prefix's
    // data folders in front of the system's.
    std::string Environment(const std::string& path) const
    {
        return "env -i HOME=" + Quote(m_home) + " XDG_CACHE_HOME=" + Quote(m_home + "/cache") +
               " XDG_CONFIG_HOME=" + Quote(m_home + "/config") + " XDG_DATA_HOME=" + Quote(m_home + "/data") +
               " XDG_RUNTIME_DIR=" + Quote(m_home + "/run") + " TMPDIR=" + Quote(m_scratch.path()) +
               " XDG_DATA_DIRS=" + Quote(s_prefix->file("share") + ":/usr/share") + " PATH=" + Quote(path) +
               " LC_ALL=C.UTF-8";
    }

    // Runs the command with its output in a log file, so that a daemon it
    // leaves behind cannot hold our pipe open, and returns its status and
    // the log.
    CommandResult RunLogged(const std::string& command) const
    {
        const std::string log = m_scratch.file("log.txt");
        CommandResult result = RunCommand(command + " >" + Quote(log) + " 2>&1");
        result.output = ReadFileText(log);
        return result;
    }

    // The thumbnail made: in the desktops' normal size, 128 pixels, with the
    // model taking a good part of it and nothing but the model opaque, so
    // the file manager's own background shows around it.
    Picture MeasureThumbnail() const
    {
        const Picture picture = Measure(m_thumbnail);
        EXPECT_EQ(picture.width, 128) << picture;
        EXPECT_EQ(picture.height, 128) << picture;
        EXPECT_GT(picture.covered, 0.15) << picture;
        EXPECT_LT(picture.covered, 0.9) << "no transparent background: " << picture;
        EXPECT_EQ(picture.partlyTransparent, 0) << picture;
        const CommandResult corner =
            RunCommand("convert " + Quote(m_thumbnail) + " -depth 8 -format '%[fx:int(255*p{0,0}.a)]' info: 2>&1");
        EXPECT_EQ(corner.output, "0") << "the corner is not transparent";
        return picture;
    }

    static ScratchDir* s_prefix;
    static CommandResult s_install;
    ScratchDir m_scratch;
    std::string m_model, m_home, m_thumbnail;
};

ScratchDir* Thumbnailers::s_prefix = nullptr;
CommandResult Thumbnailers::s_install;

TEST_F(Thumbnailers, GnomeFactoryDrawsTheShadedShapeInItsSandbox)
{
    if (!Available("/usr/bin/python3 -c 'import gi; gi.require_version(\"GnomeDesktop\", \"3.0\")'"))
        GTEST_SKIP() << "needs python3-gi and gir1.2-gnomedesktop-3.0";
    if (!Available("command -v bwrap"))
        GTEST_SKIP() << "needs bubblewrap, the factory's sandbox";
    // The sandbox shows the thumbnailer only /usr, so in a mount namespace of
    // its own the test shows the installed prefix at /usr/local, where the
    // entry's TryExec and Exec find zqmtool on PATH. Root may make that
    // namespace directly; anyone else through a user namespace.
    const std::string unshare = geteuid() == 0 ? "unshare --mount --propagation private"
                                               : "unshare --user --map-root-user --mount --propagation private";
    if (!Available(unshare + " mount --bind " + Quote(s_prefix->path()) + " /usr/local"))
        GTEST_SKIP() << "cannot make a mount namespace here (" << unshare << ")";
    const std::string inside = "mount --bind " + Quote(s_prefix->path()) + " /usr/local && exec " +
                               Environment("/usr/local/bin:/usr/bin:/bin") + " " + kShip + "/gnome_thumbnail.py " +
                               Quote(m_model) + " " + Quote(m_thumbnail);
    const CommandResult run = RunLogged("timeout -k 5 90 " + unshare + " sh -c " + Quote(inside));
    ASSERT_EQ(run.status, 0) << run.output;

    const Picture picture = MeasureThumbnail();
    SCOPED_TRACE(testing::Message() << picture);
    // Grey, not the textures' red: the sandbox hid them...
    EXPECT_LT(std::abs(picture.red - picture.green), 10) << "textures were found: was the thumbnailer sandboxed?";
    EXPECT_LT(std::abs(picture.green - picture.blue), 10) << "textures were found: was the thumbnailer sandboxed?";
    // ...and shaded: surfaces turned away from the eye are darker, where a
    // flat white silhouette would be one brightness.
    EXPECT_GT(picture.brightnessSpread, 12) << "a flat silhouette, not a shaded shape";
    // Seen from three quarters above, two walls and the roof face the light
    // at three angles: three tones, where a front view shows one wall and
    // the roof.
    EXPECT_GE(picture.tones, 3) << "not a three-quarter view";
}

TEST_F(Thumbnailers, TumblerDrawsTheTexturedModelOverDBus)
{
    if (!FileExists("/usr/share/dbus-1/services/org.xfce.Tumbler.Thumbnailer1.service") ||
        !Available("command -v dbus-run-session") || !Available("/usr/bin/python3 -c 'from gi.repository import Gio'"))
        GTEST_SKIP() << "needs tumbler, dbus-daemon and python3-gi";
    // A private session bus, on which D-Bus starts tumblerd for the request;
    // tumblerd finds the thumbnailer entry and zqmtool through the prefix.
    const CommandResult run = RunLogged("timeout -k 5 90 " + Environment(s_prefix->file("bin") + ":/usr/bin:/bin") +
                                        " dbus-run-session -- " + kShip + "/tumbler_thumbnail.py " +
                                        Quote(m_model) + " " + Quote(m_thumbnail) + " 60");
    ASSERT_EQ(run.status, 0) << run.output;

    const Picture picture = MeasureThumbnail();
    SCOPED_TRACE(testing::Message() << picture);
    // Brick and tile red, not the white or grey of meshes without texture.
    EXPECT_GT(picture.red, picture.green * 1.4) << "the textures were not found";
    EXPECT_GT(picture.red, picture.blue * 1.4) << "the textures were not found";
}

// The installed entry's command, run as a file manager runs it but from a
// folder whose own settings file names a folder without textures: the
// thumbnail still takes its prefix from the settings file beside the model,
// so it shows the textures, wherever the thumbnailer happens to run.
TEST_F(Thumbnailers, EntryIgnoresTheSettingsFileOfTheFolderItRunsIn)
{
    const std::string entry = ReadFileText(s_prefix->file("share/thumbnailers/zqmviewer.thumbnailer"));
    std::string exec = KeyFileValue(entry, "Thumbnailer Entry", "Exec");
    const std::pair<std::string, std::string> codes[] = { { "%s", "128" }, { "%i", Quote(m_model) },
                                                          { "%o", Quote(m_thumbnail) } };
    for (const auto& code : codes) {
        const size_t at = exec.find(code.first);
        ASSERT_NE(at, std::string::npos) << code.first << " in " << exec;
        exec.replace(at, code.first.size(), code.second);
    }
    const std::string work = m_scratch.file("work");
    std::filesystem::create_directories(work);
    WriteFileText(work + "/ZQMViewer.cfg", "nowhere/");
    const CommandResult run = RunLogged("cd " + Quote(work) + " && timeout -k 5 60 " +
                                        Environment(s_prefix->file("bin") + ":/usr/bin:/bin") + " " + exec);
    ASSERT_EQ(run.status, 0) << exec << "\n" << run.output;

    const Picture picture = MeasureThumbnail();
    SCOPED_TRACE(testing::Message() << picture);
    EXPECT_GT(picture.red, picture.green * 1.4) << "the working folder's settings file was read";
    EXPECT_GT(picture.red, picture.blue * 1.4) << "the working folder's settings file was read";
}

} // namespace
