// Sessions edited in the session options dialog, saved as the callers save
// them, loaded again and opened in the terminal client against real
// servers: the logon pairs log in on telnetd by themselves, the remote
// command runs on sshd, and the emulation and size reach sshd's pty.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <ctime>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "../connection/connection_test_support.h"
#include "halyard/mainframe/tab_names.h"
#include "halyard/scripting/logon_script.h"
#include "halyard/session/session_services.h"
#include "halyard/transfers/zmodem_session.h"
#include "protocols/protocol_test_support.h"
#include "ssh/settings/ssh2_global_config.h"
#include "session/session_bed.h"
#include "support/process.h"
#include "support/socat_peer.h"
#include "support/sshd_peer.h"
#include "support/telnetd_peer.h"
#include "support/temp_dir.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/main_frame.h"
#include "halyard/view/term_view.h"
#include "options/ansi_color_support.h"
#include "options/screenshot_support.h"
#include "options/session_options/keyword_list_dialog.h"
#include "options/session_options/session_options_support.h"

namespace {

using twtest::BedSession;
using twtest::SessionOptionsBed;
using twtest::Widget;

class TerminalRegistry : public ::testing::Environment {
public:
    void SetUp() override
    {
        twtest::App();
        conntest::StartWidgetRuntime();
        twtest::RegisterTerminalProtocols();
        twtest::RegisterTerminalSshModules();
        Halyard::InstallLogonScripts();
        Halyard::InstallZmodemEngine();
        // The program's session log writer; the rest of its services stay out.
        Halyard::SetSessionLogFactory(Halyard::CreateSessionLog);
    }
};

const auto* g_registry = ::testing::AddGlobalTestEnvironment(new TerminalRegistry);

// Answers the expect/send dialog with `send` typed into its send field.
void AnswerPair(QDialog* d, const std::string& send)
{
    d->findChild<QLineEdit*>("peditSend")->setText(QString::fromStdString(send));
    d->findChild<QDialogButtonBox*>("pbtnOkCancel")->button(QDialogButtonBox::Ok)->click();
}

// The file's lines with `key`'s line replaced by one holding `value`.
std::string WithLine(const std::string& ini, const std::string& key, const std::string& value)
{
    std::string out;
    size_t at = 0;
    while (at < ini.size()) {
        size_t end = ini.find('\n', at);
        std::string line = ini.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.compare(0, key.size() + 1, key + "=") != 0)
            out += line + "\n";
        at = end == std::string::npos ? ini.size() : end + 1;
    }
    return out + key + "=" + value + "\n";
}

// A session's view in a main window, sized to 24 by 80 cells and shown.
struct ShownView {
    explicit ShownView(SessionConfig* config) : view(config, &frame, 24, 80)
    {
        view.resize(int(80 * view.GetCellWidth() + 0.999), int(24 * view.GetCellHeight()));
        view.show();
    }
    // The text of the rows kept, one line each.
    std::string Screen()
    {
        std::string all;
        Halyard::TermScreen* lines = view.GetSession()->GetScreen();
        for (int row = lines->GetFirstRow(); row < lines->GetRows(); ++row) {
            const Halyard::ITerminalRow* line = lines->GetRow(row);
            all += (line ? twtest::Utf8(line->GetText(line->GetUsedLength())) : std::string()) + "\n";
        }
        return all;
    }

    // Connects and waits for the shell to settle.
    ::testing::AssertionResult Connect(twtest::SshdPeer& sshd)
    {
        VReportMessageParams report;
        if (!view.GetDocument()->Connect(report))
            return ::testing::AssertionFailure() << report.GetText();
        if (!twtest::PumpUntil([&] { return view.GetSession()->GetState() == Halyard::kStateConnected; }, 30000))
            return ::testing::AssertionFailure() << Screen() << sshd.Log();
        if (!twtest::PumpUntil([&] { return twtest::AtShellPrompt(Screen()); }, 30000))
            return ::testing::AssertionFailure() << "no shell prompt\n" << Screen();
        return ::testing::AssertionSuccess();
    }
    // Types the command and waits until the screen holds `shown`.
    ::testing::AssertionResult Run(const std::string& command, const std::string& shown)
    {
        twtest::TypeText(view.GetSession(), command);
        if (!twtest::PumpUntil([&] { return Screen().find(shown) != std::string::npos; }, 20000))
            return ::testing::AssertionFailure() << Screen();
        if (!twtest::PumpUntil([&] { return twtest::AtShellPrompt(Screen()); }, 20000))
            return ::testing::AssertionFailure() << "no shell prompt after the command\n" << Screen();
        return ::testing::AssertionSuccess();
    }
    // The view as painted, also saved as the named screenshot.
    QImage Shot(const char* name)
    {
        QImage image = view.grab().toImage();
        image.save(QString::fromStdString(twtest::ScreenshotPath(name)), "PNG");
        return image;
    }
    // The screen row (counted from the first row kept) of the last line
    // that `match` accepts; -1 for none.
    int RowOf(const std::function<bool(const std::string&)>& match)
    {
        std::istringstream lines(Screen());
        std::string line;
        int row = -1;
        for (int i = 0; std::getline(lines, line); ++i)
            if (match(line))
                row = view.GetSession()->GetScreen()->GetFirstRow() + i;
        return row;
    }

    Halyard::MainFrame frame;
    Halyard::TermView view;
};

class EditedSession : public ::testing::Test {
protected:
    EditedSession() : hostKeys_("hostkeys")
    {
        // Halyard alone: the transfer side of its registry is not loaded.
        SetFileClientInstalled(false);
        GetSSH2GlobalConfig()->m_hostKeyDatabase.SetValue(hostKeys_.path().c_str());
        GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
    }
    void TearDown() override { twtest::EndSession(session_); }

    // Runs the dialog on the stored session, saves what OK left and opens
    // the session loaded again.
    BedSession* EditSaveAndOpen(const char* path, std::function<void(SessionOptionsDialog&)> edit)
    {
        VUnknownPointer<SessionConfig> config = bed_.Load(path);
        int answer = twtest::RunDialog(&bed_.Global(), config.Get(), {}, [&](SessionOptionsDialog& d) {
            edit(d);
            twtest::PressOk(d);
        });
        EXPECT_EQ(answer, 1);
        bed_.Save(*config);
        VUnknownPointer<SessionConfig> saved = bed_.Load(path);
        // Sized from the stored keys, as the main window opens a session.
        TerminalConfig& terminal = saved->GetTerminalConfig();
        session_ = new BedSession(saved.Get(), terminal.m_rows.GetValue(), terminal.m_cols.GetValue());
        VReportMessageParams report;
        EXPECT_TRUE(session_->Connect(report)) << report.GetText();
        return session_;
    }
    // An SSH2 session to sshd that logs in with the peer's client key.
    void StoreSsh(const char* path, twtest::SshdPeer& sshd)
    {
        VUnknownPointer<SessionConfig> config(new SessionConfig());
        config->SetSessionPath(path);
        config->SetTerminalProtocolName("SSH2");
        config->SetTransferProtocolName("None");
        config->GetTerminalConnectConfig()->SetHostName("127.0.0.1");
        config->GetTerminalConnectConfig()->SetPort(uint16_t(sshd.port()));
        bed_.Save(*config);
        char port[16];
        snprintf(port, sizeof port, "%08x", unsigned(sshd.port()));
        std::string ini = bed_.Ini(path);
        for (const std::pair<std::string, std::string>& line :
             std::vector<std::pair<std::string, std::string>>{{"S:\"Username\"", sshd.user()},
                                                              {"S:\"SSH2 Authentications V2\"", "publickey"},
                                                              {"D:\"Use Global Public Key\"", "00000000"},
                                                              {"S:\"Identity Filename V2\"", sshd.clientKeyPath()},
                                                              {"D:\"[SSH2] Port\"", port}})
            ini = WithLine(ini, line.first, line.second);
        bed_.Put(path, ini);
    }

    SessionOptionsBed bed_{true};
    BedSession* session_ = nullptr;

private:
    twtest::TempDir hostKeys_;
};

// The default rows get the account and its password (hidden); telnetd's
// /bin/login is answered by the logon run with nothing typed.
TEST_F(EditedSession, TelnetLogonPairsLogInByThemselves)
{
    twtest::TelnetdPeer telnetd;
    TW_START_PEER_OR_SKIP(telnetd);
    const std::string& user = telnetd.user();
    const std::string& password = telnetd.password();
    {
        VUnknownPointer<SessionConfig> config(new SessionConfig());
        config->SetSessionPath("tn");
        config->SetTerminalProtocolName("Telnet");
        config->SetTransferProtocolName("None");
        config->GetTerminalConnectConfig()->SetHostName("127.0.0.1");
        config->GetTerminalConnectConfig()->SetPort(uint16_t(telnetd.port()));
        bed_.Save(*config);
    }
    BedSession* session = EditSaveAndOpen("tn", [&](SessionOptionsDialog& d) {
        twtest::Select(d, {"Connection", "Logon Actions"});
        Widget<QCheckBox>(d, "pchkUseLoginScript")->click();
        auto* list = Widget<QTreeWidget>(d, "ptreeExpectSend");
        ASSERT_EQ(list->topLevelItemCount(), 2);
        const std::string sends[] = {user, password};
        for (int row = 0; row < 2; ++row) {
            list->setCurrentItem(list->topLevelItem(row));
            twtest::ModalWatch watch([&](QDialog* pair) { AnswerPair(pair, sends[row]); });
            Widget<QPushButton>(d, "pbtnEditExpectSend")->click();
        }
        EXPECT_EQ(list->topLevelItem(1)->text(1).toStdString(), "********");
    });
    EXPECT_EQ(bed_.Ini("tn").find(password), std::string::npos) << "the password is stored encrypted";
    ASSERT_TRUE(session->WaitState(Halyard::kStateConnected)) << session->ScreenText();
    ASSERT_TRUE(session->WaitScreen("assword:", 15000)) << session->ScreenText();
    ASSERT_TRUE(twtest::PumpUntil([&] { return twtest::AtShellPrompt(session->ScreenText()); }, 20000))
        << "the shell's prompt after the login\n" << session->ScreenText();
    twtest::TypeText(session, "echo IN$((40+2))SIDE; id -un\r");
    // login prints its password prompt and only then turns echo off with a
    // flush: the password waits until the host is quiet, so none is lost.
    EXPECT_TRUE(session->WaitScreen("IN42SIDE\n" + user + "\n", 15000)) << session->ScreenText();
    EXPECT_EQ(session->ScreenText().find(password), std::string::npos) << "the password is not echoed";
}

TEST_F(EditedSession, Ssh2RemoteCommandRunsOnTheServer)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    StoreSsh("cmd", sshd);
    BedSession* session = EditSaveAndOpen("cmd", [](SessionOptionsDialog& d) {
        twtest::Select(d, {"Connection", "Logon Actions"});
        Widget<QCheckBox>(d, "pchkUseShellCommand")->click();
        Widget<QLineEdit>(d, "peditShellCommand")->setText("echo RC$((6*7))MARK; sleep 30");
    });
    EXPECT_TRUE(session->WaitScreen("RC42MARK", 30000)) << session->ScreenText() << "\n" << sshd.Log();
}

TEST_F(EditedSession, Ssh2EmulationAndSizeReachThePty)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    StoreSsh("emu", sshd);
    BedSession* session = EditSaveAndOpen("emu", [](SessionOptionsDialog& d) {
        twtest::Select(d, {"Terminal", "Emulation"});
        twtest::Choose(Widget<QComboBox>(d, "pcomboEmulationType"), "Xterm");
        Widget<QRadioButton>(d, "pradioRetain")->click();
        Widget<QLineEdit>(d, "peditRows")->setText("30");
        Widget<QLineEdit>(d, "peditColumns")->setText("100");
    });
    std::string ini = bed_.Ini("emu");
    EXPECT_NE(ini.find("S:\"Emulation\"=Xterm"), std::string::npos) << ini;
    ASSERT_TRUE(session->WaitState(Halyard::kStateConnected, 30000)) << session->ScreenText() << sshd.Log();
    ASSERT_TRUE(twtest::PumpUntil([&] { return twtest::AtShellPrompt(session->ScreenText()); }, 30000))
        << "the shell's prompt\n" << session->ScreenText();
    twtest::TypeText(session, "echo T=$TERM; echo S=$(stty size)=$((6*7))\r");
    EXPECT_TRUE(session->WaitScreen("T=xterm\nS=30 100=42", 20000)) << session->ScreenText();
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The log, modem and window pages of an SSH2 session: the log named by
// its codes opens on connect with the connect line, sz lands in the
// download folder, and the title is the one the main window gives its tab.
TEST_F(EditedSession, Ssh2LogDownloadFolderAndTitle)
{
    if (!twtest::HaveProgram("sz"))
        TW_SKIP_WITHOUT_PEER("lrzsz (sz) is not installed");
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    twtest::TempDir out("tw-options-out");
    std::string down = out.path() + "/down";
    mkdir(down.c_str(), 0700);
    StoreSsh("logged", sshd);
    BedSession* session = EditSaveAndOpen("logged", [&](SessionOptionsDialog& d) {
        twtest::Select(d, {"Terminal", "Log File"});
        Widget<QLineEdit>(d, "peditLogFile")->setText(QString::fromStdString(out.path() + "/%S-%D.log"));
        Widget<QCheckBox>(d, "pchkStart")->click();
        Widget<QLineEdit>(d, "peditUponConnect")->setText("connected to %H");
        twtest::Select(d, {"Terminal", "X/Y/Zmodem"});
        Widget<QLineEdit>(d, "peditDownloadDirectory")->setText(QString::fromStdString(down));
        twtest::Select(d, {"Terminal", "Appearance", "Window"});
        Widget<QCheckBox>(d, "pchkUseTitleBar")->click();
        Widget<QLineEdit>(d, "peditTitleBar")->setText("build box");
    });
    ASSERT_TRUE(session->WaitState(Halyard::kStateConnected, 30000)) << session->ScreenText() << sshd.Log();

    time_t now = time(nullptr);
    char day[8];
    strftime(day, sizeof day, "%d", gmtime(&now));
    std::string log = out.path() + "/logged-" + day + ".log";
    ASSERT_TRUE(twtest::PumpUntil([&] { return ReadAll(log).find('\n') != std::string::npos; }, 10000))
        << log << " holds '" << ReadAll(log) << "'; " << (session->reports.empty() ? "" : session->reports.front());
    std::string first = ReadAll(log).substr(0, ReadAll(log).find('\n'));
    if (!first.empty() && first.back() == '\r')
        first.pop_back();
    // The log is UTF-8 text without a byte-order mark.
    EXPECT_EQ(first, "connected to 127.0.0.1");

    ASSERT_TRUE(twtest::PumpUntil([&] { return twtest::AtShellPrompt(session->ScreenText()); }, 30000))
        << "the shell's prompt\n" << session->ScreenText();
    twtest::TypeText(session, "f=$(mktemp); head -c 200000 /dev/urandom > $f; echo SRC=$f=; sz -b $f; echo done-$?\r");
    ASSERT_TRUE(session->WaitScreen("done-0", 60000)) << session->ScreenText();
    std::smatch source;
    std::string screen = session->ScreenText();
    ASSERT_TRUE(std::regex_search(screen, source, std::regex("SRC=(/[^=\n]+)=\n"))) << screen;
    std::string sent = ReadAll(source[1]);
    std::string name = source[1].str().substr(source[1].str().rfind('/') + 1);
    EXPECT_EQ(sent.size(), 200000u);
    EXPECT_TRUE(ReadAll(down + "/" + name) == sent) << "the file in the download folder differs";
    remove(source[1].str().c_str());

    EXPECT_EQ(Halyard::TabBaseName(session->GetConfigPtr(), "", false, nullptr), "build box");
}

// The session's scheme and its own ANSI table, the red changed on the ANSI
// Color page: sshd's shell prints in that red on the scheme's blue.
TEST_F(EditedSession, Ssh2SessionDrawsItsSchemeAndItsOwnAnsiRed)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    StoreSsh("colors", sshd);
    {
        VUnknownPointer<SessionConfig> config = bed_.Load("colors");
        TerminalConfig& t = config->GetTerminalConfig();
        t.m_colorScheme.SetValue("White / Blue");
        t.m_ansiColor.SetValue(true);
        // The scheme gives the default colours; the text's own colour
        // still comes from the session's table.
        t.m_schemeOverridesAnsi.SetValue(true);
        t.m_normalFont.SetValue(VLogFont(16, "DejaVu Sans Mono"));
        bed_.Save(*config);
    }
    const uint32_t kRed = 0x002040E0u;   // 0x00BBGGRR
    VUnknownPointer<SessionConfig> config = bed_.Load("colors");
    int answer = twtest::RunDialog(&bed_.Global(), config.Get(), {}, [&](SessionOptionsDialog& d) {
        twtest::Select(d, {"Terminal", "Appearance", "ANSI Color"});
        Widget<QCheckBox>(d, "pchkUseGlobalAnsiColors")->click();
        twtest::ChooseColors chooser({kRed});
        twtest::AnsiButton(d, 1)->click();
        twtest::PressOk(d);
    });
    ASSERT_EQ(answer, 1);
    bed_.Save(*config);
    VUnknownPointer<SessionConfig> saved = bed_.Load("colors");
    ASSERT_FALSE(saved->GetTerminalConfig().m_useGlobalAnsiColors.GetValue());

    ShownView shown(saved.Get());
    Halyard::TermView& view = shown.view;
    ASSERT_TRUE(shown.Connect(sshd));
    Halyard::TermSessionQt* session = view.GetSession();
    auto screen = [&] { return shown.Screen(); };
    ASSERT_TRUE(
        shown.Run("clear; printf '\\033[31m%s%s\\033[0m\\n' WWWWWWWW WWWWWWWW\r", "WWWWWWWWWWWWWWWW"));
    QImage image = shown.Shot("halyard_scheme_ansi_red");
    // The row the red text is on (the text's rows count from the first
    // row kept, above the screen).
    int row = shown.RowOf([](const std::string& line) {
        return line.find("WWWWWWWWWWWWWWWW") != std::string::npos && line.find(' ') == std::string::npos;
    });
    ASSERT_GE(row, 0) << screen();
    const QRgb blue = qRgb(0, 0, 0xFF);
    // Strokes are smoothed against the blue: the cores are the changed red
    // (0xE0, 0x40, 0x20), far from the table's default (0xA0, 0, 0).
    int reds = 0, others = 0;
    const int top = int(row * view.GetCellHeight()), bottom = int((row + 1) * view.GetCellHeight());
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < int(16 * view.GetCellWidth()); ++x) {
            QRgb p = image.pixel(x, y);
            if (p == blue)
                continue;
            if (qRed(p) >= 0xC0 && qGreen(p) >= 0x30 && qBlue(p) <= 0x60)
                ++reds;
            else if (qRed(p) > qBlue(p) && qGreen(p) < 0x10)
                ++others;   // a red without green: the default one
        }
    EXPECT_GT(reds, 30) << "text pixels in the session's own red";
    EXPECT_EQ(others, 0);
    // A blank cell far from the text has the scheme's background.
    EXPECT_EQ(image.pixel(image.width() - 3, image.height() - 3), blue);
    EXPECT_EQ(image.pixel(int(70.5 * view.GetCellWidth()), int((row + 0.5) * view.GetCellHeight())), blue);
    session->Disconnect();
    EXPECT_TRUE(twtest::PumpUntil([&] { return !session->GetStream(); })) << "the stream's close";
}

// A keyword list made from the Appearance page with the style "Color": the
// word sshd's shell prints is drawn in the keyword's colour, and only the
// word.
TEST_F(EditedSession, Ssh2KeywordIsDrawnInItsColour)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    StoreSsh("keywords", sshd);
    {
        VUnknownPointer<SessionConfig> config = bed_.Load("keywords");
        config->GetTerminalConfig().m_normalFont.SetValue(VLogFont(16, "DejaVu Sans Mono"));
        bed_.Save(*config);
    }
    VUnknownPointer<SessionConfig> config = bed_.Load("keywords");
    int answer = twtest::RunDialog(&bed_.Global(), config.Get(), {}, [&](SessionOptionsDialog& d) {
        twtest::Select(d, {"Terminal", "Appearance"});
        Widget<QCheckBox>(d, "pchkColor")->setChecked(true);
        Widget<QCheckBox>(d, "pchkRV")->setChecked(false);
        {
            twtest::ModalWatch watch([](QDialog* modal) {
                auto* list = qobject_cast<KeywordListPropertiesDialog*>(modal);
                ASSERT_TRUE(list);
                list->findChild<QLineEdit*>("peditDictionaryName")->setText("Errors");
                list->findChild<QLineEdit*>("peditKeyword")->setText("error");
                list->OnAdd();
                list->OnOK();
            });
            auto* names = Widget<QComboBox>(d, "pcomboHighlightName");
            names->setCurrentIndex(names->count() - 1);
        }
        EXPECT_EQ(Widget<QComboBox>(d, "pcomboHighlightName")->currentText(), "Errors");
        twtest::PressOk(d);
    });
    ASSERT_EQ(answer, 1);
    bed_.Save(*config);
    VUnknownPointer<SessionConfig> saved = bed_.Load("keywords");
    EXPECT_STREQ(saved->GetTerminalConfig().m_keywordSet.GetValue().GetString(), "Errors");
    EXPECT_TRUE(saved->GetTerminalConfig().m_highlightColor.GetValue());
    EXPECT_NE(bed_.folder.Read("Keywords/Errors.ini").find("\"error\",000000ff,00000000"), std::string::npos);
    bed_.folder.Open();

    ShownView shown(saved.Get());
    Halyard::TermView& view = shown.view;
    ASSERT_TRUE(shown.Connect(sshd));
    Halyard::TermSessionQt* session = view.GetSession();
    auto screen = [&] { return shown.Screen(); };
    // The command line itself holds no "error".
    ASSERT_TRUE(shown.Run("clear; printf 'an %s here\\n' err'or'\r", "an error here"));
    QImage image = shown.Shot("halyard_keyword_colour");
    int row = shown.RowOf([](const std::string& line) { return line.rfind("an error here", 0) == 0; });
    ASSERT_GE(row, 0) << screen();
    // Red pixels (the keyword's 0x000000FF) inside the word's cells, none
    // in the rest of the row.
    auto isRed = [](QRgb p) { return qRed(p) >= 0xC0 && qGreen(p) <= 0x60 && qBlue(p) <= 0x60; };
    int inside = 0, outside = 0;
    const int top = int(row * view.GetCellHeight()), bottom = int((row + 1) * view.GetCellHeight());
    const int wordLeft = int(3 * view.GetCellWidth()), wordRight = int(8 * view.GetCellWidth());
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < int(20 * view.GetCellWidth()); ++x) {
            if (!isRed(image.pixel(x, y)))
                continue;
            (x >= wordLeft && x < wordRight ? inside : outside)++;
        }
    EXPECT_GT(inside, 20) << "the word in the keyword's colour";
    EXPECT_EQ(outside, 0) << "nothing else in it";
    session->Disconnect();
    EXPECT_TRUE(twtest::PumpUntil([&] { return !session->GetStream(); })) << "the stream's close";
}

}  // namespace
