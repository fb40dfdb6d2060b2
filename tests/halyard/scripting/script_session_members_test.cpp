// Python scripts use the FileTransfer object and the Session members of the
// connection, the log file, printing, the printer and the monitor server:
// lrzsz at a local shell, socat as a raw peer, a PDF printer and OpenSSH's
// ssh watching the monitor server are the other ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPrinter>

#include <sys/stat.h>

#include <fstream>
#include <random>

#include "config/ini_backend.h"
#include "config/model/global_config.h"
#include "config/model/printer_config.h"
#include "config/model/protocol_registry.h"
#include "config/model/terminal_config.h"
#include "config/path_variables.h"
#include "config/profile_store.h"
#include "halyard/monitor/monitor_hook.h"
#include "halyard/monitor/monitor_host_key.h"
#include "halyard/session/session_services.h"
#include "monitor/monitor_watcher.h"
#include "script_bed.h"
#include "ssh/library_startup.h"
#include "ssh/settings/ssh2_global_config.h"
#include "support/process.h"
#include "support/socat_peer.h"
#include "halyard/printing/session_printing.h"
#include "widgets/helpers/shared_printer.h"
#include "widgets/widget_test_support.h"

namespace {

using twtest::ScriptBed;

bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// check() answers a ScriptError as err() does, and a TypeError too;
// shown() waits for a text on the screen.
std::string Script(ScriptBed& bed, const std::string& body)
{
    return twtest::ResultScript(bed, "def check(f):\n"
                                     "    try:\n"
                                     "        return err(f)\n"
                                     "    except TypeError:\n"
                                     "        return 'TypeError'\n"
                                     "def shown(text):\n"
                                     "    for i in range(300):\n"
                                     "        if text in hly.Screen.Get2(1, 1, hly.Screen.Rows, hly.Screen.Columns):\n"
                                     "            return 1\n"
                                     "        hly.Sleep(100)\n"
                                     "    return 0\n" +
                                         body + "out.close()\n");
}

std::string Result(ScriptBed& bed) { return twtest::ReadFileContents(bed.Path("result")); }

std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng());
    return bytes;
}

class ScriptFileTransfer : public testing::Test {
protected:
    void SetUp() override
    {
        if (!twtest::HaveProgram("rb") || !twtest::HaveProgram("sx"))
            TW_SKIP_WITHOUT_PEER("lrzsz (rb, sx) is not installed");
        config = twtest::NewSessionConfig("Local Shell");
        mkdir(folder.File("down").c_str(), 0700);
        mkdir(folder.File("in").c_str(), 0700);
        config->GetTerminalConfig().m_downloadDirectory.SetValue(VString(folder.File("down").c_str()));
        bed.reset(new ScriptBed(config.Get()));
        ASSERT_TRUE(bed->Connect());
    }

    twtest::TempDir folder{"tw-script-ft"};
    VUnknownPointer<SessionConfig> config;
    std::unique_ptr<ScriptBed> bed;
};

// The upload list is the session's: filled and cleared by the script, sent
// with Ymodem to rb at the shell; a file from sx lands in the download
// folder by its bare name. Each transfer returns once it has ended.
TEST_F(ScriptFileTransfer, TheUploadListGoesToRbAndAnXmodemReceiveLandsInTheDownloadFolder)
{
    std::string one = RandomBytes(70001, 1), two = RandomBytes(2049, 2), three = RandomBytes(8192, 3);
    std::string a = folder.Write("a.bin", one), b = folder.Write("b.bin", two), c = folder.Write("c.bin", three);
    std::string missing = folder.File("none.bin");
    ASSERT_TRUE(bed->Run(Script(*bed, R"(
ft = hly.FileTransfer
out.write(check(lambda: ft.SendYmodem()) + '\n')
out.write(check(lambda: ft.AddToUploadList(')" + missing + R"(')) + '\n')
out.write(check(lambda: ft.AddToUploadList(7)) + '\n')
ft.AddToUploadList(')" + c + R"(')
ft.ClearUploadList()
out.write(check(lambda: ft.SendKermit()) + '\n')
ft.AddToUploadList(')" + a + R"(')
ft.AddToZmodemUploadList(')" + b + R"(')
hly.Screen.Send("cd )" + folder.File("in") + R"( && rb; echo sent-$?\r")
hly.Sleep(1500)
ft.SendYmodem()
out.write('ymodem ended %d\n' % shown('sent-0'))
out.write(check(lambda: ft.ReceiveXmodem('../x.bin')) + '\n')
hly.Screen.Send("cd .. && sx c.bin; echo got-$?\r")
hly.Sleep(1500)
ft.ReceiveXmodem('c.bin')
out.write('xmodem ended %d\n' % shown('got-0'))
out.write(ft.DownloadFolder + '\n')
)"), 300000));
    EXPECT_EQ(bed->report, "");
    EXPECT_EQ(Result(*bed), "e11d0032 FileTransfer.SendYmodem: No files were specified for transfer.\n"
                            "e11d000c FileTransfer.AddToUploadList: \"" + missing + "\" does not exist.\n"
                            "TypeError\n"
                            "e11d0032 FileTransfer.SendKermit: No files were specified for transfer.\n"
                            "ymodem ended 1\n"
                            "e11d0001 FileTransfer.ReceiveXmodem: Invalid filename \"../x.bin\".  Argument should "
                            "not include path information.\n"
                            "xmodem ended 1\n" +
                                folder.File("down") + "\n");
    EXPECT_TRUE(twtest::ReadFileContents(folder.File("in/a.bin")) == one) << "a.bin differs";
    EXPECT_TRUE(twtest::ReadFileContents(folder.File("in/b.bin")) == two) << "b.bin differs";
    EXPECT_FALSE(FileExists(folder.File("in/c.bin"))) << "the cleared entry was not sent";
    EXPECT_TRUE(twtest::ReadFileContents(folder.File("down/c.bin")) == three) << "c.bin differs";
    EXPECT_EQ(bed->session->UploadList(), (std::deque<std::string>{a, b}));
}

// The Zmodem text-mode switch is the global option; deleting it is refused,
// and a 3270 session refuses every member with the transfer text.
TEST_F(ScriptFileTransfer, TheZmodemTextSwitchIsTheGlobalOptionAnd3270RefusesTransfers)
{
    GetGlobalConfig()->SetFlag("ZModem Upload ASCII", false);
    ASSERT_TRUE(bed->Run(Script(*bed, R"(
ft = hly.FileTransfer
out.write('%d ' % ft.ZmodemUploadAscii)
ft.ZmodemUploadAscii = 5
out.write('%d\n' % ft.ZmodemUploadAscii)
try:
    del ft.ZmodemUploadAscii
except NotImplementedError as e:
    out.write('del %s\n' % e)
out.write(check(lambda: ft.SendXmodem()) + '\n')
)")));
    EXPECT_EQ(bed->report, "");
    EXPECT_EQ(Result(*bed), "0 1\ndel __del__\nTypeError\n");
    EXPECT_TRUE(GetGlobalConfig()->GetFlag("ZModem Upload ASCII"));
    GetGlobalConfig()->SetFlag("ZModem Upload ASCII", false);

    VString emulation = bed->session->Terminal().m_emulation.GetValue();
    bed->session->Terminal().m_emulation.SetValue(VString("TN3270"));
    ASSERT_TRUE(bed->Run(Script(*bed, R"(
ft = hly.FileTransfer
out.write(check(lambda: ft.ZmodemUploadAscii) + '\n')
out.write(check(lambda: ft.ClearUploadList()) + '\n')
)")));
    bed->session->Terminal().m_emulation.SetValue(emulation);
    EXPECT_EQ(Result(*bed), "e11d0035 FileTransfer.ZModemUploadAscii: \nTN3270 sessions do not support file transfer "
                            "operations.\n"
                            "e11d0035 FileTransfer.ClearUploadList: \nTN3270 sessions do not support file transfer "
                            "operations.\n");
}

// A raw connection to socat: the addresses and the port are the socket's
// own; the log file name is the configured one, or the open log's.
TEST(ScriptSessionFacts, AddressesPortAndLogFileNameOfARawConnection)
{
    twtest::SocatPeer peer(twtest::SocatPeer::Mode::Echo);
    TW_START_PEER_OR_SKIP(peer);
    Halyard::InstallSessionServices();
    twtest::RegisterTerminalProtocols();
    VUnknownPointer<SessionConfig> config(twtest::NewSessionConfig("Raw"));
    IConnectConfig* raw = config->GetTerminalConnectConfig();
    raw->SetHostName("127.0.0.1");
    raw->SetPort(uint16_t(peer.port()));
    ScriptBed bed(config.Get());
    ASSERT_TRUE(bed.Connect());
    std::string log = bed.Path("raw.log");
    ASSERT_TRUE(bed.Run(Script(bed, R"(
s = hly.Session
out.write('%s %s %d\n' % (s.LocalAddress, s.RemoteAddress, s.RemotePort))
s.LogFileName = ')" + log + R"('
out.write(s.LogFileName + '\n')
s.Log(True)
out.write('%d %s\n' % (s.Logging, s.LogFileName))
s.Log(False)
s.Disconnect()
out.write(check(lambda: s.RemotePort) + '\n')
out.write(check(lambda: s.LocalAddress) + '\n')
)")));
    EXPECT_EQ(bed.report, "");
    EXPECT_EQ(Result(bed), "127.0.0.1 127.0.0.1 " + std::to_string(peer.port()) + "\n" + log + "\n1 " + log +
                               "\n"
                               "e11d0003 Session.RemotePort: not connected\n"
                               "e11d0003 Session.LocalAddress: not connected\n");
    EXPECT_EQ(std::string(bed.session->Terminal().m_logFilename.GetValue().GetString()), log);
    EXPECT_TRUE(FileExists(log));
}

// Over SSH2 the addresses are the transport's; asked while the login runs,
// they are answered once the session is connected.
TEST(ScriptSessionFacts, AnSshSessionAnswersItsAddressesOnceLoggedIn)
{
    twtest::TempDir store("tw-script-facts-store");
    SetIniFileStoreFactory(new VIniFileStoreFactory(store.path().c_str(), store.path().c_str()));
    twtest::SshdPeer sshd;
    conntest::SavedSession saved;
    bool started = sshd.Start();
    if (started) {
        ScriptBed bed(twtest::KeyLoginSession(saved, sshd));
        ASSERT_TRUE(bed.Run(Script(bed, R"(
s = hly.Session
s.Connect('', False)
out.write('%d ' % s.Connected)
out.write('%s %d %d\n' % (s.RemoteAddress, s.RemotePort, s.Connected))
out.write(s.LocalAddress + '\n')
)"), 60000));
        EXPECT_EQ(bed.report, "") << sshd.Log();
        EXPECT_EQ(Result(bed), "0 127.0.0.1 " + std::to_string(sshd.port()) + " 1\n127.0.0.1\n");
    }
    delete SetIniFileStoreFactory(nullptr);
    if (!started)
        TW_SKIP_WITHOUT_PEER(sshd.name() << " could not start: " << sshd.why());
}

// Session.Print prints the session's output to the printer until it is
// turned off; a printer the system does not have is refused without
// changing the session's "Printer Name". The session names none, so the
// printer set up for the test (a PDF file) prints.
TEST(ScriptSessionPrinting, PrintPrintsTheOutputAndAnUnknownPrinterIsRefused)
{
    twtest::App();
    if (!twtest::HaveProgram("pdftotext"))
        TW_SKIP_WITHOUT_PEER("pdftotext is not installed");
    twtest::TempDir out("tw-script-session-print");
    std::string pdf = out.File("session.pdf");
    SharedPrinter()->setOutputFormat(QPrinter::PdfFormat);
    SharedPrinter()->setOutputFileName(QString::fromStdString(pdf));
    ScriptBed bed;
    TerminalConfig& terminal = bed.session->Terminal();
    terminal.m_useGlobalPrint.SetValue(false);
    terminal.m_printerName.SetValue(VString(""));
    ASSERT_TRUE(bed.Connect());
    ASSERT_TRUE(bed.Run(Script(bed, R"(
s = hly.Session
out.write(hly.ActivePrinter + '\n')
out.write(check(lambda: setattr(hly, 'ActivePrinter', 'No Such Printer')) + '\n')
out.write(check(lambda: s.Print(1, 2)) + '\n')
s.Print(1)
out.write(check(lambda: s.Print(True)) + '\n')
# The shell's answer may come before the wait is asked for: a
# synchronous script keeps it for the wait.
hly.Synchronous = True
hly.Screen.Send("echo AUTO-$((6*7))\r")
hly.Screen.WaitForString("AUTO-42", 10)
hly.Screen.WaitForString("\n", 10)
s.Print(0)
)")));
    EXPECT_EQ(bed.report, "");
    EXPECT_EQ(Result(bed), ActivePrinterName(bed.session).GetString() + std::string("\n") +
                           "e11d000b Unable to select printer: No Such Printer\n"
                           "TypeError\n"
                           "e11d0005 Printing already enabled.\n");
    EXPECT_EQ(std::string(terminal.m_printerName.GetValue().GetString()), "");
    ASSERT_TRUE(twtest::PumpUntil([&] { return FileExists(pdf); }, 5000));
    std::string text = twtest::RunProcess({"pdftotext", "-layout", pdf, "-"}).output;
    EXPECT_NE(text.find("AUTO-42"), std::string::npos) << text;
}

// A script starts the monitor server without a window, over the account it
// gives; ssh watches the session; the script stops it again.
class ScriptMonitor : public testing::Test {
protected:
    void SetUp() override
    {
        twtest::App();
        static bool started = false;
        if (!started) {
            VReportMessageParams result;
            SSH2::Initialize(&result);
            started = true;
        }
        if (!twtest::HaveProgram("ssh") || !twtest::HaveProgram("ssh-keygen"))
            TW_SKIP_WITHOUT_PEER("OpenSSH's ssh and ssh-keygen are not installed");
        GetConfigPathVariable(&oldConfigFolder);
        SetConfigPathVariable(VString(keys.File("config").c_str()));
        Halyard::ResetMonitorHostKey();
        SSH2::ClearKeyCache();
        GetSSH2GlobalConfig()->SetMonitorHostKeyPath("");
        Halyard::SetStartMonitorServerHook(Halyard::StartMonitorServerWithHostKey);
    }
    void TearDown() override
    {
        watchers.StopAll();
        Halyard::SetStartMonitorServerHook(nullptr);
        Halyard::ResetMonitorHostKey();
        SSH2::ClearKeyCache();
        SetConfigPathVariable(VString(oldConfigFolder.GetString()));
    }

    VStringI oldConfigFolder;
    twtest::TempDir keys{"tw-script-monitor"};
    twtest::MonitorWatchers watchers{keys};
};

TEST_F(ScriptMonitor, AScriptStartsTheServerForAWatcherAndStopsIt)
{
    ScriptBed bed;
    ASSERT_TRUE(bed.Connect());
    ASSERT_TRUE(bed.Run(Script(bed, R"(
s = hly.Session
out.write(check(lambda: s.StartMonitorServer('mon', 'secret')) + '\n')
out.write(check(lambda: s.StartMonitorServer('mon', '', 0, '127.0.0.1')) + '\n')
out.write(check(lambda: s.StartMonitorServer('', 'secret', 0, '127.0.0.1')) + '\n')
out.write('%d ' % s.MonitorServerRunning)
s.StartMonitorServer('mon', 'secret', 0, '127.0.0.1')
out.write('%d\n' % s.MonitorServerRunning)
)")));
    EXPECT_EQ(bed.report, "");
    EXPECT_EQ(Result(bed), "TypeError\n"
                           "e1000004 The monitor server could not be started.\n"
                           "e1000004 The monitor server could not be started.\n"
                           "0 1\n");
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 0) << "no dialog for a script";
    EXPECT_TRUE(FileExists(keys.File("config/MonitorServerHostKey"))) << "the host key was made";
    ASSERT_TRUE(twtest::PumpUntil([&] { return bed.session->GetMonitorState() == 2; }, 5000));
    std::string status = bed.session->doc.view.status;
    int port = atoi(status.c_str() + status.rfind(':') + 1);
    ASSERT_GT(port, 0) << status;

    watchers.Watch(port, "secret");
    ASSERT_TRUE(twtest::PumpUntil([&] { return bed.session->GetMonitorState() == 1; }, 20000)) << watchers.Log(0);
    twtest::TypeText(bed.session, "echo watched-$((4*5))\r");
    EXPECT_TRUE(twtest::PumpUntil([&] { return watchers.Log(0).find("watched-20") != std::string::npos; }, 20000))
        << watchers.Log(0);

    ASSERT_TRUE(bed.Run(Script(bed, R"(
hly.Session.StopMonitorServer()
out.write('%d\n' % hly.Session.MonitorServerRunning)
)")));
    EXPECT_EQ(Result(bed), "0\n");
    EXPECT_EQ(bed.session->GetMonitorState(), 0);
    EXPECT_FALSE(bed.session->IsMonitorServerRunning());
}

}  // namespace
