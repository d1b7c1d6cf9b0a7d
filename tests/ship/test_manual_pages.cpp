// The manual pages as built: man renders each without a warning, and
// zqmtool's page documents, in its OPTIONS, every option that `zqmtool
// --help` prints from the tool's table of options, and every command, so an
// option added to the table fails here until its page tells of it. Its
// DIAGNOSTICS name every family of the tool's own error lines, as the
// sources start them.

#include "ShipSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>

using namespace zqmtest;

namespace {

std::string PagePath(const std::string& program) { return ZQM_BINARY_DIR "/packaging/" + program + ".1.gz"; }

// The page as a reader sees it in a terminal of 80 columns.
std::string Render(const std::string& program)
{
    return RunCommand("LC_ALL=C.UTF-8 MANWIDTH=80 man -l " + Quote(PagePath(program)) + " 2>/dev/null").output;
}

// Whether text holds word with no letter, digit or dash right before or after it.
bool HasWord(const std::string& text, const std::string& word)
{
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
        const bool before = at > 0 && part(text[at - 1]);
        const bool after = at + word.size() < text.size() && part(text[at + word.size()]);
        if (!before && !after)
            return true;
    }
    return false;
}

// Every "-x" and "--name" that stands as a word in the text.
std::set<std::string> OptionsIn(const std::string& text)
{
    std::set<std::string> options;
    static const std::regex option(R"((^|[\s\[|,(])(--?[A-Za-z][A-Za-z0-9-]*))");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
        options.insert((*it)[2]);
    return options;
}

// One section of a rendered page, up to the next heading of its level.
std::string Section(const std::string& page, const std::string& name)
{
    const std::string heading = "\n" + name + "\n";
    const size_t start = page.find(heading);
    if (start == std::string::npos)
        return {};
    static const std::regex nextSection(R"(\n[A-Z][A-Z ]+\n)");
    std::smatch next;
    const std::string rest = page.substr(start + heading.size());
    return std::regex_search(rest, next, nextSection) ? rest.substr(0, next.position(0)) : rest;
}

// The text with every blank taken out, so that where man broke a line
// (also at a hyphen, "--max-" and "memory") does not matter.
std::string WithoutBlanks(std::string text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }),
               text.end());
    return text;
}

// The text that starts each of zqmtool's own error lines, where its source
// gives one: the string literal that opens a ReportError call, without the
// blanks and colon before what the code adds ("cannot write ").
std::set<std::string> ReportedTextsOfTheTool()
{
    std::set<std::string> texts;
    const std::string folder = ZQM_SOURCE_DIR "/tools";
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return texts;
    static const std::regex call(R"re(ReportError\((?:std::string\()?"([^"]*)")re");
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".cpp") != 0)
            continue;
        const std::string source = ReadFileText(folder + "/" + name);
        for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it) {
            std::string text = (*it)[1];
            while (!text.empty() && (text.back() == ' ' || text.back() == ':'))
                text.pop_back();
            if (!text.empty())
                texts.insert(text);
        }
    }
    closedir(dir);
    return texts;
}

class ManualPage : public testing::TestWithParam<const char*> {};

TEST_P(ManualPage, RendersWithoutWarnings)
{
    const std::string program = GetParam();
    if (!FileExists(PagePath(program)))
        GTEST_SKIP() << program << " is not built";
    const CommandResult warnings = RunCommand("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " +
                                              Quote(PagePath(program)) + " 2>&1 >/dev/null");
    EXPECT_EQ(warnings.status, 0);
    EXPECT_EQ(warnings.output, "");
    const std::string page = Render(program);
    EXPECT_NE(page.find(program + "(1)"), std::string::npos) << page;
    for (const char* section : { "NAME", "SYNOPSIS", "DESCRIPTION", "SEE ALSO" })
        EXPECT_NE(page.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    EXPECT_NE(page.find(program + " - "), std::string::npos) << "NAME names the program";
    const std::string date = ReleaseDate();
    ASSERT_EQ(date.size(), 10u) << date;
    EXPECT_NE(page.find(date), std::string::npos) << "dated by the release, not the build";
}

INSTANTIATE_TEST_SUITE_P(Programs, ManualPage, testing::Values("zqmtool", "ZQMViewer"));

TEST(ZqmtoolManualPage, DocumentsEveryOptionAndCommandOfTheHelp)
{
    if (!ZQM_HAS_TOOL)
        GTEST_SKIP() << "built without zqmtool";
    const CommandResult help = RunCommand(Quote(ZQM_TOOL_PATH) + " --help");
    ASSERT_EQ(help.status, 0);
    const std::set<std::string> options = OptionsIn(help.output);
    ASSERT_TRUE(options.count("--help") && options.count("--prefix")) << "the help text was not read:\n"
                                                                      << help.output;
    const std::string page = Render("zqmtool");
    // Each option has its entry in OPTIONS, not only a mention somewhere.
    const size_t start = page.find("\nOPTIONS\n");
    ASSERT_NE(start, std::string::npos) << page;
    static const std::regex nextSection(R"(\n[A-Z][A-Z ]+\n)");
    std::smatch next;
    const std::string rest = page.substr(start + std::string("\nOPTIONS\n").size());
    const std::string section = std::regex_search(rest, next, nextSection) ? rest.substr(0, next.position(0)) : rest;
    for (const std::string& name : options)
        EXPECT_TRUE(HasWord(section, name)) << name << " is in zqmtool --help but not in its manual page's OPTIONS";

    static const std::regex usage(R"(zqmtool ([a-z]+) )");
    int commands = 0;
    for (std::sregex_iterator it(help.output.begin(), help.output.end(), usage), end; it != end; ++it, ++commands)
        EXPECT_TRUE(HasWord(page, "zqmtool " + (*it)[1].str())) << (*it)[1] << " is not in the manual page";
    EXPECT_GE(commands, 3) << help.output;
}

TEST(ZqmtoolManualPage, DiagnosticsNameEveryErrorTheToolReports)
{
    if (!ZQM_HAS_TOOL)
        GTEST_SKIP() << "built without zqmtool";
    const std::set<std::string> texts = ReportedTextsOfTheTool();
    // The sources were read: the most common families are among them.
    ASSERT_TRUE(texts.count("cannot write") && texts.count("cannot load")) << "no ReportError texts found";
    const std::string diagnostics = WithoutBlanks(Section(Render("zqmtool"), "DIAGNOSTICS"));
    ASSERT_FALSE(diagnostics.empty());
    for (const std::string& text : texts)
        EXPECT_NE(diagnostics.find(WithoutBlanks(text)), std::string::npos)
            << "zqmtool reports \"" << text << "...\", which its manual page's DIAGNOSTICS do not name";
}

} // namespace
