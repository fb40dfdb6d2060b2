// The Monitor Server Properties dialog: its checks and password placeholder
// without a window, and the dialog as a user meets it, with a screenshot.
#include "halyard/monitor/monitor_server_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "halyard/monitor/monitor_host_key.h"
#include "ssh/library_startup.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"
#include "options/screenshot_support.h"

namespace {

using Halyard::MonitorServerDialogBase;
using Check = MonitorServerDialogBase::Check;

// One row of the table: what goes into the user name and port fields, and the result and message
// expected back. The port is text, since an empty field and letters must be expressible too.
struct FieldCase {
    const char* name;
    const char* user;
    const char* port;
    Check check;
    const char* text;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

// Each refused row has just one bad field, so the table doesn't pin which check runs first. "22a"
// begins with a valid port: a parser that stopped at the first letter would read 22 and accept it.
const FieldCase kFieldCases[] = {
    {"EmptyPort", "mon", "", Check::PortEmpty, "Enter a positive integer."},
    {"PortZero", "mon", "0", Check::PortRange, "Please enter an integer between 1 and 65535."},
    {"PortTooLarge", "mon", "70000", Check::PortRange, "Please enter an integer between 1 and 65535."},
    {"PortNotANumber", "mon", "22a", Check::PortRange, "Please enter an integer between 1 and 65535."},
    {"BlankUserName", "   ", "2222", Check::UserName, "Invalid username."},
    {"Accepted", "  mon", "2222", Check::Ok, ""},
};

class MonitorFieldCheck : public testing::TestWithParam<FieldCase> {};

TEST_P(MonitorFieldCheck, StartTakesTheFieldsOnlyWhenTheyPass)
{
    // The starting values differ from everything the rows enter, so a value that was taken can be
    // told from one that was kept.
    MonitorServerDialogBase base(VString("10.1.1.1:22"), VString("old"), VString(""), false, VString());
    Check check = base.TakeFields(VString(GetParam().user), VString("pw"), VString("127.0.0.1"),
                                  VString(GetParam().port), true);
    EXPECT_EQ(check, GetParam().check);
    EXPECT_EQ(std::string(MonitorServerDialogBase::CheckText(check).GetString()), GetParam().text);
    if (check == Check::Ok) {
        EXPECT_EQ(std::string(base.UserName().GetString()), "mon") << "leading blanks go";
        EXPECT_EQ(std::string(base.ListenAddress().GetString()), "127.0.0.1:2222");
        EXPECT_TRUE(base.AllowRemoteInput());
    } else {
        // A refused call must leave the object as it was. In the PortTooLarge row "mon" is a good
        // name, yet "old" has to stay: nothing is stored until every field has passed.
        EXPECT_EQ(std::string(base.UserName().GetString()), "old");
        EXPECT_EQ(std::string(base.ListenAddress().GetString()), "10.1.1.1:22");
    }
}

// The row's name becomes the test's suffix, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Fields, MonitorFieldCheck, testing::ValuesIn(kFieldCases),
                         [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST(MonitorServerDialogBaseTest, AnUntouchedPlaceholderKeepsTheOldPasswordAndAnEditReplacesIt)
{
    MonitorServerDialogBase base(VString("0.0.0.0:22"), VString("mon"), VString("old-secret"), false, VString());
    EXPECT_EQ(std::string(base.InitialPasswordText().GetString()), "********");
    VString shown;
    // Focus in empties the field while the placeholder still stands; leaving it empty without an
    // edit brings the eight asterisks back.
    ASSERT_TRUE(base.OnPasswordFocusIn(&shown));
    EXPECT_TRUE(shown.IsEmpty());
    ASSERT_TRUE(base.OnPasswordFocusOut(VString(""), &shown));
    EXPECT_EQ(std::string(shown.GetString()), "********");
    // The asterisks are passed in as the password text, but with no edit reported they mean
    // "unchanged", and the stored password survives.
    ASSERT_EQ(base.TakeFields(VString("mon"), VString("********"), VString("0.0.0.0"), VString("22"), false),
              Check::Ok);
    EXPECT_EQ(std::string(base.Password().GetString()), "old-secret");

    // This call alone separates an emptied field from an untouched one. The same empty text that
    // restored the placeholder above now counts as the user's choice.
    base.OnPasswordEdited();
    EXPECT_FALSE(base.OnPasswordFocusOut(VString(""), &shown)) << "an edit ends the placeholder";
    ASSERT_EQ(base.TakeFields(VString("mon"), VString(""), VString("0.0.0.0"), VString("22"), false), Check::Ok);
    EXPECT_TRUE(base.Password().IsEmpty()) << "an emptied field is the new password";

    MonitorServerDialogBase none(VString(""), VString(""), VString(""), false, VString());
    EXPECT_TRUE(none.InitialPasswordText().IsEmpty());
    // No address chosen: loopback, with every interface still offered.
    EXPECT_EQ(std::string(none.ListenAddresses().front().GetString()), "0.0.0.0");
    // The cast turns a negative index into a huge one, so this one comparison rejects both ends
    // before the index is used below.
    ASSERT_LT(size_t(none.InitialAddressIndex()), none.ListenAddresses().size());
    EXPECT_EQ(std::string(none.ListenAddresses()[size_t(none.InitialAddressIndex())].GetString()), "127.0.0.1");
    EXPECT_EQ(std::string(none.InitialPortText().GetString()), "22");
}

class MonitorServerDialogTest : public testing::Test {
protected:
    // Runs once, ahead of the suite's first test: widgets need the application object to exist
    // before they are constructed.
    static void SetUpTestSuite()
    {
        twtest::App();
        VReportMessageParams result;
        SSH2::Initialize(&result);
    }
    // A missing child is reported by name but doesn't stop the test, so the caller must check the
    // pointer before using it.
    template <class T>
    T* Find(QWidget* in, const char* name)
    {
        T* widget = in->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // What ssh-keygen makes of the RFC 4716 public key, without "MD5:".
    std::string KeygenMd5(const std::string& publicKey)
    {
        // The first ssh-keygen converts the key to OpenSSH form, the second reads that from
        // standard input and prints size, hash and comment, and cut keeps the hash.
        auto result = twtest::RunProcess(
            {"sh", "-c", "ssh-keygen -i -f '" + publicKey + "' | ssh-keygen -l -E md5 -f - | cut -d' ' -f2"});
        std::string text = result.output;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text.rfind("MD5:", 0) == 0 ? text.substr(4) : text;
    }
    twtest::TempDir dir{"tw-monitor-dialog"};
};

TEST_F(MonitorServerDialogTest, ABadPortIsRefusedInABoxAndStartReturnsTheChoices)
{
    if (!twtest::HaveProgram("ssh-keygen"))
        TW_SKIP_WITHOUT_PEER("ssh-keygen is not installed");
    std::string key = dir.File("hostkey");
    VReportMessageParams report;
    ASSERT_TRUE(Halyard::CreateMonitorHostKeyFiles(VString(key.c_str()), "ssh-ed25519", report)) << report.GetText();
    // The dialog writes its accepted choices back to this object, which is read at the end.
    // Declared first, it also outlives the dialog.
    MonitorServerDialogBase base(VString("127.0.0.1:2200"), VString("mon"), VString("kept"), false,
                                 VString(key.c_str()));
    Halyard::MonitorServerDialog dialog(base, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* user = Find<QLineEdit>(&dialog, "peditUsername");
    auto* password = Find<QLineEdit>(&dialog, "peditPassword");
    auto* port = Find<QLineEdit>(&dialog, "peditPort");
    auto* address = Find<QComboBox>(&dialog, "pcomboListenIp");
    auto* allow = Find<QCheckBox>(&dialog, "pchkAllowInput");
    auto* md5 = Find<QLabel>(&dialog, "plblMD5Fingerprint");
    auto* sha1 = Find<QLabel>(&dialog, "plblSHA1Fingerprint");
    auto* start = Find<QPushButton>(&dialog, "pbtnStart");
    ASSERT_TRUE(user && password && port && address && allow && md5 && sha1 && start);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Monitor Server Properties");
    EXPECT_EQ(password->text().toStdString(), "********");
    EXPECT_EQ(port->text().toStdString(), "2200");
    EXPECT_EQ(address->itemText(0).toStdString(), "0.0.0.0");
    EXPECT_EQ(address->currentText().toStdString(), "127.0.0.1");
    EXPECT_EQ(md5->text().toStdString(), KeygenMd5(key + ".pub"));
    // Twenty bytes give 40 hex digits and 19 colons, 59 characters in all.
    EXPECT_EQ(sha1->text().toStdString().size(), 59u) << "twenty hex bytes joined by colons";

    // Selecting first makes the typed digits replace "2200" rather than add to it.
    port->selectAll();
    QTest::keyClicks(port, "70000");
    {
        // The watch has to be in place before the click, because the box comes up while the click
        // is being handled.
        twtest::MessageBoxWatch box;
        QTest::mouseClick(start, Qt::LeftButton);
        EXPECT_EQ(box.seen().code, 0xE133000Du);
        EXPECT_EQ(box.seen().text.toStdString(), "Please enter an integer between 1 and 65535.");
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(port->hasSelectedText()) << "the field is given back selected";

    port->selectAll();
    QTest::keyClicks(port, "2201");
    // The box starts unchecked, so one Space turns remote input on.
    allow->setFocus();
    QTest::keyClick(allow, Qt::Key_Space);
    QApplication::processEvents();
    twtest::SaveScreenshot(&dialog, "monitor_server_dialog");
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(std::string(base.ListenAddress().GetString()), "127.0.0.1:2201");
    // The password field was never touched and still showed asterisks, so the original must come
    // through Start.
    EXPECT_EQ(std::string(base.Password().GetString()), "kept");
    EXPECT_TRUE(base.AllowRemoteInput());
}

}  // namespace
