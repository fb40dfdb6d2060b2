// The Tools menu's key tools: enabled exactly while the program installed
// their hooks, and a real click on a shown window opens the tool with the
// window as parent.
#include <gtest/gtest.h>

#include <QMenu>
#include <QtTest/QtTest>

#include <cstdlib>
#include <string>

#include "halyard/view/term_view_tab.h"
#include "mainframe/modal_answers.h"
#include "mainframe/window_bed.h"
#include "support/temp_dir.h"
#include "tests/options/screenshot_support.h"
#include "options/key_tools/key_tool_hooks.h"

namespace {

// The hooks as the test sets them, put back to none afterwards.
struct HooksFor {
    explicit HooksFor(const SSH2::KeyToolHooks& hooks) { SSH2::SetKeyToolHooks(hooks); }
    ~HooksFor() { SSH2::SetKeyToolHooks(SSH2::KeyToolHooks()); }
};

int StubWizard(SSH2::IKeyGenerationWizardSink*, QWidget*) { return 0; }
void StubConvert(QWidget*) {}
void StubAgent(QWidget*) {}

TEST(WindowKeyTools, EntriesFollowTheInstalledHooks)
{
    struct Case {
        const char* name;
        SSH2::KeyToolHooks hooks;
        bool create;
        bool convert;
        bool agent;
    } const cases[] = {
        {"none", {}, false, false, false},
        {"wizard_only", {&StubWizard, nullptr, nullptr}, true, false, false},
        {"convert_only", {nullptr, &StubConvert, nullptr}, false, true, false},
        {"agent_only", {nullptr, nullptr, &StubAgent}, false, false, true},
        {"all", {&StubWizard, &StubConvert, &StubAgent}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HooksFor hooks(c.hooks);
        WindowBed bed;
        EXPECT_EQ(bed.Action("actionToolsCreatePublicKey")->isEnabled(), c.create);
        EXPECT_EQ(bed.Action("actionToolsConvertPrivateKey")->isEnabled(), c.convert);
        EXPECT_EQ(bed.Action("actionToolsManageAgentKeys")->isEnabled(), c.agent);
        // A session keeps them; with the last one gone the window sets them again.
        ASSERT_TRUE(bed.Open("keytools"));
        EXPECT_EQ(bed.Action("actionToolsCreatePublicKey")->isEnabled(), c.create);
        bed.window->GetTabs()[0]->parentWidget()->close();
        ASSERT_TRUE(PumpUntil([&] { return bed.window->GetSessionCount() == 0; }, 5000));
        PumpFor(50);
        EXPECT_EQ(bed.Action("actionToolsCreatePublicKey")->isEnabled(), c.create);
        EXPECT_EQ(bed.Action("actionToolsConvertPrivateKey")->isEnabled(), c.convert);
        EXPECT_EQ(bed.Action("actionToolsManageAgentKeys")->isEnabled(), c.agent);
    }
}

// A hook taken away after the menu was built: the command does nothing.
TEST(WindowKeyTools, ASlotWithoutItsHookDoesNothing)
{
    HooksFor none{SSH2::KeyToolHooks()};
    WindowBed bed;
    bed.window->OnToolsCreatePublicKey();
    bed.window->OnToolsConvertPrivateKey();
    bed.window->OnToolsManageAgentKeys();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(SSH2::RunCreatePublicKeyTool(bed.window));
    EXPECT_FALSE(SSH2::RunConvertPrivateKeyTool(bed.window));
    EXPECT_FALSE(SSH2::RunManageAgentKeysTool(bed.window));
}

// Clicks the Tools menu open and the entry, as a user does; `seen` is
// filled by the modal answer while the tool runs.
void Choose(WindowBed& bed, const char* action)
{
    Halyard::MainMenuBar* bar = bed.window->GetMenuBar();
    QMenu* menu = bar->Menu("menuTools");
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(PumpUntil([&] { return menu->isVisible(); }, 2000));
    twtest::UntilShown(menu);
    twtest::SaveScreenshot(menu, "key_tools_menu");
    QAction* target = bed.Action(action);
    ASSERT_TRUE(target->isEnabled()) << action;
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(target).center());
    ASSERT_TRUE(PumpUntil([&] { return !menu->isVisible(); }, 60000)) << action << ": the Tools menu stayed open";
    twtest::UntilQueuedRan();
}

// On a real display: the program's own tools behind the entries.
TEST(WindowKeyToolsOnX, DISABLED_Clicks)
{
    twtest::TempDir home("keytoolshome");
    setenv("HOME", home.path().c_str(), 1);
    SSH2::InstallDefaultKeyToolHooks();
    HooksFor restore(SSH2::GetKeyToolHooks());
    WindowBed bed;
    bed.window->resize(900, 600);
    EXPECT_TRUE(PumpUntil([&] { return bed.window->size() == QSize(900, 600); }, 10000)) << "the window took its size";

    // What each tool showed first, taken while it runs, then cancelled.
    struct Shown {
        std::string objectName, className, parent;
    };
    auto choose = [&](const char* action, const char* shot) {
        Shown shown;
        twtest::ModalAnswers answers;
        answers.Then([&shown, shot](QWidget* modal) {
            shown = {modal->objectName().toStdString(), modal->metaObject()->className(),
                     modal->parentWidget() ? modal->parentWidget()->objectName().toStdString() : ""};
            twtest::UntilShown(modal);
            twtest::SaveScreenshot(modal, shot);
            QMetaObject::invokeMethod(modal, "reject");
        });
        Choose(bed, action);
        EXPECT_TRUE(PumpUntil([&] { return answers.Done(); }, 5000)) << action;
        EXPECT_TRUE(PumpUntil([&] { return !QApplication::activeModalWidget(); }, 5000)) << action;
        return shown;
    };
    const Shown wizard = choose("actionToolsCreatePublicKey", "key_tools_wizard");
    EXPECT_EQ(wizard.objectName, "KeyGenWizardClass");
    EXPECT_EQ(wizard.parent, "MainFrameClass");
    const Shown open = choose("actionToolsConvertPrivateKey", "key_tools_convert_open");
    EXPECT_EQ(open.className, "VFileDialog");
    EXPECT_EQ(open.parent, "MainFrameClass");
    const Shown agent = choose("actionToolsManageAgentKeys", "key_tools_agent_keys");
    EXPECT_EQ(agent.objectName, "ManageAgentKeysDialog");
    EXPECT_EQ(agent.parent, "MainFrameClass");
}

TEST(WindowKeyToolsOnX, ClicksOpenTheTools)
{
    twtest::RunScreenshotsUnderXvfb("WindowKeyToolsOnX.DISABLED_Clicks",
                                    {"key_tools_menu", "key_tools_wizard", "key_tools_convert_open", "key_tools_agent_keys"});
}

}  // namespace
