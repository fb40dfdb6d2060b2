// The settings run's window: lines shown as the worker reports them, the
// passphrase asked on the main thread, the close rules and the clean-up
// when the window goes while the run is held.
#include "options/dialogs/import_export_execution.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/crypto/encrypted_string.h"
#include "config/model/config_passphrase.h"
#include "foundation/reports/report_message.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

// Whether thread `tid` of this process sleeps in the kernel on a futex: a
// lock, a condition or a join it waits for.
bool WaitsOnAFutex(pid_t tid)
{
    // The kernel puts the number of the system call a sleeping thread is in first on this line.
    // For a running thread it writes a word instead, so the read of a number fails and the answer
    // is false, as it is when the file cannot be opened.
    std::ifstream call("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return call >> number && number == SYS_futex;
}

// Until thread `tid` waits on a futex, for at most five seconds.
void UntilWaiting(pid_t tid)
{
    // The wait also ends when the tries are used up, without reporting it. A caller then goes on
    // as if the thread were waiting, so a test cannot hang here.
    for (int i = 0; i < 5000 && !WaitsOnAFutex(tid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::thread::id MainThread()
{
    // The id is fixed by whichever thread calls this first. The first call must therefore come
    // from the main thread, before any run starts, and the fixture's constructor makes it.
    static std::thread::id id = std::this_thread::get_id();
    return id;
}

// The test form: the controls the window half will have.
class ExecutionForm : public ImportExportExecutionDialogBase {
public:
    ExecutionForm(bool isImport, const std::string& path, uint32_t mask, const std::string& folder)
        : ImportExportExecutionDialogBase(isImport, VString(path.c_str()), mask, VString(folder.c_str()), false,
                                          nullptr, nullptr)
    {
        auto* layout = new QVBoxLayout(this);
        label = new QLabel(QString::fromUtf8(GetFileLabel().GetString()), this);
        results = new QTextEdit(this);
        results->setReadOnly(true);
        closeButton = new QPushButton("Close", this);
        closeButton->setObjectName("pbtnClose");
        // Close starts disabled and is enabled by EnableClose() alone, so a click during the run
        // does nothing.
        closeButton->setEnabled(false);
        layout->addWidget(label);
        layout->addWidget(results);
        layout->addWidget(closeButton);
        setWindowTitle(QString::fromUtf8(GetTitle().GetString()));
        QObject::connect(closeButton, &QPushButton::clicked, [this] { OnClose(); });
    }

    void AppendReportLine(IReportMessageParams& message) override
    {
        // Counts the calls arriving on a thread other than the main one. Widgets may be touched on
        // the main thread only, so the tests expect this to stay 0.
        offMain += std::this_thread::get_id() != MainThread();
        lines.push_back(message.GetOneLineText());
        results->append(QString::fromUtf8(lines.back().c_str()));
    }
    void EnableClose() override
    {
        offMain += std::this_thread::get_id() != MainThread();
        ++enableCount;
        // The number of lines and the result are noted at the moment Close is enabled. Comparing
        // them with the final values shows that no line came later and that the result was already
        // set.
        linesAtEnable = lines.size();
        resultAtEnable = GetResult();
        closeButton->setEnabled(true);
    }

    QLabel* label;
    QTextEdit* results;
    QPushButton* closeButton;
    std::vector<std::string> lines;
    int offMain = 0;
    int enableCount = 0;
    size_t linesAtEnable = 0;
    // Set to -1 so that a result of 0 can be told apart from EnableClose() never having been
    // called.
    int resultAtEnable = -1;
};

// Runs the form modally: the run starts from a zero-delay timer, `ended`
// is called once the end has been shown (default: Close is clicked).
int RunModal(ExecutionForm& form, std::function<void()> ended = nullptr)
{
    // DoModal() blocks, so the run has to be started from inside its event loop. The timer fires
    // once that loop is running.
    QTimer::singleShot(0, [&form] { form.Execute(); });
    bool done = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The poll timer keeps firing until the window has closed, so done makes sure that the
        // closing action is carried out a single time.
        if (done || !form.HasEnded())
            return;
        done = true;
        if (ended)
            ended();
        else
            QTest::mouseClick(form.closeButton, Qt::LeftButton);
    });
    poll.start(5);
    // The lambdas above refer to locals of this function. They stay valid because this call does
    // not return before the window is closed.
    return form.DoModal();
}

// Used for runs made directly on the test's thread. The lines it collects are the yardstick for
// what the window has to show.
class RecordingSink : public IImportExportSink {
public:
    void ReportMessage(int32_t, IReportMessageParams& message) override { lines.push_back(message.GetOneLineText()); }
    bool PromptImportPassphrase(const VEncryptedString&, ConfigPassphraseHolder&) override { return true; }
    std::vector<std::string> lines;
};

// A worker held until the test lets it go.
class Latch {
public:
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_);
        entered_ = true;
        // The run waiting for open_ and the test waiting for entered_ share one condition
        // variable, so all waiters are woken and each checks its own flag.
        cv_.notify_all();
        cv_.wait(lock, [this] { return open_; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_);
        // The flag stays set, so a run that reaches Wait() after this passes straight through.
        open_ = true;
        cv_.notify_all();
    }
    void WaitEntered()
    {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return entered_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
    bool entered_ = false;
};

// What the passphrase dialog saw.
struct PassphraseSeen {
    int calls = 0;
    int offMain = 0;
    bool openedWithAlpha = false;
    const wchar_t* answer = nullptr;   // null: Cancel
} g_seen;

// Stands in for the passphrase dialog and notes how it was called. Without an answer it returns
// false, as Cancel would; otherwise it puts the answer into the holder it was given.
bool AnswerPassphrase(const VEncryptedString& sample, bool& use, ConfigPassphraseHolder& holder)
{
    ++g_seen.calls;
    g_seen.offMain += std::this_thread::get_id() != MainThread();
    VString plain;
    // Decrypting the sample with "alpha" tells whether the run handed over a value that was really
    // encrypted under the exporting side's passphrase.
    g_seen.openedWithAlpha = sample.DecryptTo(plain, L"alpha");
    if (!g_seen.answer)
        return false;
    use = true;
    holder.SetPassphrase(g_seen.answer);
    return true;
}

std::string Encrypted(const char* plain, const wchar_t* passphrase)
{
    VEncryptedString value;
    EXPECT_TRUE(value.Encrypt(plain, passphrase));
    return value.GetString();
}

class SettingsRunWindow : public ::testing::Test {
protected:
    SettingsRunWindow() : dir_("settings-window")
    {
        twtest::App();
        // Fixes the main thread's id now, while no run thread exists that could ask for it first.
        MainThread();
        for (const char* folder : {"cfg/Sessions", "cfg/Filters", "empty", "plain", "beta"})
            twtest::RunProcess({"mkdir", "-p", dir_.File(folder)});
        dir_.Write("cfg/Global.ini", "D:\"Port\"=00000016\n");
        for (const char* name : {"one", "two", "three"})
            dir_.Write(std::string("cfg/Sessions/") + name + ".ini",
                       std::string("S:\"Hostname\"=") + name + ".example\n");
        dir_.Write("cfg/Filters/Temp.ini", "D:\"Filter Type\"=00000001\nZ:\"Filter Criteria\"=00000001\n *.tmp\n");
    }
    void SetUp() override
    {
        // The holder, the dialog function and g_seen are global to the process and outlive a test,
        // so they are put into a known state before each one.
        ConfigPassphraseHolder::Instance().Reset();
        SetImportPassphraseDialog(AnswerPassphrase);
        g_seen = PassphraseSeen();
    }
    void TearDown() override
    {
        SetImportPassphraseDialog(nullptr);
        ConfigPassphraseHolder::Instance().Reset();
    }
    std::string File(const char* name) { return dir_.File(name); }
    std::string Read(const char* name) { return twtest::ReadFileContents(dir_.File(name)); }

    twtest::TempDir dir_;
};

TEST_F(SettingsRunWindow, TitlesAndFileLabels)
{
    // The blank in the file name must appear in the label as it is, without quoting or escaping.
    std::string path = File("a b.xml");
    ExecutionForm import(true, path, 3, File("cfg"));
    ExecutionForm exportForm(false, path, 3, File("cfg"));
    EXPECT_EQ(import.windowTitle().toStdString(), "Import Settings");
    EXPECT_EQ(import.label->text().toStdString(), "Importing from " + path);
    EXPECT_EQ(exportForm.windowTitle().toStdString(), "Export Settings");
    EXPECT_EQ(exportForm.label->text().toStdString(), "Exporting to " + path);
}

TEST_F(SettingsRunWindow, ExportShowsTheRunsLinesInOrderAndClosesWithOk)
{
    RecordingSink direct;
    // The same export run directly on this thread provides the expected lines. It writes to its
    // own file so that the window's run does not find one already there.
    ASSERT_EQ(0, ExecuteSettingsImportExport(VString(File("direct.xml").c_str()), kSettingsExport,
                                             SettingsFilterFromFlags(3), VString(File("cfg").c_str()), false,
                                             &direct));
    ASSERT_FALSE(direct.lines.empty());

    ExecutionForm form(false, File("all.xml"), 3, File("cfg"));
    std::thread::id runThread;
    form.SetRunFunction([&](const VString& p, int d, const SettingsFilter& f, const VString& c, bool s,
                            IImportExportSink* sink) {
        // The run function passes everything on to the real one and adds only this note of the
        // thread, so the test still covers a full export.
        runThread = std::this_thread::get_id();
        return ExecuteSettingsImportExport(p, d, f, c, s, sink);
    });
    EXPECT_EQ(RunModal(form), kResultOk);
    EXPECT_NE(runThread, MainThread());
    EXPECT_EQ(form.offMain, 0);
    EXPECT_EQ(form.enableCount, 1);
    EXPECT_EQ(form.linesAtEnable, form.lines.size()) << "Close comes after the last line";
    EXPECT_EQ(form.resultAtEnable, 0);
    EXPECT_EQ(form.GetResult(), 0);
    // The file names differ between the two runs; the rest is the same.
    ASSERT_EQ(form.lines.size(), direct.lines.size());
    for (size_t i = 0; i < direct.lines.size(); ++i) {
        std::string expected = direct.lines[i];
        size_t at = expected.find("direct.xml");
        // Only the file name differs between the two runs. The 10 is the length of "direct.xml",
        // so the name is swapped and the rest of the line compared as it stands.
        if (at != std::string::npos)
            expected.replace(at, 10, "all.xml");
        EXPECT_EQ(form.lines[i], expected) << i;
    }
    std::string xml = Read("all.xml");
    for (const char* name : {"one.example", "two.example", "three.example", "*.tmp"})
        EXPECT_NE(xml.find(name), std::string::npos) << name;
}

TEST_F(SettingsRunWindow, ContentFlagsChooseTheSections)
{
    // Flag 1 exports the global options and 2 the sessions; the 3 used elsewhere is both together.
    // Each case also checks that the other section is missing.
    struct {
        uint32_t flags;
        const char* file;
        bool sessions;
        bool global;
    } cases[] = {{1, "options.xml", false, true}, {2, "sessions.xml", true, false}};
    for (const auto& c : cases) {
        ExecutionForm form(false, File(c.file), c.flags, File("cfg"));
        EXPECT_EQ(RunModal(form), kResultOk) << c.file;
        std::string xml = Read(c.file);
        EXPECT_EQ(xml.find("\"Sessions\"") != std::string::npos, c.sessions) << c.file;
        EXPECT_EQ(xml.find("one.example") != std::string::npos, c.sessions) << c.file;
        EXPECT_EQ(xml.find("\"Global\"") != std::string::npos, c.global) << c.file;
    }
}

TEST_F(SettingsRunWindow, FailuresShowTheRunsLineAndCloseWithCancel)
{
    dir_.Write("not.xml", "Port=22\n");
    // Two imports and one export that cannot work: a file that does not exist, one whose text is
    // not XML, and a target in a folder that was never created.
    struct {
        const char* name;
        bool isImport;
        std::string file;
    } cases[] = {{"missing file", true, File("missing.xml")},
                 {"not XML", true, File("not.xml")},
                 {"no such folder", false, File("nowhere/out.xml")}};
    for (const auto& c : cases) {
        RecordingSink direct;
        EXPECT_EQ(255, ExecuteSettingsImportExport(VString(c.file.c_str()), c.isImport ? kSettingsImport : kSettingsExport,
                                                   SettingsFilterFromFlags(3), VString(File("empty").c_str()), false,
                                                   &direct))
            << c.name;
        ExecutionForm form(c.isImport, c.file, 3, File("empty"));
        EXPECT_EQ(RunModal(form), kResultCancel) << c.name;
        EXPECT_EQ(form.GetResult(), 255) << c.name;
        EXPECT_FALSE(form.lines.empty()) << c.name;
        // Both runs use the same path, so the lines can be compared without replacing a name.
        EXPECT_EQ(form.lines, direct.lines) << c.name;
        EXPECT_TRUE(form.results->toPlainText().contains(QString::fromUtf8(direct.lines.back().c_str()))) << c.name;
    }
}

// Exported under "alpha", imported into a configuration under "beta".
class PassphraseRun : public SettingsRunWindow {
protected:
    void SetUp() override
    {
        // The base class's SetUp() comes first because it resets the holder. Called later, it
        // would throw away the passphrase set here.
        SettingsRunWindow::SetUp();
        dir_.Write("cfg/Global.ini", "S:\"Config Passphrase\"=" + Encrypted("alpha", L"alpha") + "\n");
        dir_.Write("cfg/Sessions/one.ini",
                   "S:\"Hostname\"=one.example\nS:\"Password V2\"=" + Encrypted("s3cret", L"alpha") + "\n");
        // The export has to run with the passphrase under which the two files above were
        // encrypted. Afterwards the holder is switched to "beta", the passphrase of the importing
        // side.
        SetConfigPassphrase(L"alpha");
        ExecutionForm exporter(false, File("exported.xml"), 3, File("cfg"));
        // A fatal failure in SetUp() keeps GoogleTest from running the test body, so no import is
        // tried with a file that was not exported.
        ASSERT_EQ(RunModal(exporter), kResultOk);
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"beta");
    }

    // The imported session's password as the configuration reads it.
    std::string ImportedPassword()
    {
        std::string ini = Read("beta/Sessions/one.ini");
        std::string key = "S:\"Password V2\"=";
        size_t at = ini.find(key);
        if (at == std::string::npos)
            return "<none>";
        // Cuts the value out between the key and the end of its line. The key is 16 characters
        // long, so with the key at 0 and the line break at 40 this takes 24 characters from
        // position 16.
        std::string value = ini.substr(at + key.size(), ini.find('\n', at) - at - key.size());
        VEncryptedString stored;
        stored.SetEncryptedText(value.c_str());
        return DecryptWithConfigPassphrase(stored).GetString();
    }

    // The passphrase must not leak into the reported lines, the text on screen or the log next to
    // the exported file.
    void ExpectNoPassphraseIn(const ExecutionForm& form)
    {
        for (const std::string& line : form.lines)
            EXPECT_EQ(line.find("alpha"), std::string::npos) << line;
        EXPECT_FALSE(form.results->toPlainText().contains("alpha"));
        EXPECT_EQ(Read("exported.xml.log").find("alpha"), std::string::npos);
    }
};

TEST_F(PassphraseRun, AskedOnceOnTheMainThreadAndTheAnswerOpensTheSecrets)
{
    g_seen.answer = L"alpha";
    ExecutionForm form(true, File("exported.xml"), 3, File("beta"));
    EXPECT_EQ(RunModal(form), kResultOk);
    // The exported configuration holds two values encrypted under "alpha", the passphrase entry
    // and the session's password. One question has to be enough for both.
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.offMain, 0);
    EXPECT_TRUE(g_seen.openedWithAlpha);
    EXPECT_EQ(ImportedPassword(), "s3cret");
    ExpectNoPassphraseIn(form);
}

TEST_F(PassphraseRun, CancelLetsTheRunFinishWithTheHolderUnchanged)
{
    ExecutionForm form(true, File("exported.xml"), 3, File("beta"));
    EXPECT_EQ(RunModal(form), kResultOk);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(form.enableCount, 1);
    EXPECT_TRUE(GetConfigPassphrase() == VUnicodeString(L"beta"));
    ExpectNoPassphraseIn(form);
}

TEST_F(PassphraseRun, FilesOpeningWithoutAPassphraseOrWithTheCurrentOneAskNothing)
{
    // One file is encrypted with an empty passphrase and the other with "beta", which the holder
    // already has. Both can be opened without asking.
    struct {
        const char* name;
        const wchar_t* passphrase;
    } cases[] = {{"none", L""}, {"beta", L"beta"}};
    for (const auto& c : cases) {
        dir_.Write("plain/Global.ini", "S:\"Config Passphrase\"=" + Encrypted("x", c.passphrase) + "\n");
        std::string file = File("plain.xml");
        ExecutionForm exporter(false, file, 3, File("plain"));
        ASSERT_EQ(RunModal(exporter), kResultOk) << c.name;
        // Cleared after the export, so that the count checked below belongs to the import alone.
        g_seen = PassphraseSeen();
        ExecutionForm form(true, file, 3, File("empty"));
        EXPECT_EQ(RunModal(form), kResultOk) << c.name;
        EXPECT_EQ(g_seen.calls, 0) << c.name;
    }
}

TEST_F(SettingsRunWindow, HeldRunRefusesEveryWayOfClosingThenClosesWithItsResult)
{
    struct {
        const char* name;
        int runResult;
        std::function<void(ExecutionForm&)> close;
        int expected;
    } cases[] = {
        {"Escape after success", 0, [](ExecutionForm& f) { twtest::PressEscape(&f); }, kResultOk},
        {"close() after success", 0, [](ExecutionForm& f) { f.close(); }, kResultOk},
        {"reject() after failure", 255, [](ExecutionForm& f) { f.reject(); }, kResultCancel},
        {"Escape after failure", 255, [](ExecutionForm& f) { twtest::PressEscape(&f); }, kResultCancel},
    };
    for (const auto& c : cases) {
        // Declared before the form, so it is destroyed after it. The run uses the latch, and the
        // form's destructor waits for that run.
        Latch latch;
        ExecutionForm form(true, File("x.xml"), 3, File("empty"));
        form.SetRunFunction([&](const VString&, int, const SettingsFilter&, const VString&, bool, IImportExportSink*) {
            latch.Wait();
            return c.runResult;
        });
        bool stayedOpen = false;
        twtest::Later([&] {
            // This blocks the main thread until the run is in the latch, so the run must have been
            // started by then. The delay lets the zero-delay timer in RunModal() call Execute()
            // first.
            latch.WaitEntered();
            twtest::PressEscape(&form);
            form.close();
            form.reject();
            QTest::mouseClick(form.closeButton, Qt::LeftButton);
            // Lets events that the attempts have queued take effect before the window's state is
            // read.
            QApplication::processEvents();
            stayedOpen = form.isVisible() && !form.HasEnded() && form.GetResult() == 0;
            // Without this the run would never end, and neither would the modal loop.
            latch.Open();
        }, 20);
        EXPECT_EQ(RunModal(form, [&] { c.close(form); }), c.expected) << c.name;
        EXPECT_TRUE(stayedOpen) << c.name;
    }
}

TEST_F(SettingsRunWindow, SecondExecuteStartsNothing)
{
    int runs = 0;
    ExecutionForm form(false, File("once.xml"), 3, File("cfg"));
    form.SetRunFunction([&](const VString&, int, const SettingsFilter&, const VString&, bool, IImportExportSink*) {
        ++runs;
        return 0;
    });
    // A second call next to the one RunModal() makes. Whichever comes first starts the run, and
    // the other must leave the count at 1.
    twtest::Later([&] { form.Execute(); });
    EXPECT_EQ(RunModal(form), kResultOk);
    EXPECT_EQ(runs, 1);
}

TEST_F(SettingsRunWindow, DestroyingTheWindowWaitsForTheRun)
{
    // Held on the latch: a helper lets it go while the destructor waits.
    {
        Latch latch;
        // A plain bool is enough: the run thread writes it, and the test reads it after the
        // destructor has waited for that thread.
        bool finished = false;
        auto* form = new ExecutionForm(true, File("x.xml"), 3, File("empty"));
        form->SetRunFunction([&](const VString&, int, const SettingsFilter&, const VString&, bool,
                                 IImportExportSink*) {
            latch.Wait();
            finished = true;
            return 0;
        });
        form->Execute();
        latch.WaitEntered();
        // Opened once the destructor waits for the held run.
        const pid_t main = pid_t(syscall(SYS_gettid));
        std::thread opener([&] {
            // The main thread has already returned from WaitEntered(), so the next futex it sleeps
            // on is expected to be the destructor's wait. Opening the latch earlier could let the
            // run finish before the destructor had anything to wait for.
            UntilWaiting(main);
            latch.Open();
        });
        delete form;
        EXPECT_TRUE(finished);
        // The helper uses the latch, so it has to be finished before the latch goes out of scope.
        opener.join();
    }
    // Waiting for a passphrase: answered first, the holder unchanged.
    {
        SetConfigPassphrase(L"beta");
        bool answered = false;
        // Written by the run thread while the main thread polls it, hence atomic. Zero means that
        // the run has not started.
        std::atomic<pid_t> run{0};
        auto* form = new ExecutionForm(true, File("x.xml"), 3, File("empty"));
        form->SetRunFunction([&](const VString&, int, const SettingsFilter&, const VString&, bool,
                                 IImportExportSink* sink) {
            run = pid_t(syscall(SYS_gettid));
            VEncryptedString sample;
            sample.Encrypt("x", L"alpha");
            // The question needs the main thread, which is not running an event loop here, so the
            // run stays blocked in this call until the window's destruction releases it.
            answered = sink->PromptImportPassphrase(sample, ConfigPassphraseHolder::Instance());
            return 0;
        });
        // Would put "alpha" into the holder if the dialog were opened after all. No calls and an
        // unchanged "beta" show that the question was settled without it.
        g_seen.answer = L"alpha";
        form->Execute();
        // Deleted while the run waits for its question's answer.
        for (int i = 0; i < 5000 && !run; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        UntilWaiting(run);
        // The destructor has to answer the pending question before it waits for the run. In the
        // other order the run would wait for the main thread and the main thread for the run.
        delete form;
        EXPECT_TRUE(answered);
        EXPECT_EQ(g_seen.calls, 0);
        EXPECT_TRUE(GetConfigPassphrase() == VUnicodeString(L"beta"));
    }
}

TEST_F(SettingsRunWindow, TwoThousandLinesArriveInOrderAndUnshownOnesAreFreed)
{
    // Captures nothing, so the same function serves for the direct run and for the window's run.
    auto manyLines = [](const VString&, int, const SettingsFilter&, const VString&, bool, IImportExportSink* sink) {
        for (int i = 0; i < 2000; ++i) {
            VReportMessageParams line(0x61040059u);
            // The running number makes each line different, so a lost, doubled or swapped line
            // shows up in the comparison.
            line.AddArgument(std::to_string(i).c_str());
            sink->ReportMessage(200, line);
        }
        return 0;
    };
    RecordingSink direct;
    manyLines(VString(), 0, SettingsFilter(), VString(), false, &direct);
    {
        ExecutionForm form(false, File("x.xml"), 3, File("cfg"));
        form.SetRunFunction(manyLines);
        EXPECT_EQ(RunModal(form), kResultOk);
        EXPECT_EQ(form.lines, direct.lines);
    }
    {
        auto* form = new ExecutionForm(false, File("x.xml"), 3, File("cfg"));
        form->SetRunFunction(manyLines);
        // Started without a modal loop, so no events are handled between this and the delete, and
        // the lines posted so far are still queued when the window goes.
        form->Execute();
        delete form;   // lines still posted: LeakSanitizer checks they go too
    }
}

}  // namespace
