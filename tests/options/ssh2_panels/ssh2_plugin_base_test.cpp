// The ordered check lists the SSH2 panels share, through a small panel over
// the base, and the weak-exponent test of key files.
#include "options/ssh2_panels/ssh2_plugin_base.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "key_tool_support.h"

namespace {

// The smallest panel: one list, filled from two name lists.
class TestPanel : public SSH2::SSH2PluginBase {
public:
    // Both arguments are comma-separated names. The list starts empty and gets its rows from Load;
    // being a child of the panel, it is deleted with it.
    TestPanel(std::string configured, std::string all) : configured_(std::move(configured)), all_(std::move(all))
    {
        auto* layout = new QVBoxLayout(this);
        list = new QListWidget(this);
        layout->addWidget(list);
    }
    void Load() override
    {
        // Rows from an earlier load would otherwise stay and appear again beside the new ones.
        list->clear();
        FillList(configured_.c_str(), all_.c_str());
    }
    void AddItem(const char* name, bool checked) override { SSH2::AppendCheckItem(list, name, checked); }
    bool HasItem(const char* name) override
    {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == QString::fromLocal8Bit(name))
                return true;
        return false;
    }
    bool CommitOwner() override { return true; }
    // Succeeds only with at least one checked row, which lets the tests see an empty choice as a
    // refused update.
    bool UpdateData() override { return !SSH2::GetCheckedItems(list).IsEmpty(); }

    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int i = 0; i < list->count(); ++i)
            rows.push_back((list->item(i)->checkState() == Qt::Checked ? "+" : "-") +
                           list->item(i)->text().toStdString());
        return rows;
    }

    QListWidget* list;

private:
    std::string configured_;
    std::string all_;
};

class SSH2PluginBaseTest : public ::testing::Test {
protected:
    keytools::HomeFolder home;
};

TEST_F(SSH2PluginBaseTest, FillListPutsTheConfiguredNamesFirst)
{
    // With "AES-256,AES-128" configured, those two come first, checked and in that order, then
    // 3DES and Blowfish follow unchecked in the order of the full list. A name configured twice
    // keeps both rows but is not added again from the full list.
    struct Case {
        const char* name;
        const char* configured;
        std::vector<std::string> rows;
    } const cases[] = {
        {"in_order", "AES-256,AES-128", {"+AES-256", "+AES-128", "-3DES", "-Blowfish"}},
        {"twice", "3DES,3DES", {"+3DES", "+3DES", "-AES-128", "-AES-256", "-Blowfish"}},
        {"none", "", {"-AES-128", "-AES-256", "-3DES", "-Blowfish"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPanel panel(c.configured, "AES-128,AES-256,3DES,Blowfish");
        EXPECT_TRUE(panel.Refresh());
        EXPECT_EQ(panel.Rows(), c.rows);
        // 0x31 is selectable (0x01), user checkable (0x10) and enabled (0x20), so a row can be
        // ticked but not renamed or dragged.
        EXPECT_EQ(panel.list->item(0)->flags(), Qt::ItemFlags(0x31));
        EXPECT_EQ(panel.UpdateData(), *c.configured != 0);
    }
}

TEST_F(SSH2PluginBaseTest, CheckedItemsAndMoves)
{
    // Loads as b, c, a, d: the configured names checked, then the others unchecked. Row 3 below is
    // therefore d.
    TestPanel panel("b,c", "a,b,c,d");
    panel.Load();
    EXPECT_EQ(std::string(SSH2::GetCheckedItems(panel.list).GetString()), "b,c");
    panel.list->item(3)->setCheckState(Qt::Checked);
    EXPECT_EQ(std::string(SSH2::GetCheckedItems(panel.list).GetString()), "b,c,d");
    // Row 1 is c. Moving up (false) gives c, b, a, d; moving down (true) twice gives b, c, a, d
    // and then b, a, c, d. The current row follows the item, and check marks move with it.
    panel.list->setCurrentRow(1);
    SSH2::MoveCurrentItem(panel.list, false);
    EXPECT_EQ(panel.list->currentRow(), 0);
    EXPECT_EQ(panel.list->currentItem()->text(), "c");
    SSH2::MoveCurrentItem(panel.list, true);
    SSH2::MoveCurrentItem(panel.list, true);
    EXPECT_EQ(panel.list->currentRow(), 2);
    EXPECT_EQ(panel.list->currentItem()->text(), "c");
    EXPECT_EQ(panel.Rows(), (std::vector<std::string>{"+b", "-a", "+c", "+d"}));
    // The result follows the row order and leaves out a, which sits unchecked between b and c.
    EXPECT_EQ(std::string(SSH2::GetCheckedItems(panel.list).GetString()), "b,c,d");
    QListWidget empty;
    // One unchecked row is enough to show that an empty result depends on check marks, not on the
    // row count.
    SSH2::AppendCheckItem(&empty, "x", false);
    EXPECT_TRUE(SSH2::GetCheckedItems(&empty).IsEmpty());
}

TEST_F(SSH2PluginBaseTest, MoveButtonsFollowTheRow)
{
    // Up needs a row above the current one and down a row below it. Row 2 of 4 has both, a single
    // row has neither, and -1 means that no row is current.
    struct Case {
        const char* name;
        int row;
        int count;
        bool up;
        bool down;
    } const cases[] = {
        {"no_row", -1, 4, false, false}, {"first", 0, 4, false, true}, {"middle", 2, 4, true, true},
        {"last", 3, 4, true, false},     {"single", 0, 1, false, false},
    };
    QPushButton up, down;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both buttons start in the opposite state, so a call that left either one alone would
        // fail the case.
        up.setEnabled(!c.up);
        down.setEnabled(!c.down);
        SSH2::UpdateMoveButtons(&up, &down, c.row, c.count);
        EXPECT_EQ(up.isEnabled(), c.up);
        EXPECT_EQ(down.isEnabled(), c.down);
    }
}

TEST_F(SSH2PluginBaseTest, WeakRsaExponentOfKeyFiles)
{
    const std::string dir = home.dir().path();
    const std::string weak = dir + "/weak";
    // openssl makes this key because its exponent can be set to 3. ssh-keygen then derives the
    // public half, and the chmod comes first because ssh-keygen refuses a private key that others
    // can read.
    twtest::ProcessResult made = keytest::RunTool(
        {"sh", "-c",
         "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -pkeyopt rsa_keygen_pubexp:3 2>/dev/null | "
         "openssl rsa -traditional -out '" + weak + "' 2>/dev/null && chmod 600 '" + weak +
             "' && ssh-keygen -y -f '" + weak + "' > '" + weak + ".pub'"});
    // The tools must have worked before the cases run: a missing file also counts as not weak, so
    // the ordinary keys would pass without being tested.
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    // ssh-keygen uses the exponent 65537 for RSA and writes the .pub file beside the key, which
    // gives the cases an ordinary pair.
    ASSERT_EQ(keytest::RunTool({"ssh-keygen", "-q", "-t", "rsa", "-b", "2048", "-N", "", "-f", dir + "/rsa"}).exitCode, 0);
    ASSERT_EQ(keytest::RunTool({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", dir + "/ed"}).exitCode, 0);
    const std::string garbage = home.dir().Write("garbage", "no key\n");
    // Private and public files must give the same answer. A key of another type, a missing path
    // and a file without a key all count as not weak.
    struct Case {
        std::string path;
        bool weak;
    } const cases[] = {
        {weak, true},         {weak + ".pub", true},     {dir + "/rsa", false}, {dir + "/rsa.pub", false},
        {dir + "/ed", false}, {dir + "/missing", false}, {garbage, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SSH2::KeyFileHasWeakRsaExponent(c.path.c_str()), c.weak) << c.path;
}

}  // namespace
