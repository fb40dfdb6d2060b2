// What the connection tells the SCP file system, without a server: the
// command templates per remote system, a device shell's prompts and first
// commands, errors in command output, and the answers to a shell's
// questions with the stored shell password.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/model/config_passphrase.h"
#include "config/model/session_config.h"
#include "engine/session/session.h"
#include "engine/sftp/file_translator.h"
#include "engine/sftp/sftp_connection.h"
#include "filesystems/sftp_attributes.h"
#include "filesystems/text_stream_file.h"
#include "foundation/text/istring.h"
#include "support/case_names.h"
#include "tests/support/temp_dir.h"
#include "../engine_test_app.h"

namespace {

// Asks an SFTPConnection in SCP mode directly for its command templates, prompts and verdicts on
// output, and compares the texts, so no server is needed. Make builds a configuration, session and
// connection for one numeric system type, and the parameterized suites feed it rows from their
// tables. Answers to shell questions and the sizes of converted files arrive through sinks from
// the main loop. Those tests therefore pump the loop, and check that nothing is reported inside
// the call that starts the work. The file-size tests at the end use a FileTranslator without any
// connection.
std::string Template(SFTPConnection& c, void (SFTPConnection::*get)(IString*))
{
    VStringI out;
    (c.*get)(&out);
    return out.GetString();
}

class ScpCommands : public ::testing::Test {
protected:
    // Starts afresh each time: a test may call it again for another system, and the new objects
    // replace the old ones. Settings put into config before a call are gone after it.
    void Make(int32_t osType)
    {
        config = new SessionConfig;
        config->SetSessionPath("Work/device");
        config->m_operatingSystem = unsigned(osType);
        // Made directly with an id of 7 and not through the session cache, so TearDown has no
        // cache use to release.
        session = VUnknownPointer<Session>(new Session(config, 7));
        connection = VUnknownPointer<SFTPConnection>(new SFTPConnection(SFTPConnection::kScp));
        VReportMessageParams errors;
        ASSERT_TRUE(connection->Initialize(session, &errors));
    }
    // May run twice, since one test calls it itself before gtest does. The null check and the
    // resets make the second run do nothing. The order is the reverse of Make: disconnect, then
    // connection, session and configuration.
    void TearDown() override
    {
        if (connection)
            connection->Disconnect(true);
        connection.Reset();
        session.Reset();
        config.Reset();
    }

    twtest::EngineAppScope scope;
    VUnknownPointer<SessionConfig> config;
    VUnknownPointer<Session> session;
    VUnknownPointer<SFTPConnection> connection;
};

// The expected texts are templates before any path is put in: %1 stands for the path, and in a
// rename %2 for the new one.
struct TemplateCase {
    const char* name;
    int32_t osType;
    const char* rename;
    const char* list;
    const char* remove;
};
// gtest finds this by argument type and prints the case's name instead of the bytes of the struct.
void PrintTo(const TemplateCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter; the Test base comes from ScpCommands, so Make is at
// hand here too.
class ScpTemplates : public ScpCommands, public ::testing::WithParamInterface<TemplateCase> {};

TEST_P(ScpTemplates, FollowTheRemoteSystem)
{
    Make(GetParam().osType);
    EXPECT_EQ(Template(*connection, &SFTPConnection::GetRenameCommand), GetParam().rename);
    EXPECT_EQ(Template(*connection, &SFTPConnection::GetListCommand), GetParam().list);
    EXPECT_EQ(Template(*connection, &SFTPConnection::GetRemoveCommand), GetParam().remove);
}

// Types 3 and 4 share their commands, with the quoted path nested inside the quotes of cmd /C.
// Types 13 and 14 take paths unquoted, and the list command of 14 has no %1 at all, so it names no
// folder.
const TemplateCase kTemplates[] = {
    {"unix", 1, "mv \"%1\" \"%2\"", "cd \"%1\" && ls -la", "rm \"%1\""},
    {"windows_nt", 3, "cmd /C \"move \"%1\" \"%2\"\"", "cmd /C \"dir \"%1\"\"", "cmd /C \"del \"%1\"\""},
    {"msdos", 4, "cmd /C \"move \"%1\" \"%2\"\"", "cmd /C \"dir \"%1\"\"", "cmd /C \"del \"%1\"\""},
    {"cisco", 13, "rename %1 %2", "dir %1", "delete /force %1"},
    {"netscreen", 14, "rename %1 %2", "get file", "delete file %1"},
};
INSTANTIATE_TEST_SUITE_P(Systems, ScpTemplates, ::testing::ValuesIn(kTemplates), twtest::NameOfCase());

TEST_F(ScpCommands, ResolvePathAndSetAttributes)
{
    Make(13);
    // One string serves several calls, so each getter has to replace what it holds and not append.
    VStringI out;
    connection->GetRealPathCommand(&out, 2);
    EXPECT_EQ(std::string(out.GetString()), "pwd");
    connection->GetRealPathCommand(&out, 3);
    EXPECT_EQ(std::string(out.GetString()), "cd %1");
    EXPECT_TRUE(connection->UseShell());

    Make(1);
    SSH2::SftpAttributes mode(6);
    // 0100640 is the regular-file bit 0100000 plus the mode 0640; only the mode may reach chmod.
    mode.SetPermissions(0100640);
    connection->GetSetStatCommand(&out, mode);
    EXPECT_EQ(std::string(out.GetString()), "chmod 0640 \"%1\"") << "permissions alone need no \" && \"";
    SSH2::SftpAttributes both(6);
    both.SetPermissions(0755);
    both.SetModifyTime(1600000000);
    connection->GetSetStatCommand(&out, both);
    // 33 is the length of the expected start, which ends in the first two digits of the year, as
    // 1600000000 falls in 2020. The remaining digits are not compared; the next check covers only
    // the five closing characters, a space and the quoted %1.
    EXPECT_EQ(std::string(out.GetString()).compare(0, 33, "chmod 0755 \"%1\" && touch -m -t 20"), 0) << std::string(out.GetString());
    EXPECT_EQ(std::string(out.GetString()).substr(std::string(out.GetString()).size() - 5), " \"%1\"");
    EXPECT_FALSE(connection->UseShell());
}

TEST_F(ScpCommands, DevicePromptsAndFirstCommands)
{
    Make(13);
    VStringI pattern, answer, command;
    int kind = -1;
    bool trailing = false, hidden = false;
    IUnknown* context = nullptr;
    ASSERT_TRUE(connection->GetPrompt(3, &pattern, &kind, &trailing, &answer, &hidden, &context));
    EXPECT_EQ(std::string(pattern.GetString()), "Password:\\s*$");
    EXPECT_EQ(kind, kShellPromptQuestion);
    EXPECT_TRUE(hidden);
    ASSERT_NE(context, nullptr);
    // The prompt's context comes back with a reference that the caller must release.
    context->Release();
    // The default user prompt, then the end of the list.
    ASSERT_TRUE(connection->GetPrompt(4, &pattern, &kind, &trailing, &answer, &hidden, &context));
    EXPECT_EQ(std::string(pattern.GetString()), "? ");
    EXPECT_EQ(std::string(answer.GetString()), "\n");
    EXPECT_FALSE(trailing);
    // The variable still held the released pointer from the call before, so null here shows that
    // GetPrompt clears it for a prompt without context.
    EXPECT_EQ(context, nullptr);
    EXPECT_FALSE(connection->GetPrompt(5, &pattern, &kind, &trailing, &answer, &hidden, &context));
    // A user entry with five fields ends the list.
    VStringArray prompts;
    prompts.Add(VString("\"Login: \",0,\"admin\\n\",0,extra"));
    config->m_scpShellPrompts.SetValue(prompts);
    EXPECT_FALSE(connection->GetPrompt(4, &pattern, &kind, &trailing, &answer, &hidden, &context));
    prompts.RemoveAll();
    config->m_scpShellPrompts.SetValue(prompts);
    // An empty list that has been set differs from one never set: the default "? " prompt does not
    // come back.
    EXPECT_FALSE(connection->GetPrompt(4, &pattern, &kind, &trailing, &answer, &hidden, &context));

    ASSERT_TRUE(connection->GetInitialCommand(0, &command));
    EXPECT_EQ(std::string(command.GetString()), "terminal length 0");
    ASSERT_TRUE(connection->GetInitialCommand(1, &command));
    EXPECT_EQ(std::string(command.GetString()), "enable");
    // Indexes run from 0, and the first false ends the list, so a caller can ask upwards until
    // then. Type 14 below has no commands and answers false at once.
    EXPECT_FALSE(connection->GetInitialCommand(2, &command));
    Make(14);
    EXPECT_FALSE(connection->GetInitialCommand(0, &command));
    Make(1);
    EXPECT_FALSE(connection->GetPrompt(0, &pattern, &kind, &trailing, &answer, &hidden, &context));
}

struct OutputCase {
    const char* name;
    int32_t osType;
    const char* line;
    uint32_t error;   // 0: not an error
};
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class ScpOutput : public ScpCommands, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(ScpOutput, ErrorsOfEachDevice)
{
    Make(GetParam().osType);
    // Stays null when the line is no error, which is why the code is read through a test for null
    // and expected as 0. When set, the caller owns it and releases it.
    IReportMessageParams* status = nullptr;
    bool failed = connection->CheckOutputLine(GetParam().line, &status);
    EXPECT_EQ(failed, GetParam().error != 0);
    EXPECT_EQ(status ? status->GetCode() : 0u, GetParam().error);
    if (status)
        status->Release();
}

// A missing file gives 2 and other device errors the general code. The text before a keyword
// counts: "   ^-----unknown keyword foo" is an error, "x unknown keyword" is not. For type 1 even
// a line starting with "%error" passes.
const OutputCase kOutputs[] = {
    {"cisco_missing", 13, "%Error opening flash:x (No such file or directory)", 2},
    {"cisco_other", 13, "%ERROR: permission denied", 0xE13D009C},
    {"cisco_plain", 13, "Directory of flash:/", 0},
    {"netscreen_keyword", 14, "   ^-----unknown keyword foo", 0xE13D009C},
    {"netscreen_keyword_not_first", 14, "x unknown keyword", 0},
    {"netscreen_missing", 14, "Invalid file name", 2},
    {"unix_never", 1, "%error whatever", 0},
};
INSTANTIATE_TEST_SUITE_P(Devices, ScpOutput, ::testing::ValuesIn(kOutputs), twtest::NameOfCase());

class ResponseRecorder : public VUnknown<IShellPromptResponseSink> {
public:
    // Folds the three values into one string so that a whole run compares as a list: a hidden
    // answer reads "yes|s3cret|secret", a cancelled hidden question "no||secret", and a cancelled
    // visible one "no|".
    void OnPromptResponse(bool answered, const char* text, bool secret) override
    {
        answers.push_back(std::string(answered ? "yes|" : "no|") + text + (secret ? "|secret" : ""));
    }
    std::vector<std::string> answers;
};

// The stored shell password answers the first hidden question only; a
// question shown in clear, and every later one, is asked of the user; a
// cancelled question is answered with nothing.
TEST_F(ScpCommands, StoredShellPasswordAnswersOneHiddenPrompt)
{
    ConfigPassphraseHolder::Instance().Reset();
    ASSERT_TRUE(SetConfigPassphrase(L"cfg"));
    Make(13);
    // Comes after Make, which replaces the configuration, and after the passphrase is set, which
    // the encryption uses.
    ASSERT_TRUE(EncryptWithConfigPassphrase(config->m_scpShellPassword, "s3cret"));
    VUnknownPointer<ResponseRecorder> sink(new ResponseRecorder);
    // Asks one question and waits up to two seconds for its answer. The count taken beforehand
    // serves both checks: unchanged when the call returns, larger once the loop has run.
    auto ask = [&](bool hidden) {
        size_t before = sink->answers.size();
        EXPECT_TRUE(connection->DisplayShellPrompt("copy run start", "Password: ", hidden, nullptr, sink));
        EXPECT_EQ(sink->answers.size(), before) << "answered from the main loop, not inside the call";
        twtest::PumpUntil([&] { return sink->answers.size() > before; }, 2000);
    };
    // No answer is queued yet, so the user's prompt counts as cancelled. The stored password is
    // not used up by this visible question and still answers the next one.
    ask(false);
    ask(true);
    scope.App().answers.push_back({true, "typed", false});
    ask(true);
    scope.App().answers.push_back({false, "", false});
    ask(true);
    EXPECT_EQ(sink->answers,
              (std::vector<std::string>{"no|", "yes|s3cret|secret", "yes|typed|secret", "no||secret"}));
    // Four questions but three prompts: the one answered from the stored password never reached
    // the user.
    ASSERT_EQ(scope.App().customPrompts.size(), 3u);
    EXPECT_EQ(scope.App().customPrompts[0], "The SCP shell command 'copy run start' requires input.|Password: ");
    // The connection and session go while the passphrase is still set; only then is it cleared.
    TearDown();
    ConfigPassphraseHolder::Instance().Reset();
}

// ---- The size of a text upload once its line ends are converted ----

class TranslatorResult : public VUnknown<IFileTranslatorSink> {
public:
    void OnTranslationComplete(uint64_t size, uint32_t status) override
    {
        // The parameters hide the members of the same names, so this-> is needed; without it the
        // values would be assigned to themselves.
        this->size = size;
        this->status = status;
        calls++;
    }
    uint64_t size = 0;
    uint32_t status = 0;
    int calls = 0;
};

// size is the expected length after conversion: each "\n" becomes "\r\n" and adds one byte, so
// "a\nb\n" grows from 4 to 6.
struct TranslateCase {
    const char* name;
    std::string contents;
    uint64_t size;
};
void PrintTo(const TranslateCase& c, std::ostream* os) { *os << c.name; }

class FileTranslatorSizes : public ::testing::TestWithParam<TranslateCase> {
protected:
    twtest::EngineAppScope scope;
    twtest::TempDir dir{"translate"};
};

TEST_P(FileTranslatorSizes, CountTheConvertedBytes)
{
    std::string path = dir.Write("f", GetParam().contents);
    VUnknownPointer<TextStreamFile> stream(new TextStreamFile(VString("\r\n"), VString("\n")));
    VUnknownPointer<TranslatorResult> result(new TranslatorResult);
    VUnknownPointer<FileTranslator> translator(new FileTranslator(path.c_str(), stream, result));
    translator->Start();
    EXPECT_EQ(result->calls, 0) << "never inside Start";
    ASSERT_TRUE(twtest::PumpUntil([&] { return result->calls > 0; }, 10000));
    EXPECT_EQ(result->status, 0u);
    EXPECT_EQ(result->size, GetParam().size);
    // The condition is never true, so the loop runs for the full 20 ms and a second completion
    // would be counted.
    twtest::PumpUntil([] { return false; }, 20);
    EXPECT_EQ(result->calls, 1);
}

const TranslateCase kTranslations[] = {
    {"empty", "", 0},
    {"no_line_ends", "abc", 3},
    {"two_lines", "a\nb\n", 6},
    // 40000 bytes read as 32768 and 7232; every 100th byte a line end.
    {"two_blocks", [] {
         std::string s(40000, 'x');
         // Line ends fall at 99, 199 and so on up to 39999, which makes 400 of them and a
         // converted size of 40000 + 400 = 40400.
         for (size_t i = 99; i < s.size(); i += 100)
             s[i] = '\n';
         return s;
     }(), 40400},
};
INSTANTIATE_TEST_SUITE_P(Files, FileTranslatorSizes, ::testing::ValuesIn(kTranslations), twtest::NameOfCase());

TEST(FileTranslator, AMissingFileOrACancelledRun)
{
    twtest::EngineAppScope scope;
    VUnknownPointer<TextStreamFile> stream(new TextStreamFile(VString("\r\n"), VString("\n")));
    VUnknownPointer<TranslatorResult> missing(new TranslatorResult);
    VUnknownPointer<FileTranslator> translator(new FileTranslator("/nonexistent/file", stream, missing));
    translator->Start();
    ASSERT_TRUE(twtest::PumpUntil([&] { return missing->calls > 0; }, 5000));
    // A file that cannot be opened is reported like any other result, through the sink from the
    // loop, with status 2 and size 0.
    EXPECT_EQ(missing->status, 2u);
    EXPECT_EQ(missing->size, 0u);

    twtest::TempDir dir("translate");
    // 100000 bytes are three blocks of 32768 and one of 1696, so the run has several blocks to go
    // through when it is cancelled.
    std::string path = dir.Write("big", std::string(100000, '\n'));
    VUnknownPointer<TextStreamFile> second(new TextStreamFile(VString("\r\n"), VString("\n")));
    VUnknownPointer<TranslatorResult> cancelled(new TranslatorResult);
    VUnknownPointer<FileTranslator> run(new FileTranslator(path.c_str(), second, cancelled));
    run->Start();
    // Cancelling brings no completion at all, not even one with an error status, so code that
    // cancels must not wait for the sink to be called.
    run->Cancel();
    twtest::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(cancelled->calls, 0);
}

}  // namespace
