// The "Firewall" page of the global options as each client runs it: the
// stored firewalls listed, Add, Edit and Delete each written to the
// configuration folder at once and kept through the dialog's Cancel, a
// rename whose save fails keeping the old entry, and a SOCKS5 firewall made
// on the page carrying a session's connection through dante to sshd.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <map>
#include <string>
#include <vector>

#include "config/model/config_passphrase.h"
#include "config/model/firewall_config.h"
#include "config/model/session_config.h"
#include "net/net_test_util.h"
#include "protocols/modules/ssh_library_setup.h"
#include "protocols/protocol_test_support.h"
#include "protocols/sftp/sftp_config.h"
#include "support/dante_peer.h"
#include "support/sshd_peer.h"
#include "options/config_test_support.h"
#include "options/global_options/firewall_page.h"
#include "options/global_options/global_options_support.h"
#include "options/screenshot_support.h"

namespace {

using namespace twtest;

// Firewall entries are written as INI files, the global options dialog is opened at its page, and
// what the page shows is compared with what the folder holds. Stored takes a snapshot of the whole
// folder, StoreOrder gives the expected row order, and Answering fills in the properties dialog
// that a click opens, so it must be set up before the click. Snapshots taken before the outer
// dialog closes show that changes are stored at once. The last functional test uses an entry made
// on the page for a real connection.
const std::vector<QString> kPagePath = {"Firewall"};

// Gives eight lower-case hex digits with leading zeros, the form of number values in the INI
// files: 1080 becomes 00000438 and 3128 becomes 00000c38.
std::string Hex(int value)
{
    char text[16];
    snprintf(text, sizeof text, "%08x", unsigned(value));
    return text;
}

// Builds a complete loadable entry. The port goes through Hex because "D:" values are hexadecimal,
// while the page shows it in decimal, so 3128 is stored as 00000c38 and listed as 3128.
std::string Entry(const char* type, const char* host, int port)
{
    return std::string("S:\"Firewall Type\"=") + type + "\nS:\"Firewall Address\"=" + host +
           "\nD:\"Firewall Port\"=" + Hex(port) + "\n";
}

// Three loadable entries and one without "Firewall Type".
void StoreThree(GlobalOptionsBed& bed)
{
    bed.folder.Put("Firewalls/Alpha.ini", Entry("SOCKSv5", "socks.example", 1080));
    bed.folder.Put("Firewalls/Beta.ini", Entry("HTTP", "proxy.example", 3128));
    bed.folder.Put("Firewalls/Gamma.ini", Entry("SOCKSv4", "old.example", 1081));
    // This entry never becomes a row but still counts as a file, which is why the folder holds
    // four files where the page lists three firewalls.
    bed.folder.Put("Firewalls/Broken.ini", "S:\"Firewall Address\"=broken.example\n");
}

// The map goes from file name, with its ".ini", to content. Comparing two of them therefore
// catches a file that was added, removed or altered, including ones the test didn't mean to touch.
std::map<std::string, std::string> Stored(GlobalOptionsBed& bed) { return FilesOf(bed.folder.Path() + "/Firewalls"); }

// Each row becomes one string with its cells joined by '|', such as "Gamma|SOCKS version
// 4|old.example|1081", so a single comparison covers all columns.
std::vector<std::string> Rows(QTreeWidget* list)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->topLevelItem(i)->text(c);
        rows.push_back(cells.join('|').toStdString());
    }
    return rows;
}

// The stored order of the loadable entries, as the connection pages list them.
std::vector<std::string> StoreOrder(GlobalOptionsBed& bed)
{
    VStringArray names = ListFirewalls(bed.folder.Open());
    // The loop begins at 1 because the first name in the list is not one of the stored entries.
    // With three firewalls stored the array has four names and the result three.
    std::vector<std::string> order;
    for (unsigned i = 1; i < names.GetSize(); ++i)
        order.push_back(names[i].GetString());
    return order;
}

// The page's own controls: other pages have buttons of the same names.
QWidget& Page(GlobalOptionsDialog& dialog) { return *Widget<QGroupBox>(dialog, "pgrpFirewalls"); }

// This presses OK in the nested properties dialog. PressOk and PressCancel are used for the global
// options dialog around it.
void PressDialogOk(QDialog& d)
{
    Widget<QDialogButtonBox>(d, "pbtnbox")->button(QDialogButtonBox::Ok)->click();
}

// Answers the properties dialog: the name seen, then the values typed.
struct Answer {
    // Unlike the other texts, the name is typed even when empty, so an answer that ends in OK has
    // to give it, also when it stays the same.
    QString name;
    QString type;   // display text, empty: unchanged
    QString address;
    QString port;
    bool ok = true;
};
// The answer is captured by value, but seenName is kept as a pointer, so the string it points to
// must outlive the returned watch.
ModalWatch Answering(const Answer& a, QString* seenName = nullptr)
{
    return ModalWatch([a, seenName](QDialog* d) {
        // The global dialog itself is modal too.
        if (!d->findChild<QLineEdit*>("peditName"))
            return;
        // The proposed name has to be read before the typing below replaces it.
        if (seenName)
            *seenName = Widget<QLineEdit>(*d, "peditName")->text();
        // A refusal rejects the dialog without typing anything.
        if (!a.ok) {
            d->reject();
            return;
        }
        Type(Widget<QLineEdit>(*d, "peditName"), a.name);
        if (!a.type.isEmpty()) {
            auto* combo = Widget<QComboBox>(*d, "pcmbType");
            // findText looks for the full display text and gives -1 if there is none, which would
            // leave the box without a choice. The type in an Answer must therefore be spelled as
            // the page shows it, not as it is stored.
            combo->setCurrentIndex(combo->findText(a.type));
        }
        if (!a.address.isEmpty())
            Type(Widget<QLineEdit>(*d, "peditAddress"), a.address);
        if (!a.port.isEmpty())
            Type(Widget<QLineEdit>(*d, "peditPort"), a.port);
        PressDialogOk(*d);
    });
}

// Pairs an installation with the name that marks its runs in the failure trace.
struct ClientNames {
    const char* name;
    Install install;
};
const ClientNames kClients[] = {{"portage", kPortageAlone}, {"halyard", kHalyardAlone}};

// Both clients go through all three cases, six dialogs in all, each over a bed of its own.
TEST(FirewallPage, ListsTheLoadableEntriesInStoreOrder)
{
    struct Case {
        const char* name;
        bool three;
        bool noFolder;
    } cases[] = {{"NoFirewallsKey", false, true}, {"NoneLoads", false, false}, {"ThreeAndABrokenOne", true, false}};
    for (const ClientNames& client : kClients)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(client.name) + "/" + c.name);
            GlobalOptionsBed bed(client.install);
            // rmdir removes only an empty directory, so this case puts no files there first. It is
            // also tested before c.three, and so wins if both were set.
            if (c.noFolder)
                rmdir((bed.folder.Path() + "/Firewalls").c_str());
            else if (c.three)
                StoreThree(bed);
            else
                bed.folder.Put("Firewalls/Broken.ini", "S:\"Firewall Address\"=broken.example\n");
            std::map<std::string, std::string> before;
            // Without the folder there is nothing to take a snapshot of, and the comparison at the
            // end is left out under the same condition.
            if (!c.noFolder)
                before = Stored(bed);
            std::vector<std::string> order = StoreOrder(bed);
            RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
                Select(dialog, kPagePath);
                EXPECT_EQ(CurrentText(dialog), "Firewall");
                auto* list = Widget<QTreeWidget>(Page(dialog), "plistFirewalls");
                QStringList headers;
                for (int i = 0; i < list->columnCount(); ++i)
                    headers << list->headerItem()->text(i);
                EXPECT_EQ(headers.join('|').toStdString(), "Name|Type|Hostname|Port");
                EXPECT_FALSE(list->header()->sectionsClickable());
                std::vector<std::string> rows = Rows(list);
                // A folder with only the broken entry counts as having none, so Edit and Delete
                // must be disabled there too.
                const bool any = c.three;
                EXPECT_EQ(Widget<QPushButton>(Page(dialog), "pbtnEdit")->isEnabled(), any);
                EXPECT_EQ(Widget<QPushButton>(Page(dialog), "pbtnDelete")->isEnabled(), any);
                if (!any) {
                    EXPECT_TRUE(rows.empty());
                    EXPECT_TRUE(list->selectedItems().isEmpty());
                    // The dialog has to be closed before returning, since the return leaves only
                    // this callback and not the test.
                    PressOk(dialog);
                    return;
                }
                // The texts are keyed by name because the row of each entry depends on the store's
                // order, which is looked up through order[i].
                const std::map<std::string, std::string> expected = {
                    {"Alpha", "Alpha|SOCKS version 5 (no authentication)|socks.example|1080"},
                    {"Beta", "Beta|HTTP (no authentication)|proxy.example|3128"},
                    {"Gamma", "Gamma|SOCKS version 4|old.example|1081"},
                };
                // Both sizes are asserted first because the loop below indexes the two vectors up
                // to 2.
                ASSERT_EQ(order.size(), 3u);
                ASSERT_EQ(rows.size(), 3u);
                for (size_t i = 0; i < 3; ++i)
                    EXPECT_EQ(rows[i], expected.at(order[i])) << i;
                EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
                // The shares are taken from one pixel less than the list's width. For a list 401
                // wide that is 400, giving columns of 80, 164 and 108, with at least 48 for the
                // last.
                const int width = list->width() - 1;
                const int percent[] = {20, 41, 27, 12};
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(list->columnWidth(i), width * percent[i] / 100) << i;
                // The header stretches its last section over what is left.
                EXPECT_GE(list->columnWidth(3), width * percent[3] / 100);
                PressOk(dialog);
            });
            // Nothing written at OK; the broken entry untouched.
            if (!c.noFolder) {
                EXPECT_EQ(Stored(bed), before);
            }
        }
}

TEST(FirewallPage, AddStoresAtOnceAndSurvivesTheDialogsCancel)
{
    GlobalOptionsBed bed;
    StoreThree(bed);
    QString seenName;
    // These snapshots are filled while the global dialog is still open, so they show what was
    // written before its Cancel.
    std::map<std::string, std::string> whileOpen, afterCancelledAdd;
    std::vector<std::string> rows;
    int currentRow = -1;
    RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
        Select(dialog, kPagePath);
        auto* list = Widget<QTreeWidget>(Page(dialog), "plistFirewalls");
        {
            // The refused add runs in its own block, so its watch is gone before the next one
            // answers the same button.
            ModalWatch cancel = Answering(Answer{{}, {}, {}, {}, false});
            QTest::mouseClick(Widget<QPushButton>(Page(dialog), "pbtnAdd"), Qt::LeftButton);
        }
        afterCancelledAdd = Stored(bed);
        {
            ModalWatch add = Answering({"Socks", "SOCKS version 5 (no authentication)", "127.0.0.1", "1090"},
                                       &seenName);
            QTest::mouseClick(Widget<QPushButton>(Page(dialog), "pbtnAdd"), Qt::LeftButton);
        }
        whileOpen = Stored(bed);
        rows = Rows(list);
        currentRow = list->indexOfTopLevelItem(list->currentItem());
        PressCancel(dialog);
    });
    EXPECT_EQ(seenName, "New");
    // Three entries and the broken one: the cancelled add left no file behind.
    EXPECT_EQ(afterCancelledAdd.size(), 4u);
    // The count is asserted before operator[] is used, because on a missing key that would insert
    // an empty entry into the map compared at the end.
    ASSERT_EQ(whileOpen.count("Socks.ini"), 1u);
    EXPECT_PRED2(Holds, whileOpen["Socks.ini"], "S:\"Firewall Type\"=SOCKSv5\n");
    EXPECT_PRED2(Holds, whileOpen["Socks.ini"], "S:\"Firewall Address\"=127.0.0.1\n");
    ASSERT_EQ(rows.size(), 4u);
    // The new row is the fourth, after the three stored ones, and becomes the current row.
    EXPECT_EQ(rows[3], "Socks|SOCKS version 5 (no authentication)|127.0.0.1|1090");
    EXPECT_EQ(currentRow, 3);
    EXPECT_EQ(Stored(bed), whileOpen);
}

TEST(FirewallPage, AnEditThatRenamesMovesTheEntryToItsNewKey)
{
    // The second case changes only the letter case, so "Beta.ini" must be gone and "BETA.ini"
    // present, with no copy left over. The third keeps the name and must update the same file.
    struct Case {
        const char* name;
        const char* newName;
        bool doubleClick;   // else "Edit..."
    } cases[] = {{"OtherName", "Web", false}, {"LetterCaseOnly", "BETA", true}, {"SameName", "Beta", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalOptionsBed bed;
        StoreThree(bed);
        const std::string beta = Stored(bed)["Beta.ini"];
        std::vector<std::string> order = StoreOrder(bed);
        // The row is looked up in the store's order rather than assumed, as the page lists entries
        // in that order.
        const int row = int(std::find(order.begin(), order.end(), "Beta") - order.begin());
        std::map<std::string, std::string> afterEdit;
        std::string rowText;
        RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
            Select(dialog, kPagePath);
            auto* list = Widget<QTreeWidget>(Page(dialog), "plistFirewalls");
            QTreeWidgetItem* item = list->topLevelItem(row);
            list->setCurrentItem(item);
            {
                // Type and port are left empty and so stay as they were, HTTP and 3128, which the
                // checks on the file and the row confirm after the rename.
                ModalWatch edit = Answering({c.newName, {}, "proxy2.example", {}});
                if (c.doubleClick) {
                    // A user's double click: a click, then the second press.
                    QRect cell = list->visualItemRect(item);
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
                    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
                } else {
                    QTest::mouseClick(Widget<QPushButton>(Page(dialog), "pbtnEdit"), Qt::LeftButton);
                }
            }
            afterEdit = Stored(bed);
            // The same index is read again: a renamed entry keeps its row.
            rowText = Rows(list)[size_t(row)];
            PressOk(dialog);
        });
        const std::string file = std::string(c.newName) + ".ini";
        // The old file may remain only when the name was not changed, so one is expected for
        // "Beta" and none for "Web" and "BETA".
        EXPECT_EQ(afterEdit.count("Beta.ini"), std::string(c.newName) == "Beta" ? 1u : 0u);
        ASSERT_EQ(afterEdit.count(file), 1u);
        EXPECT_PRED2(Holds, afterEdit[file], "S:\"Firewall Address\"=proxy2.example\n");
        EXPECT_PRED2(Holds, afterEdit[file], "S:\"Firewall Type\"=HTTP\n");
        // Still four files, so the rename moved the entry and did not duplicate it.
        EXPECT_EQ(afterEdit.size(), 4u);
        EXPECT_EQ(rowText, std::string(c.newName) + "|HTTP (no authentication)|proxy2.example|3128");
        EXPECT_EQ(Stored(bed), afterEdit);
        EXPECT_NE(beta, afterEdit[file]);
    }
}

// The new name's key exists read-only without a type, so the dialog lets
// the name pass but the save is refused: the entry stays under its old key.
TEST(FirewallPage, ARenameWhoseSaveFailsKeepsTheOldKey)
{
    GlobalOptionsBed bed;
    bed.folder.Put("Firewalls/Beta.ini", Entry("HTTP", "proxy.example", 3128));
    bed.folder.Put("Firewalls/Web.ini", "S:\"Firewall Address\"=other.example\n");
    // Write permission is taken away only after Put has written the file. The snapshot below is a
    // read and still works.
    chmod((bed.folder.Path() + "/Firewalls/Web.ini").c_str(), 0444);
    const std::map<std::string, std::string> before = Stored(bed);
    RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
        Select(dialog, kPagePath);
        ModalWatch edit = Answering({"Web", {}, {}, {}});
        QTest::mouseClick(Widget<QPushButton>(Page(dialog), "pbtnEdit"), Qt::LeftButton);
        PressOk(dialog);
    });
    // Comparing the whole folder shows both halves: Beta is still there with its content, and
    // Web.ini was not changed.
    EXPECT_EQ(Stored(bed), before);
}

TEST(FirewallPage, DeleteAsksThenRemovesTheKeyAndSelectsTheNextRow)
{
    struct Case {
        const char* name;
        bool one;               // only one entry stored
        int row;                // the row deleted
        bool key;               // the Delete key, else the button
        QMessageBox::StandardButton answer;
        int current;            // the current row after, -1: the focus on "Add..."
    } cases[] = {
        {"NoKeepsEverything", false, 1, false, QMessageBox::No, 1},
        {"LastSelectsTheNewLast", false, 2, false, QMessageBox::Yes, 1},
        {"MiddleSelectsTheRowMovedUp", false, 1, true, QMessageBox::Yes, 1},
        {"OnlyRowFocusesAdd", true, 0, true, QMessageBox::Yes, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalOptionsBed bed;
        if (c.one)
            bed.folder.Put("Firewalls/Alpha.ini", Entry("SOCKSv5", "socks.example", 1080));
        else
            StoreThree(bed);
        const std::map<std::string, std::string> before = Stored(bed);
        std::vector<std::string> order = StoreOrder(bed);
        std::vector<SeenBox> boxes;
        std::vector<std::string> rowsBefore, rowsAfter;
        std::map<std::string, std::string> afterDelete;
        bool listFocused = false, addFocused = false;
        // Neither a row number nor -1, so a value that was never set can't pass for a result.
        int current = -2;
        RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
            Select(dialog, kPagePath);
            auto* list = Widget<QTreeWidget>(Page(dialog), "plistFirewalls");
            rowsBefore = Rows(list);
            list->setCurrentItem(list->topLevelItem(c.row));
            {
                MessageBoxWatch watch(c.answer);
                if (c.key) {
                    list->setFocus();
                    QTest::keyClick(list, Qt::Key_Delete);
                } else {
                    QTest::mouseClick(Widget<QPushButton>(Page(dialog), "pbtnDelete"), Qt::LeftButton);
                }
                // Pending events are worked off before the boxes are copied, and the copy is made
                // inside the block because the watch ends with it.
                Settle();
                boxes = watch.all();
            }
            afterDelete = Stored(bed);
            rowsAfter = Rows(list);
            current = list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : -1;
            // Focus is compared with live widgets, so this has to happen before the dialog is
            // cancelled.
            listFocused = dialog.focusWidget() == list;
            addFocused = dialog.focusWidget() == Widget<QPushButton>(Page(dialog), "pbtnAdd");
            PressCancel(dialog);
        });
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].code, 0x6138009Fu);
        EXPECT_EQ(BoxText(boxes[0]), "Do you want to delete the specified firewall?");
        EXPECT_EQ(boxes[0].buttons, (std::vector<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::No}));
        // The expected state is the earlier one minus a single entry. The file is found through
        // order and the row through the same index, which works because the page lists in store
        // order. For row 1 of Alpha, Beta and Gamma, the third row moves up to index 1 and is
        // current.
        std::map<std::string, std::string> expected = before;
        std::vector<std::string> rows = rowsBefore;
        if (c.answer == QMessageBox::Yes) {
            expected.erase(order[size_t(c.row)] + ".ini");
            rows.erase(rows.begin() + c.row);
        }
        EXPECT_EQ(afterDelete, expected);
        EXPECT_EQ(rowsAfter, rows);
        if (c.answer == QMessageBox::Yes) {
            EXPECT_EQ(current, c.current);
            // A negative expected row means the list is empty, and the focus is then looked for on
            // the Add button instead of the list.
            EXPECT_EQ(c.current < 0 ? addFocused : listFocused, true);
        }
        EXPECT_EQ(Stored(bed), expected);
    }
}

// A SOCKS5 entry made on the page at dante's port, named by an SFTP
// session: the session's chain reaches sshd through dante.
TEST(FirewallPage, AFirewallMadeHereCarriesASessionThroughDanteToSshd)
{
    // Both servers are started before anything else, and the test is skipped if either can't run.
    SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    DantePeer dante;
    TW_START_PEER_OR_SKIP(dante);
    GlobalOptionsBed bed;
    nettest::StartRuntime();
    RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
        Select(dialog, kPagePath);
        // dante's port is known only once it runs, so it is turned into text here and typed into
        // the dialog like any other value.
        ModalWatch add = Answering({"dante", "SOCKS version 5 (no authentication)", "127.0.0.1",
                                    QString::number(dante.port())});
        QTest::mouseClick(Widget<QPushButton>(Page(dialog), "pbtnAdd"), Qt::LeftButton);
        // Cancel is enough, as the entry was stored when the properties dialog was accepted.
        PressCancel(dialog);
    });
    // The registry is emptied and filled again before the session is loaded, so modules registered
    // by an earlier test in the same process play no part.
    GetProtocolModuleRegistry().Clear();
    RegisterFileTransferModules();
    VProfileKey& root = bed.folder.Open();
    ApplicationHookTable table;
    // The hook table now points into this bed's configuration. It is replaced by an empty one at
    // the end of the test so that the pointer isn't left behind when the bed goes.
    table.configRoot = &root;
    SetApplicationHookTable(table);
    {
        VProfileKey key(root, "Sessions/s", 0);
        key.SetString("Hostname", VString("127.0.0.1"));
        // This name is the only link between the session and the firewall, so it must equal the
        // one typed on the page.
        key.SetString("Firewall Name", VString("dante"));
        key.SetDword("[SSH2] Port", uint32_t(sshd.port()));
    }
    VUnknownPointer<SessionConfig> session(new SessionConfig());
    {
        // The session is read through a new key on the same path, after the key that wrote the
        // values has gone out of scope.
        VProfileKey key(root, "Sessions/s", 0);
        session->Load(&key);
    }
    // The cast gives null if the session's transfer settings are of another type, and the
    // assertion then stops the test before they are used.
    auto* config = dynamic_cast<SFTPConfig*>(session->GetTransferConnectConfig());
    ASSERT_NE(config, nullptr);
    ISocket* chain = config->CreateSocket(config, nullptr);
    ASSERT_NE(chain, nullptr);
    VString host;
    uint16_t port = 0;
    // These are the session's own target, sshd's address and port. The way through dante lies in
    // the chain and not in the name passed to ConnectByName.
    config->GetHostAndPort(&host, &port);
    auto* sink = new nettest::RecordingSink();
    chain->SetSink(sink);
    chain->ConnectByName(0, host.GetString(), port, nullptr);
    // The status is read only once the connect event has arrived, and the test stops here if it
    // doesn't come in time.
    ASSERT_TRUE(sink->WaitFor("connect", 1, 20000));
    EXPECT_EQ(sink->ConnectStatus(), 0u);
    const std::string banner = nettest::ReadFirstLine(chain, sink);
    // rfind with position 0 tests for a prefix. An SSH server opens with such a line, so it shows
    // that bytes from sshd arrive, not just that dante accepted the connection.
    EXPECT_EQ(banner.rfind("SSH-2.0-", 0), 0u) << banner;
    chain->Close();
    // The chain is closed and released before the sink it was given, so the sink is still there
    // for events during the close.
    chain->Release();
    sink->Release();
    // dante passed the connection on to sshd's port.
    const std::string log = dante.Log();
    // The banner would look the same over a direct connection, so dante's log is what proves the
    // route. It joins address and port with a dot: port 2222 would appear as "127.0.0.1.2222".
    EXPECT_PRED2(Holds, log, "127.0.0.1." + std::to_string(sshd.port())) << log;
    SetApplicationHookTable(ApplicationHookTable());
}

// Run in a child process on the Xvfb display by the test below.
TEST(FirewallPageScreen, DISABLED_Shots)
{
    GlobalOptionsBed bed;
    StoreThree(bed);
    // The same three names that StoreThree makes loadable are passed along, without the broken
    // entry.
    ShootPage(bed, kPagePath, "global_options_firewall", {"Alpha", "Beta", "Gamma"});
}

TEST(FirewallPageScreen, ScreenshotsUnderXvfb)
{
    // The picture name must stay the same as the one given to ShootPage in the child's test.
    RunScreenshotsUnderXvfb("FirewallPageScreen.DISABLED_Shots", {"global_options_firewall"});
}

}  // namespace
