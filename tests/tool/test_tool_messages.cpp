// How the tool's lines name files: quoted as the shell reads them back when
// a name holds control characters or bytes that are not UTF-8, so that one
// line of standard error is one message. The expected texts are what the
// system's file utilities print for the same names in their shell-escape
// quoting.

#include "QuotedName.h"
#include "ToolMessages.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct QuotingCase {
    std::string name;
    std::string quoted;
};

void PrintTo(const QuotingCase& c, std::ostream* out) { *out << c.quoted; }

class Quoting : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(Quoting, GivesTheShellsQuotedForm)
{
    EXPECT_EQ(QuotedName(GetParam().name), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Quoting,
    ::testing::Values(
        // Left as they are: printable UTF-8, spaces and quotes included.
        QuotingCase{ "plain.zqm", "plain.zqm" }, QuotingCase{ "with space's.zqm", "with space's.zqm" },
        QuotingCase{ "дом.zqm", "дом.zqm" }, QuotingCase{ "", "" },
        QuotingCase{ "e\nzqmtool: x\nf.zqm", "'e'$'\\n''zqmtool: x'$'\\n''f.zqm'" },
        QuotingCase{ "\nb", "''$'\\n''b'" }, QuotingCase{ "\n", "''$'\\n'" },
        QuotingCase{ "a\n\nb", "'a'$'\\n\\n''b'" }, QuotingCase{ "a\x7f", "'a'$'\\177'" },
        QuotingCase{ "a\xff" "b", "'a'$'\\377''b'" }, QuotingCase{ "it's\tx", "'it'\\''s'$'\\t''x'" },
        QuotingCase{ "a'\nb", "'a'\\'''$'\\n''b'" }, QuotingCase{ "\r\a\b\f\v\x1b", "''$'\\r\\a\\b\\f\\v\\033'" },
        // A C1 control character and the line separator, as their bytes.
        QuotingCase{ "\xc2\x80" "c", "''$'\\302\\200''c'" },
        QuotingCase{ "x\xe2\x80\xa8y", "'x'$'\\342\\200\\250''y'" },
        QuotingCase{ "\xc3\xa9\x01", "'\xc3\xa9'$'\\001'" },
        // Not UTF-8: cut short, too long a form, a surrogate, past U+10FFFF.
        QuotingCase{ "\xe2\x82", "''$'\\342\\202'" }, QuotingCase{ "\xc0\xaf", "''$'\\300\\257'" },
        QuotingCase{ "\xed\xa0\x80", "''$'\\355\\240\\200'" },
        QuotingCase{ "\xf4\x90\x80\x80", "''$'\\364\\220\\200\\200'" }));

// The viewer's texts keep their words; only the name they end with is quoted.
TEST(MessageLine, QuotesTheNameAfterTheViewersText)
{
    EXPECT_EQ(zqm::MessageLine("Файл сохранен"), "Файл сохранен");
    EXPECT_EQ(zqm::MessageLine("Не найдена текстура:./a.dds"), "Не найдена текстура:./a.dds");
    EXPECT_EQ(zqm::MessageLine("Не найдена текстура:./a\nb.dds"), "Не найдена текстура:'./a'$'\\n''b.dds'");
    EXPECT_EQ(zqm::MessageLine("Невозможно создать файл: x\ry.mtl"), "Невозможно создать файл: 'x'$'\\r''y.mtl'");
    EXPECT_EQ(zqm::MessageLine("no colon\nhere"), "'no colon'$'\\n''here'");
}

} // namespace
