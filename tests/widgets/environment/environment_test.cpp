/*
 * Checks the helpers around the program's windows: environment and language set-up, user data
 * folders, texts for numbers and colours, launcher scripts and file checks. Much of what they
 * touch belongs to the whole process, such as environment variables, the application name, the
 * default locale and the folder overrides, so tests set these back before they end. Where a helper
 * reports failure in a message box, a MessageBoxWatch is set up before the call to answer it. The
 * launcher tests read back the written script, and one also runs it in a shell.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLineEdit>
#include <QStandardPaths>

#include <string>

#include "foundation/base/platform_utils.h"
#include "foundation/files/user_data_dirs.h"
#include "foundation/reports/message_table.h"
#include "foundation/reports/report_message.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/environment/app_environment.h"
#include "widgets/environment/desktop_launcher.h"
#include "widgets/environment/number_texts.h"
#include "widgets/environment/ui_texts.h"
#include "widget_test_support.h"

namespace {

TEST(Environment, LangIsSetOnlyWhenMissing)
{
    const char* saved = getenv("LANG");
    // A later setenv may invalidate the pointer from getenv, so the value is copied; after that,
    // saved only tells whether LANG was set at all.
    std::string keep = saved ? saved : "";
    setenv("LANG", "C", 1);
    SetDefaultLangEnvironment();
    EXPECT_STREQ(getenv("LANG"), "C");
    // An empty LANG counts as set and is left alone.
    setenv("LANG", "", 1);
    SetDefaultLangEnvironment();
    EXPECT_STREQ(getenv("LANG"), "");
    unsetenv("LANG");
    SetDefaultLangEnvironment();
    EXPECT_STREQ(getenv("LANG"), "en_US.UTF-8");
    if (saved)
        setenv("LANG", keep.c_str(), 1);
    else
        unsetenv("LANG");
}

TEST(Environment, ApplicationAndOrganisationNames)
{
    twtest::App();
    SetApplicationNames("Portage");
    EXPECT_EQ(QCoreApplication::applicationName(), "Portage");
    EXPECT_EQ(QCoreApplication::organizationName(), "Tarnwick");
    QCoreApplication::setApplicationName("WidgetTest");
}

TEST(Environment, InterfaceLanguage)
{
    // "FR_ca" and "fr" both select fr_CA, so case does not matter and the region may be missing.
    // "f", null and "de_DE" fall back to en_US, and the call still returns true.
    struct Case {
        const char* configured;
        const char* language;
        const char* sample;   // 0x61330034 in that table
    } cases[] = {
        {"FR_ca", "fr_CA", "FR:New..."},
        {"fr", "fr_CA", "FR:New..."},
        {"f", "en_US", "New..."},
        {nullptr, "en_US", "New..."},
        {"de_DE", "en_US", "New..."},
    };
    for (const Case& c : cases) {
        VString language("unset");
        EXPECT_TRUE(SelectInterfaceLanguage(c.configured, language));
        EXPECT_EQ(language, c.language);
        EXPECT_EQ(GetNewItemText(), c.sample) << (c.configured ? c.configured : "null");
    }
    VString back;
    // Back to English, which the interface texts checked further down rely on.
    SelectInterfaceLanguage(nullptr, back);
}

TEST(Environment, UserDataFoldersUnderTheHomeFolder)
{
    twtest::App();
    VString home;
    ASSERT_TRUE(GetHomeFolder(home));
    // As the program starts, without the folders of a test program's own.
    VString testMessages = SetMessagesFolderOverride(VString());
    // Setting an override hands back the previous one, kept here to be restored once
    // InitUserDataDirectories has run without them.
    VString testAppData = SetApplicationDataFolderOverride(VString());
    InitUserDataDirectories();
    SetMessagesFolderOverride(testMessages);
    SetApplicationDataFolderOverride(testAppData);
    EXPECT_EQ(GetMessagesFolder(), (std::string(home.GetString()) + "/.tarnwick/Messages").c_str());
    VString appData;
    ASSERT_TRUE(GetApplicationDataFolder(appData));
    EXPECT_EQ(appData, (std::string(home.GetString()) + "/.tarnwick/WidgetTest").c_str());
}

TEST(Environment, TranslationThatDoesNotLoadIsNotInstalled)
{
    twtest::App();
    QObject parent;
    LoadTranslation(L"NoSuchProgram", "fr_CA", &parent);
    // One object stays under the parent although nothing was loaded; translate giving back the
    // source text shows that no translation is active.
    EXPECT_EQ(parent.findChildren<QObject*>().size(), 1);
    EXPECT_EQ(QCoreApplication::translate("BrowseForFolder", "Browse For Folder"), "Browse For Folder");
}

TEST(NumberTexts, RoundingAndDecimalText)
{
    // The results match adding half a thousandth and cutting toward zero, so negative values do
    // not go to the nearest: -1234.6 thousandths plus 0.5 is -1234.1, which becomes -1234.
    struct Case {
        double in;
        double rounded;
    } cases[] = {{1.23449, 1.234}, {1.23461, 1.235}, {-1.2346, -1.234}, {0.0005, 0.001}, {2.0, 2.0}};
    for (const Case& c : cases) {
        double v = c.in;
        RoundToThousandths(v);
        EXPECT_DOUBLE_EQ(v, c.rounded) << c.in;
    }
    // In thousandths this is 1e15, too large for a 32-bit integer, and it has to come back
    // unchanged.
    double huge = 1e12;
    RoundToThousandths(huge);
    EXPECT_DOUBLE_EQ(huge, 1e12);
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(FormatDecimalText(0.25049), "0.25");
    EXPECT_EQ(FormatDecimalText(12.3456), "12.346");
    // The text follows the default locale, hence the decimal comma below. Trailing zeros are
    // dropped in either locale: 0.25049 rounds to 0.250 and shows as 0.25.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::Canada));
    EXPECT_EQ(FormatDecimalText(0.75), "0,75");
    QLocale::setDefault(QLocale::c());
}

TEST(UiTexts, ColoursListsAndKeyFunctionNames)
{
    // The first form keeps red in the lowest byte; the second has blue there, red in the third
    // byte and alpha on top. 0x00123456 therefore becomes 563412 with FF in front, and on the way
    // back the alpha is dropped.
    const uint32_t colours[][2] = {
        {0x000000FF, 0xFFFF0000}, {0x00FF0000, 0xFF0000FF}, {0x0000FF00, 0xFF00FF00}, {0x00123456, 0xFF563412}};
    for (const auto& c : colours) {
        EXPECT_EQ(ColorRefToQRgb(c[0]), c[1]) << std::hex << c[0];
        EXPECT_EQ(QRgbToColorRef(c[1]), c[0]) << std::hex << c[1];
    }
    EXPECT_EQ(QRgbToColorRef(0x80123456), 0x00563412u);

    EXPECT_EQ(GetSelectSessionItemText(), "Select Session...");
    EXPECT_EQ(GetNewItemText(), "New...");
    ASSERT_EQ(GetKeyFunctionTypeCount(), 10);
    const char* names[] = {"Send String", "Menu Function", "Scroll Bar Function", "Telnet Function",
                           "TN3270 Function", "VT Function", "SSH Function", "Run Script",
                           "Launch Application", "Disable"};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(GetKeyFunctionTypeName(i), names[i]);
    EXPECT_EQ(GetKeyFunctionTypeName(10), "");
    EXPECT_FALSE(AlignFloatingWindowToOwner());
}

TEST(UiTexts, SensitiveEditIsBackspacedEmpty)
{
    twtest::App();
    QLineEdit edit;
    ClearSensitiveLineEdit(&edit);
    EXPECT_EQ(edit.text(), "");
    // The symbol takes two UTF-16 units in a QString and the cursor stands inside the text, so
    // clearing has to cope with a surrogate pair and with characters on both sides of the cursor.
    edit.setText(QString::fromUcs4(U"pass\U0001F511word"));
    edit.setCursorPosition(2);
    ClearSensitiveLineEdit(&edit);
    EXPECT_EQ(edit.text(), "");
    EXPECT_FALSE(edit.isUndoAvailable() && edit.text() != "");
}

TEST(DesktopLauncher, QuotesEveryWordAndKeepsTheFileInTheFolder)
{
    twtest::App();
    twtest::TempDir dir("launcher");
    twtest::TempDir outside("launcher-outside");
    std::string marker = outside.File("ran");
    // A session name and arguments that a shell would otherwise act on.
    std::string arguments = "/S \"folder/My Session\" $(touch " + marker + ") ;touch " + marker + " 'q'";
    // Slashes and leading dots in the name become underscores, which leaves a single file name in
    // the folder. In "../.hidden/evil" the two dots and the slash give three underscores, while
    // the dot before "hidden" no longer leads and stays.
    ASSERT_TRUE(WriteLauncherScript("/bin/echo", arguments.c_str(), dir.path().c_str(), "../.hidden/evil", nullptr));
    std::string script = dir.File("___.hidden_evil.sh");
    struct stat info;
    ASSERT_EQ(stat(script.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    std::string contents = twtest::ReadFileContents(script);
    EXPECT_EQ(contents.substr(0, 10), "#!/bin/sh\n");
    EXPECT_NE(contents.find("'/bin/echo' '/S' 'folder/My Session' '$(touch'"), std::string::npos) << contents;
    // A single quote inside a word closes the quoting, adds an escaped quote and opens the quoting
    // again.
    EXPECT_NE(contents.find(" ''\\''q'\\''' &"), std::string::npos) << contents;

    // The shell passes every word through untouched.
    twtest::ProcessResult run = twtest::RunProcess({"/bin/sh", script});
    EXPECT_EQ(run.exitCode, 0);
    // The trailing & lets the shell exit before the command is done, so the marker gets 200 ms to
    // appear before its absence counts.
    usleep(200 * 1000);
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "a word was run as a command";

    // A second script of the same name replaces the first.
    ASSERT_TRUE(WriteLauncherScript("/bin/true", "", dir.path().c_str(), "../.hidden/evil", nullptr));
    EXPECT_EQ(twtest::ReadFileContents(script), "#!/bin/sh\n'/bin/true' &\n");
    EXPECT_EQ(LauncherFileName("...dots.in.name"), "___dots.in.name.sh");
    // Spaces and tabs both separate words, and blanks at either end add no empty word.
    EXPECT_EQ(LauncherCommand("prog", "  a\tb  "), "'prog' 'a' 'b' &");
}

TEST(DesktopLauncher, UnwritableFolderNamesTheFileAndTheSystemError)
{
    twtest::App();
    twtest::TempDir dir("launcher");
    // Opening a path below a plain file fails with ENOTDIR whatever the user's rights, so the
    // failure occurs for root as well.
    std::string file = dir.Write("not-a-folder", "x");
    twtest::MessageBoxWatch watch(QMessageBox::Ok);
    EXPECT_FALSE(WriteLauncherScript("/bin/true", "", file.c_str(), "name", nullptr));
    EXPECT_TRUE(watch.seen().shown);
    VString reason = GetSystemErrorText(ENOTDIR);
    reason.TrimRight();
    EXPECT_EQ(watch.seen().text.trimmed().toStdString(),
              "The file \"" + file + "/name.sh\" could not be created: " + reason.GetString());
}

TEST(DesktopLauncher, CreatesOnTheDesktop)
{
    twtest::App();
    twtest::TempDir config("launcher-config");
    std::string desktop = config.path() + "/Desktop";
    mkdir(desktop.c_str(), 0700);
    // QStandardPaths takes the desktop folder from user-dirs.dirs under XDG_CONFIG_HOME, so this
    // moves it into the test's own folder.
    config.Write("user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + desktop + "\"\n");
    const char* saved = getenv("XDG_CONFIG_HOME");
    std::string keep = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    // Stops the test before a script is written if the redirection did not take hold.
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString(), desktop);
    EXPECT_TRUE(CreateDesktopLauncher("/bin/true", "", "Session", nullptr));
    EXPECT_EQ(access((desktop + "/Session.sh").c_str(), X_OK), 0);
    // A desktop folder not made yet is made.
    std::string words = desktop + "/Words.sh";
    // rmdir removes only an empty folder, so the script goes first.
    unlink((desktop + "/Session.sh").c_str());
    rmdir(desktop.c_str());
    // An array entry is one word as it stands: its spaces do not split it, unlike those in the
    // string form.
    VStringArray list;
    list.Add(VString("it's a word"));
    EXPECT_TRUE(CreateDesktopLauncher("/bin/echo", list, "Words", nullptr));
    EXPECT_EQ(twtest::ReadFileContents(words), "#!/bin/sh\n'/bin/echo' 'it'\\''s a word' &\n");
    if (saved)
        setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST(FileChecks, ExistsAndCertificate)
{
    twtest::App();
    twtest::TempDir dir("checks");
    // Null, an empty name and a folder all pass, so no watch is needed here.
    EXPECT_TRUE(CheckFileExists(nullptr));
    EXPECT_TRUE(CheckFileExists(""));
    EXPECT_TRUE(CheckFileExists(dir.path().c_str()));
    std::string missing = dir.File("missing.pfx");
    {
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        EXPECT_FALSE(CheckFileExists(missing.c_str()));
        EXPECT_EQ(watch.seen().text.toStdString(), "The file '" + missing + "' was not found.");
    }
    QLineEdit edit;
    edit.setText(QString::fromStdString(missing));
    {
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        EXPECT_FALSE(CheckFileExistsEdit(&edit, missing.c_str()));
        // On failure the whole text is left selected in the edit, ready to be typed over.
        EXPECT_EQ(edit.selectedText().toStdString(), missing);
    }

    EXPECT_TRUE(CheckCertificateFile("  ", ""));
    {
        // A folder exists but is no certificate.
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        EXPECT_FALSE(CheckCertificateFile(dir.path().c_str(), ""));
        EXPECT_EQ(watch.seen().text.trimmed(), "The specified certificate is not valid.");
    }

    std::string key = dir.File("key.pem"), cert = dir.File("cert.pem"), pfx = dir.File("client.pfx");
    // -nodes writes the key without a passphrase, so neither this command nor the export below
    // stops to ask for one.
    twtest::ProcessResult made = twtest::RunProcess({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                                     "-keyout", key, "-out", cert, "-days", "2", "-subj",
                                                     "/CN=client"});
    if (made.exitCode != 0)
        TW_SKIP_WITHOUT_PEER("openssl req failed: " + made.errors);
    made = twtest::RunProcess({"openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", pfx,
                               "-passout", "pass:"});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    // Blanks before the path are ignored.
    EXPECT_TRUE(CheckCertificateFile(("  " + pfx).c_str(), ""));
    edit.setText(QString::fromStdString(pfx));
    EXPECT_TRUE(CheckCertificateFileEdit(&edit, pfx.c_str()));
}

}  // namespace
