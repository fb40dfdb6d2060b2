// The host keys page and its two dialogs, driven as a user does: rows of a
// real host-key folder (ssh-keygen keys added through the database), view,
// import, export, delete, and the two settings.
#include "options/key_tools/host_keys_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QToolButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "key_tool_support.h"
#include "screenshot_support.h"
#include "tests/foundation/qt_test_loop.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/host_key_db.h"
#include "ssh/keys/key_model.h"
#include "ssh/settings/ssh2_global_config.h"
#include "support/case_names.h"
#include "protocols/widgets/ssh2_option_pages.h"
#include "options/key_tools/global_public_key_page.h"
#include "options/key_tools/host_key_dialogs.h"
#include "options/key_tools/ssh_global_pages.h"

namespace {

using keytools::Child;
using keytools::Click;
using keytools::ModalScript;
using SSH2::HostKeyListEntry;

std::unique_ptr<SSH2::PublicKey> LoadPublic(const std::string& path)
{
    VReportMessageParams error;
    VUnknownPointer<SSH2::KeyStore> store(SSH2::OpenKeyFile(path.c_str(), error, false));
    if (!store || !store->MoveNext())
        return nullptr;
    return std::unique_ptr<SSH2::PublicKey>(store->GetPublicKey());
}

// The colon-joined lower-case hex of a digest.
std::string Colons(const QByteArray& digest)
{
    std::string text;
    for (unsigned char c : digest) {
        char two[4];
        snprintf(two, sizeof two, "%02x", c);
        if (!text.empty())
            text += ':';
        text += two;
    }
    return text;
}

class HostKeysPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = home.File("hostkeys");
        mkdir(folder.c_str(), 0700);
        config.SetHostKeyDatabaseLocation(folder.c_str());
        for (const char* type : {"ed25519", "rsa"}) {
            const std::string path = home.File(std::string("host_") + type);
            ASSERT_EQ(keytest::RunTool({"ssh-keygen", "-q", "-t", type, "-N", "", "-f", path}).exitCode, 0);
            keys.push_back(path + ".pub");
        }
    }

    void Add(const std::string& key, const char* host, const char* address, uint16_t port, bool ssh1 = false)
    {
        std::unique_ptr<SSH2::PublicKey> pub = LoadPublic(key);
        ASSERT_TRUE(pub);
        VUnknownPointer<SSH2::IHostKeyDatabase> db(SSH2::CreateHostKeyDatabase(folder.c_str()));
        ASSERT_TRUE(db->AddKey(pub.get(), host, address, port, ssh1)) << db->GetLastError()->GetText();
    }

    int Count(const char* host, const char* address, uint16_t port)
    {
        VUnknownPointer<SSH2::IHostKeyDatabase> db(SSH2::CreateHostKeyDatabase(folder.c_str()));
        return db->Load(host, address, port, false);
    }

    std::unique_ptr<SSH2::HostKeysPage> MakePage()
    {
        auto page = std::make_unique<SSH2::HostKeysPage>(&config);
        page->resize(520, 420);
        page->show();
        QApplication::processEvents();
        return page;
    }

    static QTreeWidget* Tree(QWidget* page) { return Child<QTreeWidget>(page, "ptreeHostKeys"); }
    static std::vector<std::string> Rows(QWidget* page)
    {
        std::vector<std::string> rows;
        QTreeWidget* tree = Tree(page);
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            rows.push_back((tree->topLevelItem(i)->text(0) + "|" + tree->topLevelItem(i)->text(1)).toStdString());
        return rows;
    }
    static void Select(QWidget* page, std::vector<int> rows)
    {
        QTreeWidget* tree = Tree(page);
        tree->clearSelection();
        for (int row : rows)
            tree->topLevelItem(row)->setSelected(true);
    }
    static std::string Buttons(QWidget* page)
    {
        std::string states;
        for (const char* name : {"pbtnViewKey", "pbtnImportKey", "pbtnExportKey", "pbtnDelete"})
            states += Child<QPushButton>(page, name)->isEnabled() ? '1' : '0';
        return states;
    }

    keytools::HomeFolder home;
    SSH2GlobalConfig config;
    std::string folder;
    std::vector<std::string> keys;
};

TEST_F(HostKeysPageTest, RowTextsFollowTheEntry)
{
    struct Case {
        const char* name;
        const char* host;
        const char* address;
        uint16_t port;
        bool ssh1;
        const char* hostText;
        const char* portText;
    } cases[] = {
        {"host_only", "alpha.example", "", 22, false, "alpha.example", "22"},
        {"address_only", "", "192.0.2.7", 22, false, "192.0.2.7", "22"},
        {"host_is_the_address", "192.0.2.7", "192.0.2.7", 22, false, "192.0.2.7", "22"},
        {"host_and_other_address", "beta.example", "192.0.2.8", 22, false, "beta.example (192.0.2.8)", "22"},
        {"ssh1_any_port", "gamma.example", "", 0, true, "gamma.example [SSH1]", "<Any port>"},
        {"any_port", "delta.example", "", 0, false, "delta.example", "<Any port>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostKeyListEntry entry;
        entry.host = c.host;
        entry.address = c.address;
        entry.port = c.port;
        entry.isSSH1 = c.ssh1;
        QString host, port;
        SSH2::HostKeysPageBase::MakeListEntry(entry, host, port);
        EXPECT_EQ(host.toStdString(), c.hostText);
        EXPECT_EQ(port.toStdString(), c.portText);
    }
    // The same entries through the database show the same rows.
    Add(keys[0], "beta.example", "192.0.2.8", 22);
    Add(keys[1], "192.0.2.7", "192.0.2.7", 2222);
    Add(keys[0], "delta.example", "", 0);
    auto page = MakePage();
    std::vector<std::string> rows = Rows(page.get());
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"192.0.2.7|2222", "beta.example (192.0.2.8)|22",
                                              "delta.example|<Any port>"}));
}

TEST_F(HostKeysPageTest, FoldersWithoutRowsAndUnreadableIndexes)
{
    {
        twtest::MessageBoxWatch watch;
        // A load error's box is run, and answered, within the page's making.
        auto page = MakePage();
        EXPECT_TRUE(Rows(page.get()).empty());
        EXPECT_FALSE(watch.seen().shown);
        EXPECT_EQ(Buttons(page.get()), "0100");
    }
    Add(keys[0], "one.example", "", 22);
    Add(keys[1], "two.example", "", 22);
    // A key file gone from the folder: its entry is not listed.
    VUnknownPointer<SSH2::IHostKeyDatabase> db(SSH2::CreateHostKeyDatabase(folder.c_str()));
    ASSERT_EQ(db->Load("two.example", "", 22, false), 1);
    unsigned char* data = nullptr;
    uint32_t size = 0;
    int handle = -1;
    std::string rows;
    {
        auto page = MakePage();
        EXPECT_EQ(Rows(page.get()).size(), 2u);
    }
    ASSERT_TRUE(db->GetEntryFileInfo(&data, &size, &handle));
    db->ReleaseEntryFileInfo(data, handle);
    // Removing the file through the folder listing: the one not of "one".
    for (const std::string& name : {std::string("HostKeyDB.txt")}) {
        const std::string index = twtest::ReadFileContents(folder + "/" + name);
        const size_t at = index.find("two.example");
        ASSERT_NE(at, std::string::npos);
        const size_t comma = index.rfind(',', index.find('\n', at));
        std::string file = index.substr(comma + 1, index.find('\n', at) - comma - 1);
        while (!file.empty() && (file.back() == '\r' || file.back() == ' '))
            file.pop_back();
        ASSERT_EQ(unlink((folder + "/" + file).c_str()), 0) << file;
    }
    {
        auto page = MakePage();
        EXPECT_EQ(Rows(page.get()), (std::vector<std::string>{"one.example|22"}));
    }
    // An index that cannot be read shows the database's error.
    const std::string other = home.File("unreadable");
    mkdir(other.c_str(), 0700);
    ASSERT_EQ(symlink("HostKeyDB.txt", (other + "/HostKeyDB.txt").c_str()), 0);
    config.SetHostKeyDatabaseLocation(other.c_str());
    twtest::MessageBoxWatch watch(QMessageBox::Ok);
    auto page = MakePage();
    twtest::PumpUntil([&watch] { return watch.seen().shown; });
    EXPECT_TRUE(Rows(page.get()).empty());
    EXPECT_TRUE(watch.seen().shown);
    EXPECT_FALSE(watch.seen().text.isEmpty());
}

TEST_F(HostKeysPageTest, ButtonsFollowTheSelectionAndColumnsTheWidth)
{
    Add(keys[0], "one.example", "", 22);
    Add(keys[1], "two.example", "", 22);
    auto page = MakePage();
    EXPECT_EQ(Buttons(page.get()), "1111");  // row 0 selected at construction
    Select(page.get(), {});
    EXPECT_EQ(Buttons(page.get()), "0100");
    Select(page.get(), {0, 1});
    EXPECT_EQ(Buttons(page.get()), "0111");
    page->OnSetActive();
    const int width = Tree(page.get())->width();
    EXPECT_EQ(Tree(page.get())->columnWidth(0), width * 3 / 4);
    EXPECT_EQ(Tree(page.get())->columnWidth(1), width / 4);
    // The Delete key deletes like the button.
    Select(page.get(), {0});
    ModalScript script({script.Box(QMessageBox::Yes)});
    Tree(page.get())->setFocus();
    QTest::keyClick(Tree(page.get()), Qt::Key_Delete);
    twtest::PumpUntil([&script] { return !script.boxes.empty(); });
    EXPECT_EQ(script.boxes, (std::vector<std::string>{"Do you want to delete the selected host key(s)?"}));
    EXPECT_EQ(Rows(page.get()).size(), 1u);
}

TEST_F(HostKeysPageTest, ViewShowsTheFileAndItsFingerprintsAndCopies)
{
    Add(keys[0], "one.example", "127.0.0.1", 22);
    // The digests of the key's blob, from the OpenSSH line.
    const std::string line = twtest::ReadFileContents(keys[0]);
    const QByteArray blob =
        QByteArray::fromBase64(QByteArray::fromStdString(line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1)));
    auto page = MakePage();
    QString shownText, sha2, sha1, md5;
    Qt::TextFormat format = Qt::AutoText;
    bool openAfterCopies = false;
    QApplication::clipboard()->clear();
    ModalScript script({[&](QDialog* dialog) {
        ASSERT_EQ(dialog->objectName(), "ViewHostKeyDialog");
        shownText = Child<QLabel>(dialog, "plabelHostKey")->text();
        format = Child<QLabel>(dialog, "plabelHostKey")->textFormat();
        sha2 = Child<QLabel>(dialog, "plabelSHA2Fingerprint")->text();
        sha1 = Child<QLabel>(dialog, "plabelSHA1Fingerprint")->text();
        md5 = Child<QLabel>(dialog, "plabelMD5Fingerprint")->text();
        auto* box = Child<QDialogButtonBox>(dialog, "pbtnboxCopyClose");
        QPushButton* copy = box->button(QDialogButtonBox::Ok);
        EXPECT_EQ(copy->text(), "Copy Text");
        copy->click();
        copy->click();
        openAfterCopies = dialog->isVisible();
        box->button(QDialogButtonBox::Close)->click();
    }});
    Click(Child<QPushButton>(page.get(), "pbtnViewKey"));
    EXPECT_EQ(script.done(), 1u);
    EXPECT_TRUE(openAfterCopies);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_NE(shownText.indexOf("BEGIN SSH2 PUBLIC KEY"), -1) << shownText.toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(), shownText);
    EXPECT_EQ(sha2.toStdString(), Colons(QCryptographicHash::hash(blob, QCryptographicHash::Sha256)));
    EXPECT_EQ(sha1.toStdString(), Colons(QCryptographicHash::hash(blob, QCryptographicHash::Sha1)));
    EXPECT_EQ(md5.toStdString(), Colons(QCryptographicHash::hash(blob, QCryptographicHash::Md5)));
}

// Fills the import dialog's fields and presses OK.
ModalScript::Step FillHost(const char* host, const char* address, const char* port)
{
    return [=](QDialog* dialog) {
        Child<QLineEdit>(dialog, "peditHostname")->setText(host);
        Child<QLineEdit>(dialog, "peditIPAddress")->setText(address);
        Child<QLineEdit>(dialog, "peditPort")->setText(port);
        Child<QDialogButtonBox>(dialog, "pbtnboxOkCancel")->button(QDialogButtonBox::Ok)->click();
    };
}

TEST(ImportHostKeyDialogTest, ChecksItsFields)
{
    keytools::HomeFolder home;
    struct Case {
        const char* name;
        const char* host;
        const char* address;
        const char* port;
        const char* message;  // null: accepted
        const char* focus;
    } cases[] = {
        {"empty_port", "h.example", "", "", "Please enter an integer between 0 and 65535.", "peditPort"},
        {"port_too_large", "h.example", "", "70000", "Please enter an integer between 0 and 65535.", "peditPort"},
        {"address_not_numeric", "h.example", "not-an-address", "22", "The IP address is not a valid numeric address.",
         "peditIPAddress"},
        {"no_names", "", "", "22", "You must provide either a hostname or an IP address.", "peditHostname"},
        {"host_any_port", "h.example", "", "0", nullptr, ""},
        {"address_only", "", "::1", "22", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SSH2::ImportHostKeyDialog dialog(nullptr);
        dialog.show();
        Child<QLineEdit>(&dialog, "peditHostname")->setText(c.host);
        Child<QLineEdit>(&dialog, "peditIPAddress")->setText(c.address);
        Child<QLineEdit>(&dialog, "peditPort")->setText(c.port);
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        dialog.OnImportOK();
        twtest::PumpUntil([&] { return watch.seen().shown || dialog.result() == QDialog::Accepted; });
        if (!c.message) {
            EXPECT_FALSE(watch.seen().shown);
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.GetHostName(), c.host);
            EXPECT_EQ(dialog.GetPort(), atoi(c.port));
            continue;
        }
        EXPECT_EQ(keytools::Shown(watch.seen()), c.message);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.focusWidget() ? dialog.focusWidget()->objectName().toStdString() : "", c.focus);
        if (std::string(c.focus) == "peditPort" && *c.port) {
            EXPECT_TRUE(Child<QLineEdit>(&dialog, "peditPort")->hasSelectedText());
        }
    }
}

TEST_F(HostKeysPageTest, ImportAddsTheKeyForTheHostAndSelectsIt)
{
    Add(keys[1], "one.example", "", 22);
    auto page = MakePage();
    std::string title, filter;
    ModalScript script({[&](QDialog* dialog) {
                            title = dialog->windowTitle().toStdString();
                            filter = qobject_cast<QFileDialog*>(dialog)->nameFilters().join(";;").toStdString();
                            keytools::ChooseFile(keys[0])(dialog);
                        },
                        FillHost("localhost", "127.0.0.1", "2022")});
    Click(Child<QPushButton>(page.get(), "pbtnImportKey"));
    EXPECT_EQ(script.done(), 2u);
    EXPECT_EQ(script.unexpected, 0);
    EXPECT_EQ(title, "Select the SSH2 host key file");
    // The chooser shows "*.*" as the toolkit's "*".
    EXPECT_EQ(filter, "All Files (*);;Public-key files (*.pub)");
    // Read back through the database: the entry and its key.
    VUnknownPointer<SSH2::IHostKeyDatabase> db(SSH2::CreateHostKeyDatabase(folder.c_str()));
    ASSERT_EQ(db->Load("localhost", "127.0.0.1", 2022, false), 1);
    std::unique_ptr<SSH2::PublicKey> pub = LoadPublic(keys[0]);
    EXPECT_TRUE(db->FindKey(pub.get()));
    QTreeWidget* tree = Tree(page.get());
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(1));
    EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "localhost (127.0.0.1)");
    EXPECT_EQ(Buttons(page.get()), "1111");
}

TEST_F(HostKeysPageTest, ImportRefusesWhatItCannotTakeOrTheUserDeclines)
{
    const std::string weak = home.File("weak");
    ASSERT_TRUE(keytools::MakeWeakRsaKey(weak));
    const std::string garbage = home.dir().Write("garbage.pub", "no key here\n");
    // A certificate as ssh-keygen signs it.
    ASSERT_EQ(keytest::RunTool({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", home.File("ca")}).exitCode, 0);
    ASSERT_EQ(keytest::RunTool({"ssh-keygen", "-q", "-s", home.File("ca"), "-I", "host", "-h", "-n", "localhost",
                                home.File("host_ed25519.pub")})
                  .exitCode,
              0);
    const std::string cert = home.File("host_ed25519-cert.pub");
    auto page = MakePage();
    {
        ModalScript script({keytools::ChooseFile(weak + ".pub"), script.Box(QMessageBox::No)});
        Click(Child<QPushButton>(page.get(), "pbtnImportKey"));
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0], "The host key being imported from the file:\n " + weak +
                                       ".pub\nhas a public exponent of three, which means that it\nis possible that "
                                       "signatures using this key may be forged.\nThis is US-CERT Vulnerability Note "
                                       "VU#845620.\nSee https://www.kb.cert.org/vuls/id/845620 for more "
                                       "information.\nDo you wish to continue?");
        EXPECT_EQ(script.unexpected, 0);
    }
    for (const std::string& bad : {garbage, cert}) {
        SCOPED_TRACE(bad);
        ModalScript script({keytools::ChooseFile(bad), script.Box(QMessageBox::Ok)});
        Click(Child<QPushButton>(page.get(), "pbtnImportKey"));
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_FALSE(script.boxes[0].empty());
        EXPECT_EQ(script.unexpected, 0);
    }
    EXPECT_TRUE(Rows(page.get()).empty());
    EXPECT_EQ(Count(nullptr, nullptr, 0), 0);
}

// A page whose keys all report themselves certificates.
class CertificatePage : public SSH2::HostKeysPage {
public:
    using HostKeysPage::HostKeysPage;

protected:
    bool IsCertificateKey(SSH2::PublicKey*) override { return true; }
};

TEST_F(HostKeysPageTest, ACertificateAsksFirst)
{
    CertificatePage page(&config);
    page.show();
    ModalScript script({keytools::ChooseFile(keys[0]), script.Box(QMessageBox::No)});
    Click(Child<QPushButton>(&page, "pbtnImportKey"));
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].substr(0, 41), "This file contains a digital certificate.");
    EXPECT_EQ(script.unexpected, 0);
    EXPECT_EQ(Count(nullptr, nullptr, 0), 0);
}

std::vector<std::string> FileNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& file : QDir(QString::fromStdString(folder)).entryList(QDir::Files))
        names.push_back(file.toStdString());
    return names;
}

TEST_F(HostKeysPageTest, ExportAsksForAFileThatIsThere)
{
    const std::string extra = home.File("host_third");
    ASSERT_EQ(keytest::RunTool({"ssh-keygen", "-q", "-t", "ecdsa", "-N", "", "-f", extra}).exitCode, 0);
    Add(keys[0], "a.example", "", 22);
    Add(keys[1], "b.example", "", 22);
    Add(extra + ".pub", "c.example", "", 22);
    const std::string target = home.File("export");
    mkdir(target.c_str(), 0700);
    {
        VUnknownPointer<SSH2::IHostKeyDatabase> db(SSH2::CreateHostKeyDatabase(folder.c_str()));
        ASSERT_EQ(db->Load("b.example", "", 22, false), 1);
        ASSERT_EQ(db->CopyEntryTo(target.c_str(), false), 0);
    }
    const std::vector<std::string> before = FileNames(target);
    ASSERT_EQ(before.size(), 1u);
    const std::string question =
        "A host key for \"b.example\" already exists in the specified directory.\n\nDo you want to overwrite it?";
    struct Case {
        const char* name;
        std::vector<int> rows;
        QMessageBox::StandardButton answer;
        std::vector<std::string> boxes;
        size_t files;
    } cases[] = {
        {"yes_overwrites", {0, 1, 2}, QMessageBox::Yes, {question, "Successfully exported 3 host key(s)."}, 3},
        {"no_skips", {0, 1, 2}, QMessageBox::No, {question, "Successfully exported 2 host key(s)."}, 3},
        {"cancel_reports_those_before", {0, 1, 2}, QMessageBox::Cancel,
         {question, "Successfully exported 1 host key(s)."}, 2},
        {"cancel_first_no_report", {1, 0}, QMessageBox::Cancel, {question}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : FileNames(target))
            if (name != before[0])
                unlink((target + "/" + name).c_str());
        auto page = MakePage();
        std::vector<std::string> rows = Rows(page.get());
        ASSERT_EQ(rows, (std::vector<std::string>{"a.example|22", "b.example|22", "c.example|22"}));
        Select(page.get(), c.rows);
        ModalScript script({keytools::ChooseFile(target), script.Box(c.answer), script.Box(QMessageBox::Ok)});
        Click(Child<QPushButton>(page.get(), "pbtnExportKey"));
        EXPECT_EQ(script.boxes, c.boxes);
        EXPECT_EQ(FileNames(target).size(), c.files);
    }
    // A target that cannot be written.
    auto page = MakePage();
    Select(page.get(), {0});
    const std::string blocked = home.dir().Write("plain-file", "x") + "/sub";
    ModalScript script({script.Box(QMessageBox::Ok)});
    page->ExportKeys(VString(blocked.c_str()));
    EXPECT_EQ(script.boxes, (std::vector<std::string>{"Export of key for host \"a.example\" failed."}));
    EXPECT_EQ(script.unexpected, 0);
}

TEST_F(HostKeysPageTest, DeleteRemovesEntriesAndMovesTheSelection)
{
    Add(keys[0], "a.example", "", 22);
    Add(keys[1], "b.example", "", 22);
    Add(keys[0], "c.example", "", 22);  // shares a's key... as a separate file
    Add(keys[1], "d.example", "", 22);
    auto page = MakePage();
    QTreeWidget* tree = Tree(page.get());
    {
        // No keeps everything.
        Select(page.get(), {1});
        ModalScript script({script.Box(QMessageBox::No)});
        Click(Child<QPushButton>(page.get(), "pbtnDelete"));
        EXPECT_EQ(Rows(page.get()).size(), 4u);
    }
    {
        // Row 1 current, rows 1 and 2 go: row 1 is selected again.
        tree->setCurrentItem(tree->topLevelItem(1));
        Select(page.get(), {1, 2});
        ModalScript script({script.Box(QMessageBox::Yes)});
        Click(Child<QPushButton>(page.get(), "pbtnDelete"));
        EXPECT_EQ(script.boxes, (std::vector<std::string>{"Do you want to delete the selected host key(s)?"}));
        EXPECT_EQ(Rows(page.get()), (std::vector<std::string>{"a.example|22", "d.example|22"}));
        EXPECT_EQ(tree->currentItem(), tree->topLevelItem(1));
        EXPECT_EQ(Count("b.example", "", 22), 0);
        EXPECT_EQ(Count("c.example", "", 22), 0);
        EXPECT_EQ(Count("a.example", "", 22), 1);
    }
    {
        // A row whose entry went behind the page's back stops the walk; the
        // rows deleted before it stay deleted.
        VUnknownPointer<SSH2::IHostKeyDatabase> db(SSH2::CreateHostKeyDatabase(folder.c_str()));
        ASSERT_EQ(db->Load("d.example", "", 22, false), 1);
        ASSERT_TRUE(db->RemoveEntry());
        Select(page.get(), {0, 1});
        ModalScript script({script.Box(QMessageBox::Yes), script.Box(QMessageBox::Ok)});
        Click(Child<QPushButton>(page.get(), "pbtnDelete"));
        EXPECT_EQ(script.boxes.size(), 2u);
        EXPECT_EQ(Rows(page.get()), (std::vector<std::string>{"d.example|22"}));
        EXPECT_EQ(Count("a.example", "", 22), 0);
    }
    {
        // The last row: the list empties and only Import stays.
        VUnknownPointer<SSH2::IHostKeyDatabase> db(SSH2::CreateHostKeyDatabase(folder.c_str()));
        std::unique_ptr<SSH2::PublicKey> pub = LoadPublic(keys[1]);
        ASSERT_TRUE(db->AddKey(pub.get(), "d.example", "", 22, false));
        Select(page.get(), {0});
        ModalScript script({script.Box(QMessageBox::Yes)});
        Click(Child<QPushButton>(page.get(), "pbtnDelete"));
        EXPECT_TRUE(Rows(page.get()).empty());
        EXPECT_EQ(Buttons(page.get()), "0100");
        EXPECT_EQ(Count(nullptr, nullptr, 0), 0);
        // No key file is left behind.
        for (const std::string& name : FileNames(folder))
            EXPECT_EQ(name, "HostKeyDB.txt");
    }
}

TEST_F(HostKeysPageTest, TheFolderAndTheRevocationSwitch)
{
    Add(keys[0], "a.example", "", 22);
    const std::string other = home.File("other");
    mkdir(other.c_str(), 0700);
    auto page = MakePage();
    auto* edit = Child<QLineEdit>(page.get(), "peditHostKeyDbLocation");
    EXPECT_EQ(edit->text().toStdString(), folder);
    // A finished edit naming another folder reloads.
    keytools::Type(edit, other);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(Rows(page.get()).empty());
    keytools::Type(edit, folder);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(Rows(page.get()).size(), 1u);
    // The browse button writes the choice and reloads.
    {
        ModalScript script({keytools::ChooseFile(other)});
        Click(Child<QToolButton>(page.get(), "pbtnBrowse"));
        EXPECT_EQ(edit->text().toStdString(), other);
        EXPECT_TRUE(Rows(page.get()).empty());
    }
    // A folder that cannot be written keeps the page.
    {
        const std::string blocked = home.dir().Write("plain", "x") + "/sub";
        edit->setText(QString::fromStdString(blocked));
        ModalScript script({script.Box(QMessageBox::Ok)});
        EXPECT_FALSE(page->UpdateData());
        EXPECT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(page->focusWidget(), edit);
        EXPECT_EQ(config.GetHostKeyDatabaseLocation().GetString(), folder);
    }
    // A folder with a variable, left as it is, keeps its variable.
    setenv("TW_HOSTKEY_TEST", folder.c_str(), 1);
    config.SetHostKeyDatabaseLocation("%TW_HOSTKEY_TEST%");
    config.SetCheckCertificateRevocation(false);
    auto second = MakePage();
    EXPECT_EQ(Rows(second.get()).size(), 1u);
    Click(Child<QCheckBox>(second.get(), "pcheckCertificateRevokeList"));
    EXPECT_TRUE(second->UpdateData());
    EXPECT_EQ(std::string(config.GetHostKeyDatabaseLocation().GetString()), "%TW_HOSTKEY_TEST%");
    EXPECT_TRUE(config.IsCheckCertificateRevocation());
}

// On a real display: the page with the row-text cases, the two dialogs
// and the global public-key page with its fingerprints.
TEST_F(HostKeysPageTest, DISABLED_Screenshots)
{
    Add(keys[0], "beta.example", "192.0.2.8", 22);
    Add(keys[1], "192.0.2.7", "192.0.2.7", 2222);
    Add(keys[0], "delta.example", "", 0);
    Add(keys[1], "", "198.51.100.4", 22);
    auto page = MakePage();
    page->OnSetActive();
    twtest::UntilShown(page.get());
    twtest::SaveScreenshot(page.get(), "host_keys_page");
    ModalScript script({[](QDialog* dialog) {
                            dialog->adjustSize();
                            twtest::UntilShown(dialog);
                            twtest::SaveScreenshot(dialog, "host_key_view_dialog");
                            dialog->reject();
                        }});
    Select(page.get(), {0});
    Click(Child<QPushButton>(page.get(), "pbtnViewKey"));
    SSH2::ImportHostKeyDialog import(nullptr);
    import.show();
    twtest::UntilShown(&import);
    twtest::SaveScreenshot(&import, "host_key_import_dialog");
    config.SetIdentityFilename(keys[0].c_str());
    SSH2::GlobalPublicKeyPage publicKey(&config, 0);
    publicKey.resize(460, 420);
    publicKey.show();
    twtest::UntilShown(&publicKey);
    twtest::SaveScreenshot(&publicKey, "global_public_key_page");
}

TEST(HostKeysPageOnX, Screenshots)
{
    twtest::RunScreenshotsUnderXvfb("HostKeysPageTest.DISABLED_Screenshots",
                                    {"host_keys_page", "host_key_view_dialog", "host_key_import_dialog",
                                     "global_public_key_page"});
}

// The SSH module's page sets make these pages once the library is set up.
TEST(SshGlobalPageFactories, TheLibraryPutsItsPagesInTheTable)
{
    keytools::HomeFolder home;
    SSH2GlobalPageFactories empty;
    SetSSH2GlobalPageFactories(empty);
    std::unique_ptr<VPropertyTreePage> placeholder(NewHostKeysPage(nullptr));
    EXPECT_NE(placeholder->objectName(), "HostKeysPage");
    SSH2::InstallSshGlobalPageFactories();
    std::unique_ptr<VPropertyTreePage> hostKeys(NewHostKeysPage(nullptr));
    std::unique_ptr<VPropertyTreePage> publicKey(NewGlobalPublicKeyPage(nullptr));
    EXPECT_EQ(hostKeys->objectName(), "HostKeysPage");
    EXPECT_EQ(publicKey->objectName(), "GlobalPublicKeyPage");
    SetSSH2GlobalPageFactories(empty);
    ReleaseSSH2GlobalConfig();
}

}  // namespace
