// The local and remote port-forward windows driven by typing: the port
// copying, the order of the checks with the focus on the refused field, and
// what OK writes into the entry.
#include "options/forwarding/local_forward_dialog.h"
#include "options/forwarding/remote_forward_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "forward_test_support.h"
#include "screenshot_support.h"
#include "window_test_support.h"
#include "tests/foundation/qt_test_loop.h"

namespace {

using twtest::Forward;

std::string S(const QString& text) { return text.toStdString(); }

using twtest::Child;

void Show(QDialog& d) { twtest::ShowActive(d); }

void Type(QDialog& d, const char* field, const char* text)
{
    auto* edit = Child<QLineEdit>(d, field);
    edit->setFocus();
    edit->selectAll();
    if (*text)
        QTest::keyClicks(edit, text);
    else
        QTest::keyClick(edit, Qt::Key_Delete);
}

// Presses OK; the message shown ("" for none).
std::string Ok(QDialog& d)
{
    return twtest::MessageOf([&] {
        Child<QDialogButtonBox>(d, "pboxOkCancel")->button(QDialogButtonBox::Ok)->click();
        twtest::UntilQueuedRan();
    });
}

class ForwardDialogs : public ::testing::Test {
protected:
    ForwardDialogs() { page.window = &window; }
    struct AppFirst {
        AppFirst() { twtest::App(); }
    } app;
    QWidget window;
    twtest::TablePage page;
};

TEST_F(ForwardDialogs, LocalPortIsCopiedUntilTheUserTypesADestinationPort)
{
    SSH2::PortForwardItem entry;
    PortForwardEditLocalDialog dialog(&entry, &page);
    Show(dialog);
    EXPECT_EQ(dialog.parentWidget(), &window);
    auto* remote = Child<QLineEdit>(dialog, "peditRemotePort");
    Type(dialog, "peditLocalPort", "8080");
    EXPECT_EQ(S(remote->text()), "8080");
    Type(dialog, "peditRemotePort", "22");
    Type(dialog, "peditLocalPort", "9090");
    EXPECT_EQ(S(remote->text()), "22");
    Type(dialog, "peditRemotePort", "");
    Type(dialog, "peditLocalPort", "7070");
    EXPECT_EQ(S(remote->text()), "7070");
}

TEST_F(ForwardDialogs, LocalChecksRunInOrderWithTheFocusOnTheRefusedField)
{
    page.table.AddUnique(Forward("taken", "", "2222"));
    struct Step {
        const char* field;   // what is typed before OK
        const char* text;
        const char* message;
        const char* focus;
    } steps[] = {
        {"peditName", "", "Please provide a descriptive name for your forwarded connection.", "peditName"},
        {"peditName", "web", "Please provide a value for Local Port.", "peditLocalPort"},
        {"pchkUseBindAddress", "", "The IP address is not a valid numeric address.", "peditBindAddress"},
        {"peditBindAddress", "127.0.0.1", "Please provide a value for Local Port.", "peditLocalPort"},
        {"peditLocalPort", "2222",
         "The Local Port '2222' is being used by the forwarded connection named 'taken'.  Please choose a different "
         "port.",
         "peditLocalPort"},
        {"peditLocalPort", "0", "The Local Port must be between 1 and 65535.", "peditLocalPort"},
        {"pchkHost", "", "The Local Port must be between 1 and 65535.", "peditLocalPort"},
        {"peditLocalPort", "8080", "Hostname must contain the name or IP address of the host.", "peditHostname"},
        {"peditHostname", "  db.example  ", "Application '/no/such' was not found.", "peditApplication"},
        {"peditRemotePort", "0", "The Remote Port must be between 1 and 65535.", "peditRemotePort"},
        {"peditRemotePort", "5432", "Application '/no/such' was not found.", "peditApplication"},
    };
    SSH2::PortForwardItem entry;
    entry.application = "/no/such";
    const SSH2::PortForwardItem before = entry;
    PortForwardEditLocalDialog dialog(&entry, &page);
    Show(dialog);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.message);
        if (std::string(step.field).rfind("pchk", 0) == 0)
            QTest::mouseClick(Child<QCheckBox>(dialog, step.field), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        else
            Type(dialog, step.field, step.text);
        EXPECT_EQ(Ok(dialog), step.message);
        EXPECT_EQ(dialog.focusWidget(), Child<QWidget>(dialog, step.focus));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(entry == before);
    }
    Type(dialog, "peditApplication", "/bin/sh");
    Type(dialog, "peditArguments", " -c true");
    EXPECT_EQ(Ok(dialog), "");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_STREQ(entry.name.GetString(), "web");
    EXPECT_STREQ(entry.bindAddress.GetString(), "127.0.0.1");
    EXPECT_STREQ(entry.listenPortText.GetString(), "8080");
    EXPECT_EQ(entry.listenPort, 8080);
    EXPECT_STREQ(entry.destHost.GetString(), "db.example");
    EXPECT_EQ(entry.useDestHost, 1);
    EXPECT_STREQ(entry.destPortText.GetString(), "5432");
    EXPECT_EQ(entry.destPort, 5432);
    EXPECT_STREQ(entry.application.GetString(), "/bin/sh");
    EXPECT_STREQ(entry.arguments.GetString(), " -c true");
    EXPECT_EQ(entry.id, before.id);
}

TEST_F(ForwardDialogs, ADynamicForwardNeedsANameAndALocalPortOnly)
{
    SSH2::PortForwardItem entry = Forward("socks", "10.0.0.1", "1080", "kept.example", "99", true);
    entry.application = "/bin/sh";
    PortForwardEditLocalDialog dialog(&entry, &page);
    Show(dialog);
    for (const char* name : {"pchkHost", "peditHostname", "peditRemotePort", "peditApplication", "pbtnBrowse",
                             "peditArguments"})
        EXPECT_FALSE(Child<QWidget>(dialog, name)->isEnabled()) << name;
    EXPECT_TRUE(Child<QWidget>(dialog, "peditBindAddress")->isEnabled());
    // The bind box unchecked: the address goes, the check uses 127.0.0.1.
    QTest::mouseClick(Child<QCheckBox>(dialog, "pchkUseBindAddress"), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    Child<QLineEdit>(dialog, "peditApplication")->setText("/no/such");
    EXPECT_EQ(Ok(dialog), "Application '/no/such' was not found.");
    Child<QLineEdit>(dialog, "peditApplication")->setText("");
    EXPECT_EQ(Ok(dialog), "");
    EXPECT_EQ(entry.dynamic, 1);
    EXPECT_EQ(entry.destPort, 0);
    EXPECT_STREQ(entry.destHost.GetString(), "kept.example");
    EXPECT_STREQ(entry.destPortText.GetString(), "99");
    EXPECT_STREQ(entry.bindAddress.GetString(), "");
}

TEST_F(ForwardDialogs, BrowseAsksForTheApplication)
{
    SSH2::PortForwardItem entry;
    PortForwardEditLocalDialog dialog(&entry, &page);
    Show(dialog);
    std::string title;
    QStringList filters;
    twtest::ModalWatch answer([&](QDialog* d) {
        title = S(d->windowTitle());
        if (auto* files = qobject_cast<QFileDialog*>(d))
            filters = files->nameFilters();
        d->reject();
    });
    Child<QPushButton>(dialog, "pbtnBrowse")->click();
    EXPECT_EQ(title, "Select Application");
    ASSERT_EQ(filters.size(), 1);
    // The chooser reads "*.*" as every file.
    EXPECT_EQ(S(filters[0]), "All Files (*)");
}

TEST_F(ForwardDialogs, RemoteDialogMirrorsParsesFirstAndKeepsTheApplication)
{
    page.table.AddUnique(Forward("vnc", "10.0.0.1", "5900"));
    SSH2::PortForwardItem entry;
    entry.application = "/bin/true";
    entry.arguments = "-x";
    PortForwardEditRemoteDialog dialog(&entry, &page);
    Show(dialog);
    auto* local = Child<QLineEdit>(dialog, "peditLocalPort");
    Type(dialog, "peditName", "desk");
    EXPECT_EQ(Ok(dialog), "Please provide a value for Remote Port.");
    EXPECT_EQ(dialog.focusWidget(), Child<QWidget>(dialog, "peditRemotePort"));
    Type(dialog, "peditRemotePort", "5900");
    EXPECT_EQ(S(local->text()), "5900");
    Type(dialog, "peditLocalPort", "5901");
    Type(dialog, "peditRemotePort", "5902");
    EXPECT_EQ(S(local->text()), "5901");
    // Another bind address does not free the port text.
    Type(dialog, "peditRemotePort", "5900");
    QTest::mouseClick(Child<QCheckBox>(dialog, "pchkUseBindAddress"), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    Type(dialog, "peditRemoteIPAddress", "10.0.0.2");
    EXPECT_EQ(Ok(dialog),
              "The Remote Port '5900' is being used by the forwarded connection named 'vnc'.  Please choose a "
              "different port.");
    Type(dialog, "peditRemotePort", "05900");
    Child<QLineEdit>(dialog, "peditLocalHostname")->setText(" kept ");
    EXPECT_EQ(Ok(dialog), "");
    EXPECT_STREQ(entry.listenPortText.GetString(), "05900");
    EXPECT_EQ(entry.listenPort, 5900);
    EXPECT_STREQ(entry.destPortText.GetString(), "5901");
    EXPECT_EQ(entry.destPort, 5901);
    EXPECT_STREQ(entry.destHost.GetString(), " kept ");
    EXPECT_EQ(entry.useDestHost, 0);
    EXPECT_STREQ(entry.bindAddress.GetString(), "10.0.0.2");
    EXPECT_STREQ(entry.application.GetString(), "/bin/true");
    EXPECT_STREQ(entry.arguments.GetString(), "-x");
    EXPECT_EQ(entry.dynamic, 0);
}

TEST_F(ForwardDialogs, CancelLeavesTheEntry)
{
    SSH2::PortForwardItem entry = Forward("web", "", "8080", "db", "5432");
    const SSH2::PortForwardItem before = entry;
    PortForwardEditRemoteDialog remote(&entry, &page);
    Show(remote);
    Type(remote, "peditName", "other");
    Child<QDialogButtonBox>(remote, "pboxOkCancel")->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(remote.result(), QDialog::Rejected);
    EXPECT_TRUE(entry == before);
}

// Run in a child process on the Xvfb display by the test below.
TEST(ForwardScreens, DISABLED_Shots)
{
    twtest::App();
    twtest::TablePage page;
    SSH2::PortForwardItem fixed = Forward("db", "127.0.0.1", "5432", "db.example", "5432");
    fixed.application = "/usr/bin/psql";
    fixed.arguments = "-h localhost";
    SSH2::PortForwardItem dynamic = Forward("socks", "", "1080", "", "", true);
    SSH2::PortForwardItem remote = Forward("vnc", "", "5900", "", "5900");
    {
        PortForwardEditLocalDialog dialog(&fixed, &page);
        dialog.show();
        twtest::UntilShown(&dialog);
        twtest::SaveScreenshot(&dialog, "forward_local_fixed");
    }
    {
        PortForwardEditLocalDialog dialog(&dynamic, &page);
        dialog.show();
        twtest::UntilShown(&dialog);
        twtest::SaveScreenshot(&dialog, "forward_local_dynamic");
    }
    {
        PortForwardEditRemoteDialog dialog(&remote, &page);
        dialog.show();
        twtest::UntilShown(&dialog);
        twtest::SaveScreenshot(&dialog, "forward_remote");
    }
}

TEST(ForwardScreens, ScreenshotsUnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("ForwardScreens.DISABLED_Shots",
                                    {"forward_local_fixed", "forward_local_dynamic", "forward_remote"});
}

}  // namespace
