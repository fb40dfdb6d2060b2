// Tools > Change Configuration Passphrase in the terminal client: the
// question, and the answer kept in the stored global options for the next
// start.
#include <gtest/gtest.h>

#include <QMessageBox>

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/sibling_programs.h"
#include "config/profile_store.h"
#include "tests/halyard/mainframe/window_bed.h"
#include "tests/widgets/widget_test_support.h"

namespace {

bool StoredChangeFlag()
{
    VProfileStore store(nullptr);
    GlobalConfig stored(store.GetRootKey(), kProductTerminalClient);
    return stored.GetFlag("Change Config Passphrase");
}

TEST(ToolsChangeConfigPassphrase, TheAnswerIsSavedForTheNextStart)
{
    struct Case {
        const char* name;
        QMessageBox::StandardButton press;
        bool flag;
    } cases[] = {
        {"yes_asks_at_the_next_start", QMessageBox::Yes, true},
        {"no_takes_the_question_back", QMessageBox::No, false},
    };
    WindowBed bed;
    SetFileClientInstalled(false);
    QAction* item = bed.Action("actionToolsChangeConfigPassphrase");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text().toStdString(), "Change Configuration Pa&ssphrase...");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetGlobalConfig()->SetFlag("Change Config Passphrase", !c.flag);
        twtest::MessageBoxWatch boxes(c.press);
        item->trigger();
        EXPECT_EQ(boxes.seen().code, 0x61380046u);
        EXPECT_EQ(StoredChangeFlag(), c.flag);
    }
}

}  // namespace
