/*
 * Calls the tab naming functions directly, without opening a window: patterns are expanded into
 * titles, a base name is picked from a session's configuration, clashing names get a number and
 * long titles are cut. A flag returned by the pattern expansion says whether the pattern asks for
 * an index, and the numbering takes such a flag to let equal names stand.
 */
#include "halyard/mainframe/tab_names.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>

#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "tests/halyard/session/tab_bed.h"
#include "tests/support/case_names.h"

namespace {

using Halyard::ExpandTitlePattern;
using Halyard::FirstFreeTabName;
using Halyard::TitleFields;

struct PatternCase {
    const char* name;
    const char* pattern;
    const char* expected;
    bool usesIndex;
};
// GoogleTest finds this by overload and prints the case's name in failures instead of its raw
// bytes.
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class TitlePatterns : public testing::TestWithParam<PatternCase> {};

TEST_P(TitlePatterns, ExpandEveryFieldAndDropWhatIsUnknown)
{
    const PatternCase& c = GetParam();
    TitleFields fields;
    // The four values all differ, so a field put in another's place changes the result.
    fields.session = "router";
    fields.host = "alpha";
    fields.port = 22;
    fields.user = "kim";
    bool usesIndex = false;
    EXPECT_EQ(ExpandTitlePattern(c.pattern, fields, &usesIndex), c.expected);
    EXPECT_EQ(usesIndex, c.usesIndex);
}

// Letters work in either case, an unknown pair disappears whole and a lone "%" at the end is
// dropped. "%i" gets no number here: it comes out as "%I" and sets the flag, so "%s #%i" gives
// "router #%I".
INSTANTIATE_TEST_SUITE_P(Cases, TitlePatterns,
                         testing::Values(PatternCase{"host_port", "%h:%p", "alpha:22", false},
                                         PatternCase{"upper_case", "%S@%H:%P %U", "router@alpha:22 kim", false},
                                         PatternCase{"percent", "100%%", "100%", false},
                                         PatternCase{"unknown_pair", "%q", "", false},
                                         PatternCase{"trailing_percent", "a%", "a", false},
                                         PatternCase{"index", "%s #%i", "router #%I", true},
                                         PatternCase{"plain", "lab box", "lab box", false}),
                         twtest::NameOfCase());

TEST(TabNames, NumberingRestartsFromTheBaseSoAFreedNumberComesBack)
{
    std::vector<std::string> taken;
    for (int i = 0; i < 3; ++i)
        taken.push_back(FirstFreeTabName("router", taken, false));
    EXPECT_EQ(taken, (std::vector<std::string>{"router", "router (1)", "router (2)"}));
    // Leaves "router" and "router (2)", so the lowest free number is 1, not 3.
    taken.erase(taken.begin() + 1);
    EXPECT_EQ(FirstFreeTabName("router", taken, false), "router (1)");
    // A pattern with "%I" lets equal names stand.
    EXPECT_EQ(FirstFreeTabName("router", taken, true), "router");
}

TEST(TabNames, BaseNamesOfDefaultPatternAndSftpSessions)
{
    VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Raw", "Default", 2222));
    bool usesIndex = false;
    // Until a session name is set below, the title is the host alone, without port 2222.
    EXPECT_EQ(Halyard::TabBaseName(config.Get(), "", false, &usesIndex), "127.0.0.1");
    config->SetSessionName("router");
    EXPECT_EQ(Halyard::TabBaseName(config.Get(), "", false, &usesIndex), "router");
    EXPECT_EQ(Halyard::TabBaseName(config.Get(), "", true, &usesIndex), "SFTP-router");
    // The prefix goes on once, also for a clone of an SFTP tab.
    EXPECT_EQ(Halyard::TabBaseName(config.Get(), "SFTP-router", true, &usesIndex), "SFTP-router");
    // With the flag on, the configured pattern wins over the session name "router" set above.
    config->GetTerminalConfig().m_useTitleBar.SetValue(true);
    config->GetTerminalConfig().m_titleBar.SetValue("%h:%p");
    EXPECT_EQ(Halyard::TabBaseName(config.Get(), "", false, &usesIndex), "127.0.0.1:2222");
    EXPECT_FALSE(usesIndex);
}

TEST(TabNames, ElidedTitlesKeepTheirWholeFirstLine)
{
    // Fonts and their metrics need the Qt application to exist, so this comes first.
    twtest::TabTestApp();
    QFont font("DejaVu Sans Mono", 10);
    QFontMetrics metrics(font);
    // Far wider than the titles below, so only a line end can shorten them.
    const int wide = 10000;
    struct Case {
        const char* title;
        const char* expected;
    };
    // Cut at the line end, never one character before it; a title that starts with a line end is empty.
    const Case cases[] = {{"abc\ndef", "abc"}, {"abc\r\ndef", "abc"}, {"\nabc", ""}, {"\r\nabc", ""}, {"", ""},
                          {"plain", "plain"}};
    for (const Case& c : cases)
        EXPECT_EQ(Halyard::ElideTitle(c.title, wide, metrics).toStdString(), c.expected) << c.title;
    QString longTitle = "a very long session title";
    // The limit is the exact width of the expected text, measured with the same metrics, so a text
    // that just fits must be accepted whichever font is really used.
    QString cut = Halyard::ElideTitle(longTitle, metrics.horizontalAdvance("a very..."), metrics);
    EXPECT_EQ(cut.toStdString(), "a very...");
    // Even a width too small for the dots yields them, not an empty title.
    EXPECT_EQ(Halyard::ElideTitle(longTitle, 1, metrics).toStdString(), "...");
}

}  // namespace
