// The pieces of the SCP exchange and the command lines that need no
// server: header and status parsing, path quoting and prompt matching.
#include <gtest/gtest.h>

#include <string>

#include "filesystems/scp/command_text.h"
#include "filesystems/scp/scp_file.h"
#include "filesystems/scp/scp_file_system.h"
#include "filesystems/scp/shell_remote_execute.h"
#include "foundation/runtime/dispatcher.h"
#include "scp_recorders.h"

namespace {

// Runs the parsers, the quoting and the prompt matching over tables of input and expected result,
// then drives a file system built on a null connection. The table tests call static or free
// functions and need no setup. The last test queues requests and runs the dispatcher by hand, so
// it can tell an answer given inside the call from a deferred one.
TEST(ScpHeader, AcceptsOnlyFourOctalDigitsAndASize)
{
    // Three or five mode digits, the digit 8, a negative size and a missing name are all refused.
    // "C4755 0 x" passes: four octal digits, with a size of zero allowed.
    struct {
        const char* line;
        bool ok;
        uint32_t mode;
        uint64_t size;
    } cases[] = {
        {"C0644 10 f", true, 0644, 10},
        {"C0755 20971520 big name", true, 0755, 20971520},
        {"C4755 0 x", true, 04755, 0},
        {"C644 10 f", false, 0, 0},
        {"C00644 10 f", false, 0, 0},
        {"C0648 10 f", false, 0, 0},
        {"C0644 -1 f", false, 0, 0},
        {"C0644 10", false, 0, 0},
        {"T1 0 1 0", false, 0, 0},
        {"D0755 0 dir", false, 0, 0},
        {"C", false, 0, 0},
    };
    for (auto& c : cases) {
        uint32_t mode = 0;
        uint64_t size = 0;
        // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the printed
        // line tells which row it was.
        EXPECT_EQ(ScpFile::ParseHeader(c.line, strlen(c.line), &mode, &size), c.ok) << c.line;
        // The zeros in the refused rows are only fillers. What ParseHeader leaves in mode and size
        // after a refusal is not checked.
        if (c.ok) {
            EXPECT_EQ(mode, c.mode) << c.line;
            EXPECT_EQ(size, c.size) << c.line;
        }
    }
}

TEST(ScpStatusReply, CarriesThePeersTextAndSeverity)
{
    int severity;
    // A leading zero byte means success and gives no status object. The length is written out
    // because strlen would stop at that first byte.
    EXPECT_EQ(ScpFile::ReadStatusReply((const unsigned char*)"\0junk", 5, &severity), nullptr);
    // The first byte is the severity and the text runs up to the line end. Without a line end the
    // status is still reported, but with an empty text. A hex escape swallows any hex digits that
    // follow it, so a new text starting with a to f or a digit has to be split from "\x01".
    struct {
        std::string block;
        int severity;
        std::string text;
    } cases[] = {{"\x01scp: warning\n", 1, "scp: warning"},
                 {"\x02scp: /x: No such file or directory\n", 2, "scp: /x: No such file or directory"},
                 {"\x02", 2, ""},
                 {"\x01no line end", 2, ""}};
    for (auto& c : cases) {
        VUnknownPointer<IReportMessageParams> status(
            ScpFile::ReadStatusReply((const unsigned char*)c.block.data(), uint32_t(c.block.size()), &severity));
        // ASSERT, because the lines below dereference status.
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->GetCode(), kScpErrPeer);
        EXPECT_EQ(severity, c.severity);
        ASSERT_EQ(status->GetArguments().GetCount(), 1u);
        EXPECT_STREQ(status->GetArguments()[0].GetString(), c.text.c_str());
    }
}

TEST(CommandQuoting, KeepsEveryPathOneLiteralWord)
{
    // kPosixQuoted expects the template to supply the double quotes, so only characters still
    // special inside them get a backslash, and a blank stays as it is. kPosixBare has no quotes
    // around it and escapes the blank and the semicolon too. "-rf" becomes "./-rf" so that a
    // command cannot take it for an option, while "/-rf" already starts with a slash. The Windows
    // and device rows show refusal where the Posix ones escape.
    struct {
        const char* path;
        CommandQuoting quoting;
        bool ok;
        const char* quoted;
    } cases[] = {
        {"/a b/c", CommandQuoting::kPosixQuoted, true, "/a b/c"},
        {"q\"$`\\x", CommandQuoting::kPosixQuoted, true, "q\\\"\\$\\`\\\\x"},
        {"$(touch x)", CommandQuoting::kPosixQuoted, true, "\\$(touch x)"},
        {"-rf", CommandQuoting::kPosixQuoted, true, "./-rf"},
        {"/-rf", CommandQuoting::kPosixQuoted, true, "/-rf"},
        {"a\nb", CommandQuoting::kPosixQuoted, false, ""},
        {"a\rb", CommandQuoting::kPosixBare, false, ""},
        {"a b;c", CommandQuoting::kPosixBare, true, "a\\ b\\;c"},
        {"C:\\dir name", CommandQuoting::kWindowsCmd, true, "C:\\dir name"},
        {"a\"b", CommandQuoting::kWindowsCmd, false, ""},
        {"%PATH%", CommandQuoting::kWindowsCmd, false, ""},
        {"flash:/x.bin", CommandQuoting::kDeviceBare, true, "flash:/x.bin"},
        {"flash:/a b", CommandQuoting::kDeviceBare, false, ""},
        {"x;reload", CommandQuoting::kDeviceBare, false, ""},
    };
    for (auto& c : cases) {
        // A new string for each row, so a refused path has to leave it empty to match the "" in
        // the table.
        VString out;
        EXPECT_EQ(QuoteCommandPath(c.path, c.quoting, &out), c.ok) << c.path;
        EXPECT_STREQ(out.GetString(), c.quoted) << c.path;
    }
    VString command;
    EXPECT_TRUE(FormatCommand(VString("mv \"%1\" \"%2\""), CommandQuoting::kPosixQuoted, "a$", "b`", &command));
    EXPECT_STREQ(command.GetString(), "mv \"a\\$\" \"b\\`\"");
    // One bad path is enough to refuse the whole command, here the second.
    EXPECT_FALSE(FormatCommand(VString("mv \"%1\" \"%2\""), CommandQuoting::kPosixQuoted, "a", "b\n", &command));
}

TEST(ShellPrompts, MatchTheEndOfTheUnfinishedLine)
{
    // Only the first prompt tolerates trailing blanks: "Router#" followed by three blanks matches
    // index 0, but "Router> " with one blank matches nothing. "Router# x" fails because the
    // pattern is anchored to the end of the line.
    std::vector<ShellRemoteExecute::Prompt> prompts(3);
    prompts[0].pattern = "#\\s*$";
    prompts[0].trailingBlanks = true;
    prompts[1].pattern = "Router>";
    prompts[2].pattern = "--More--";
    prompts[2].kind = kShellPromptAutomatic;
    struct {
        const char* line;
        int match;   // index, -1 none
    } cases[] = {{"Router#", 0},   {"Router#   ", 0}, {"Router# x", -1}, {"Router>", 1},
                 {"Router> ", -1}, {" --More--", 2},  {"", -1},          {"More", -1}};
    for (auto& c : cases) {
        const ShellRemoteExecute::Prompt* p = ShellRemoteExecute::MatchPrompt(prompts, VString(c.line));
        // MatchPrompt returns a pointer into prompts, so the subtraction gives the index. Null
        // stands for no match and becomes -1.
        EXPECT_EQ(p ? int(p - prompts.data()) : -1, c.match) << "'" << c.line << "'";
    }
}

// Without a connection every request still answers, with an error.
TEST(ScpWithoutConnection, EveryRequestAnswers)
{
    VUnknownPointer<VUnknown<VDeferredProcedureDispatcher>> dispatcher(new VUnknown<VDeferredProcedureDispatcher>());
    VUnknownPointer<scptest::Commands> commands(new scptest::Commands);
    // The null first argument is the absent connection.
    VUnknownPointer<ScpFileSystem> fs(new ScpFileSystem(nullptr, dispatcher, commands));
    VUnknownPointer<IFileSystemParser> parser(CreateFileSystemParser(kParserUnix, 0, L'/', nullptr));
    fs->SetListingParser(parser);

    VUnknownPointer<IFile> file(fs->CreateFile());
    VUnknownPointer<scptest::FileRecorder> fileSink(new scptest::FileRecorder);
    file->SetSink(fileSink);
    file->Open("/x", 0x1, kFileOpenExisting, SSH2::SftpAttributes(6), 1);
    EXPECT_TRUE(fileSink->events.empty()) << "answered inside the call";
    // Queued behind the open, so one dispatch has to deliver both answers in the order of the
    // calls.
    file->FStat(0, 2);
    DispatchDeferredProcedures(dispatcher);
    ASSERT_EQ(fileSink->events.size(), 2u);
    EXPECT_EQ(fileSink->events[0].kind, 'o');
    EXPECT_EQ(fileSink->events[0].code, kRemoteErrNoChannel);
    EXPECT_EQ(fileSink->events[1].code, kScpErrNotSupported);
    VUnknownPointer<VBasicBuffer> buffer(new VBasicBuffer(16));
    file->Read(3, buffer, 0, 16);
    // Dropped while the read is still pending. FileRecorder reads the buffer in OnRead, so the
    // file must hold a reference of its own until it answers.
    buffer.Reset();
    file->Close(4);
    file->Close(5);   // ignored
    DispatchDeferredProcedures(dispatcher);
    // Two earlier events plus one read and one close make four. An answer to the second close
    // would make five.
    ASSERT_EQ(fileSink->events.size(), 4u);
    EXPECT_EQ(fileSink->events[2].kind, 'r');
    EXPECT_EQ(fileSink->events[2].code, kFsErrEndOfFile);
    EXPECT_EQ(fileSink->events[3].kind, 'c');
    // Detached before either is released, so the file has no recorder left to call.
    file->SetSink(nullptr);
    file.Reset();
    fileSink.Reset();

    VUnknownPointer<scptest::RequestRecorder> r(new scptest::RequestRecorder);
    fs->Stat(r->AsStat(), "/x", 0, 1);
    fs->Remove(r, "/x", 2);
    fs->Link(r, "/a", "/b", true, 3);
    // The name is refused even though there is no channel either, so the bad name takes precedence
    // over the lost connection.
    fs->Remove(r, "bad\nname", 4);
    DispatchDeferredProcedures(dispatcher);
    // Comparing whole vectors checks the number and the order of the answers along with their
    // codes.
    EXPECT_EQ(r->codes, (std::vector<uint32_t>{kRemoteErrNoChannel, kRemoteErrNoChannel, kScpErrNotSupported,
                                               kScpErrBadName}));
    r.Reset();
    fs.Reset();

    // A device shell whose channel never opened refuses commands at once.
    commands->shell = true;
    VUnknownPointer<ScpFileSystem> device(new ScpFileSystem(nullptr, dispatcher, commands));
    VUnknownPointer<scptest::RequestRecorder> d(new scptest::RequestRecorder);
    device->MkDir(d, "flash:/x", SSH2::SftpAttributes(6), 1);
    // No dispatch comes before this check, so the refusal has to arrive inside MkDir, unlike the
    // deferred answers above.
    EXPECT_EQ(d->codes, std::vector<uint32_t>{kRemoteErrNoChannel});
}

}  // namespace
