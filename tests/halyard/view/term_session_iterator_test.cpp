/*
 * Checks the order in which a TermSessionIterator hands out the sessions of a widget's tabs, and
 * where RunIdleTurn starts and ends a pass over the same tabs. Each visited session is turned into
 * a letter, so an order reads as a string such as "cab". The first test takes a new iterator for
 * each block, because Find and Next move one cursor. The second passes a callback whose result
 * decides whether the pass goes on.
 */
#include "halyard/view/term_session_iterator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "halyard/view/term_view_tab.h"
#include "view_bed.h"

namespace {

using Halyard::TermSession;
using Halyard::TermSessionIterator;

// Three tabs A, B and C of unconnected sessions.
struct Tabs : public Halyard::ICentralWidget {
    Tabs()
    {
        twtest::TabTestApp();
        for (int i = 0; i < 3; ++i) {
            VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", "tab"));
            tabs.emplace_back(new Halyard::TermViewTab(new Halyard::TermView(config.Get(), &frame, 24, 80)));
        }
    }
    QList<Halyard::ITermViewTab*> GetTabs() override
    {
        QList<Halyard::ITermViewTab*> list;
        for (auto& tab : tabs)
            list.append(tab.get());
        return list;
    }
    TermSession* Session(int i) { return tabs[size_t(i)]->GetView()->GetSession(); }
    // Finds the tab by pointer identity: index 1 gives 'a' + 1 = 'b'. A foreign session gives "?"
    // and null "none", so a wrong visit shows in the compared string.
    std::string Name(TermSession* session)
    {
        for (int i = 0; i < 3; ++i)
            if (Session(i) == session)
                return std::string(1, char('a' + i));
        return session ? "?" : "none";
    }
    // Declared before the tabs and so destroyed after them: each view was given this frame's
    // address.
    Halyard::MainFrame frame;
    std::vector<std::unique_ptr<Halyard::TermViewTab>> tabs;
};

// The call limit is what ends a wrapping walk; without wrap, Next returns false first.
std::string Walk(Tabs& tabs, TermSessionIterator& it, int calls)
{
    std::string seen;
    TermSession* session = nullptr;
    for (int i = 0; i < calls && it.Next(&session); ++i)
        seen += tabs.Name(session);
    return seen;
}

TEST(TermSessionIterator, WalksWrapsAndFindsAsTheIdleTurnNeeds)
{
    Tabs tabs;
    {
        TermSessionIterator it(&tabs);
        EXPECT_EQ(Walk(tabs, it, 10), "abc") << "without wrap the walk ends";
    }
    {
        TermSessionIterator it(&tabs);
        it.SetWrap(true);
        EXPECT_EQ(Walk(tabs, it, 7), "abcabca");
    }
    {
        TermSessionIterator it(&tabs);
        it.SetWrap(true);
        EXPECT_EQ(it.Find(tabs.Session(2)), tabs.Session(2));
        EXPECT_EQ(Walk(tabs, it, 2), "ab") << "after the last tab, the first";
        EXPECT_EQ(it.Find(nullptr), tabs.Session(2)) << "no target: the last tab's session";
        EXPECT_EQ(Walk(tabs, it, 1), "a") << "and the cursor before the first";
    }
    // Without a widget, wrap must not turn into an endless search: Next returns false at once.
    TermSessionIterator none(nullptr);
    TermSession* session = nullptr;
    none.SetWrap(true);
    EXPECT_FALSE(none.Next(&session));
    EXPECT_EQ(none.Find(tabs.Session(0)), nullptr);
}

TEST(TermSessionIterator, TheIdleTurnBeginsAfterTheLastTurnAndEndsWithIt)
{
    Tabs tabs;
    TermSession* last = tabs.Session(1);
    std::string order;
    auto idle = [&](TermSession* s) {
        order += tabs.Name(s);
        return false;
    };
    EXPECT_FALSE(Halyard::RunIdleTurn(&tabs, &last, idle));
    // Tab b had the last turn, so the pass begins at c, wraps to a and ends with b itself.
    EXPECT_EQ(order, "cab");
    // A session with data ends the pass and has the last turn.
    order.clear();
    last = tabs.Session(1);
    EXPECT_TRUE(Halyard::RunIdleTurn(&tabs, &last, [&](TermSession* s) {
        order += tabs.Name(s);
        return s == tabs.Session(0);
    }));
    EXPECT_EQ(order, "ca");
    EXPECT_EQ(last, tabs.Session(0));
    // No last turn: from the first tab to the last.
    order.clear();
    last = nullptr;
    EXPECT_FALSE(Halyard::RunIdleTurn(&tabs, &last, idle));
    EXPECT_EQ(order, "abc");
}

}  // namespace
