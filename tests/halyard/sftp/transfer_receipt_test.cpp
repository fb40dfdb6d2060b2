// Transfer receipts: the binary and text forms of a fixed receipt against a
// golden, the key block against ssh-keygen, signatures that catch a changed
// copy, the hash choice, receipts exchanged by a local transfer, and what
// the command engine says of a signed receipt it took in.
#include "halyard/sftp/transfer_receipt.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "foundation/base/platform_utils.h"
#include "halyard/sftp/file_transfer_operation.h"
#include "halyard/sftp/local_file.h"
#include "halyard/sftp/local_file_system.h"
#include "halyard/sftp/sftp_codes.h"
#include "sftp_engine_fixture.h"
#include "sftp_tab_fixture.h"
#include "ssh/library_startup.h"
#include "ssh/transport/ssh_packet.h"
#include "support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using sftptab::Recorder;
using sftptab::StepDispatcher;

// Without TW_SOURCE_DIR the path is relative to the working directory, so the golden files are
// then found only when the tests run from the source root.
std::string Fixture(const std::string& name)
{
    const char* source = getenv("TW_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/halyard/sftp/receipts/" + name;
}

VUnknownPointer<IBuffer> Bytes(const std::string& bytes)
{
    // The size is passed explicitly, so zero bytes inside a digest are kept.
    return VUnknownPointer<IBuffer>(new VBasicBuffer(bytes.data(), uint32_t(bytes.size())));
}

// Every field set to a value of its own.
TransferReceipt FixedReceipt()
{
    // Changing a value here also changes signed.rcpt, and BinaryFormRoundTripsAndCatchesChanges
    // repeats isPut and fromUser by hand.
    TransferReceipt r;
    r.isPut = false;
    r.fromUser = L"receiver";
    r.receiptTime = {1435743000, 500};
    r.issuerName = L"issuer";
    r.issuerHost = L"host.example";
    r.originalName = L"data.bin";
    r.originalPath = L"/srv/files/data.bin";
    r.originalOwner = L"owner";
    r.lastModified = {1435742000, 0};
    r.hashAlgorithm = VString("sha256");
    // The length 4 is required because the literal begins with a zero byte, which would otherwise
    // end the string at once. Four bytes are enough, though a real SHA-256 digest has 32, since
    // the tests hand the same bytes to Verify.
    r.contentHash = Bytes(std::string("\x00\x01\xfe\xff", 4));
    return r;
}

// Gives each test a temporary user data folder holding a signing key, and two local file systems
// driven by one dispatcher. Work started on either file system moves on only while the test runs
// the dispatcher.
class Receipts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        VReportMessageParams result;
        SSH2::Initialize(&result);
    }
    void SetUp() override
    {
        // The signing key is looked up in the user data folder, so the folder is set and the key
        // copied there before a test asks for a signed receipt. TimesAndHashChoice checks the
        // resulting path.
        SetUserDataFolder(VString(dir.path().c_str()));
        sftptab::WriteAll(dir.File("FileSigning"), sftptab::ReadAll(Fixture("FileSigning")), 0600);
        dispatcher = new StepDispatcher;
        fs = new LocalFileSystem(dispatcher, nullptr);
        other = new LocalFileSystem(dispatcher, nullptr);
    }
    void TearDown() override
    {
        // Steps still queued may use files in the temporary folder, so they run before the folder
        // setting is replaced and the members are destroyed.
        dispatcher->RunAll();
        SetUserDataFolder(VString());
    }

    // Declared first and so destroyed last: the folder outlives the file systems and the
    // dispatcher.
    twtest::TempDir dir{"sftp-receipts"};
    VUnknownPointer<StepDispatcher> dispatcher;
    VUnknownPointer<LocalFileSystem> fs;
    VUnknownPointer<LocalFileSystem> other;
};

TEST_F(Receipts, SignedTextFormMatchesTheGolden)
{
    TransferReceipt r = FixedReceipt();
    VReportMessageParams error;
    // Signing also fills publicKeyAlgorithm, which FixedReceipt leaves unset, so it has to come
    // before FormatText.
    ASSERT_TRUE(r.SignWithKeyFile(Fixture("FileSigning").c_str(), nullptr, &error)) << error.GetText();
    EXPECT_STREQ("ssh-ed25519", r.publicKeyAlgorithm.GetString());
    // Ed25519 signatures are deterministic: the whole text is fixed.
    EXPECT_EQ(sftptab::ReadAll(Fixture("signed.rcpt")), std::string(r.FormatText().GetString()));

    // The key block is the RFC 4716 form of the signing key's public half.
    std::string text = r.FormatText().GetString();
    size_t begin = text.find("---- BEGIN SSH2 PUBLIC KEY ----");
    size_t end = text.find("---- END SSH2 PUBLIC KEY ----\n");
    ASSERT_NE(std::string::npos, begin);
    ASSERT_NE(std::string::npos, end);
    // The end marker is 29 characters plus its newline, so end + 30 takes in the whole last line
    // of the key block.
    sftptab::WriteAll(dir.File("block.pub"), text.substr(begin, end + 30 - begin));
    twtest::ProcessResult converted = twtest::RunProcess({"ssh-keygen", "-i", "-f", dir.File("block.pub")});
    std::string expected = sftptab::ReadAll(Fixture("FileSigning.pub"));
    // Cuts the trailing comment and newline from "type key comment", because ssh-keygen prints the
    // converted key without a comment. The fixture's comment must exist and contain no space, or
    // the cut falls in the wrong place.
    expected = expected.substr(0, expected.rfind(' '));
    EXPECT_EQ(expected + "\n", converted.output) << converted.errors;
}

TEST_F(Receipts, BinaryFormRoundTripsAndCatchesChanges)
{
    TransferReceipt signedReceipt = FixedReceipt();
    VReportMessageParams error;
    ASSERT_TRUE(signedReceipt.SignWithKeyFile(Fixture("FileSigning").c_str(), nullptr, &error));
    struct Case {
        // The title also selects behaviour: a title containing "missing" has its key and signature
        // replaced below, so renaming a case can change what it tests.
        const char* title;
        bool withSignature;
        size_t cut;   // bytes cut from the end
        // The expected result of ReadBinary. When it is false the loop moves on, and isSigned is
        // not compared.
        bool reads;
        bool isSigned;
    };
    const Case cases[] = {
        {"unsigned", false, 0, true, false},
        {"signed", true, 0, true, true},
        {"unsigned, cut short", false, 1, false, false},
        {"signed, key and signature missing", true, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SSH2::SSHPacket packet(256, false);
        signedReceipt.WriteBinary(packet, c.withSignature);
        std::string bytes(reinterpret_cast<const char*>(packet.GetPointerAt(0)), size_t(packet.GetDataLength()));
        if (std::string(c.title).find("missing") != std::string::npos) {
            // The unsigned form is a prefix of the signed one, so its length tells where the
            // signature part begins. After it goes one SSH string: a four-byte big-endian length,
            // 0x0b for 11, and the 11 letters of ssh-ed25519, 15 bytes in all. The packet then
            // names an algorithm but ends before the key, and reading must fail.
            SSH2::SSHPacket unsignedPart(256, false);
            signedReceipt.WriteBinary(unsignedPart, false);
            bytes.resize(size_t(unsignedPart.GetDataLength()));
            bytes += std::string("\x00\x00\x00\x0bssh-ed25519", 15);
        }
        bytes.resize(bytes.size() - c.cut);
        SSH2::SSHPacket in(bytes.data(), int32_t(bytes.size()));
        TransferReceipt read;
        EXPECT_EQ(c.reads, read.ReadBinary(in));
        if (!c.reads)
            continue;
        EXPECT_EQ(c.isSigned, read.isSigned);
        // An unsigned receipt passes as well when the digest matches, so success from Verify does
        // not show that a signature was present; isSigned tells that.
        EXPECT_TRUE(read.Verify(signedReceipt.contentHash, &error)) << error.GetText();
        // Both fields get FixedReceipt's values before the texts are compared, so the comparison
        // does not depend on what ReadBinary leaves in them.
        read.isPut = false;
        read.fromUser = L"receiver";
        if (c.isSigned) {
            EXPECT_EQ(std::string(signedReceipt.FormatText().GetString()), read.FormatText().GetString());
        }
    }

    // A digest one byte off, or a field changed after signing, is caught.
    EXPECT_FALSE(signedReceipt.Verify(Bytes(std::string("\x00\x01\xfe\xfe", 4)), &error));
    EXPECT_EQ(kErrReceiptMismatch, error.GetCode());
    TransferReceipt changed = signedReceipt;
    changed.originalOwner = L"someone else";
    EXPECT_FALSE(changed.Verify(nullptr, &error));
    // Starts again from the signed receipt, which undoes the changed owner, so the unknown
    // algorithm is the only difference and its own error code can be expected.
    changed = signedReceipt;
    changed.publicKeyAlgorithm = VString("ssh-unknown");
    EXPECT_FALSE(changed.Verify(nullptr, &error));
    EXPECT_EQ(kErrAlgorithmNotSupported, error.GetCode());
}

TEST_F(Receipts, TimesAndHashChoice)
{
    // The time is printed in UTC, whatever the local zone: 1435743000 is 34200 seconds, or nine
    // and a half hours, past midnight. The fraction is nanoseconds padded to nine digits, so 500
    // becomes 000000500.
    EXPECT_STREQ("2015-07-01 09:30:00.000000000", FormatReceiptTime({1435743000, 0}).GetString());
    EXPECT_STREQ("2015-07-01 09:30:00.000000500", FormatReceiptTime({1435743000, 500}).GetString());
    struct Case {
        const char* requested;
        const char* chosen;
    };
    // The order of the request does not decide: md5 comes first in "md5,sha256", yet sha256 is
    // chosen. Unknown names such as sha512 are passed over, and names match by exact case, so
    // "SHA1" finds nothing although "sha1" does.
    const Case cases[] = {{"md5,sha256", "sha256"}, {"SHA1", ""}, {"md5", "md5"}, {"", ""}, {"sha512,sha1", "sha1"}};
    for (const Case& c : cases)
        EXPECT_STREQ(c.chosen, ChooseHashAlgorithm(kLocalHashAlgorithms, c.requested).GetString()) << c.requested;
    EXPECT_EQ(dir.File("FileSigning"), std::string(GetFileSigningKeyPath().GetString()));
}

// A local file opened for reading that answers receipt requests.
class ReceiptSink : public VUnknown<IFileSink> {
public:
    // Open results are ignored here, so a failed open shows up only through the receipt calls that
    // follow.
    void OnOpen(IFile*, uintptr_t, IReportMessageParams*) override {}
    void OnRead(IFile*, uintptr_t, IReportMessageParams*, IBuffer*) override {}
    void OnWrite(IFile*, uintptr_t, IReportMessageParams*, IBuffer*, int) override {}
    void OnFStat(IFile*, uintptr_t, IReportMessageParams*, const SSH2::SftpAttributes*) override {}
    void OnFSetStat(IFile*, uintptr_t, IReportMessageParams*) override {}
    void OnRequestReceipt(IFile*, uintptr_t, IReportMessageParams* r, IPacket* reply) override
    {
        // A null result means success and is recorded as code 0.
        code = r ? r->GetCode() : 0;
        answered++;
        // Cleared before the reply is looked at, so a refused request leaves no bytes of an
        // earlier receipt behind.
        packet.clear();
        unsigned char c;
        // Reading consumes the reply, so its bytes are copied out here, and the loop ends when
        // nothing readable is left. The null test must come first, since a failure may carry no
        // reply.
        while (reply && reply->GetReadableLength() > 0 && reply->ReadUInt8(&c))
            packet += char(c);
    }
    void OnSendReceipt(IFile*, uintptr_t, IReportMessageParams* r) override
    {
        // Leaves packet alone, so a test can deliver the same issued receipt several times.
        code = r ? r->GetCode() : 0;
        answered++;
    }
    void OnClose(IFile*, uintptr_t, IReportMessageParams*) override {}
    uint32_t code = 0;
    // Counts the answers to both kinds of request. As code starts at 0, only this counter tells
    // success from no answer yet.
    int answered = 0;
    std::string packet;
};

TEST_F(Receipts, LocalFilesIssueAndCheck)
{
    sftptab::WriteAll(dir.File("a"), "contents of a");
    sftptab::WriteAll(dir.File("b"), "contents of b");
    VUnknownPointer<ReceiptSink> sink(new ReceiptSink);
    VUnknownPointer<IFile> a(fs->CreateFile()), b(fs->CreateFile());
    a->SetSink(sink);
    b->SetSink(sink);
    a->Open(dir.File("a").c_str(), 0x81, kFileOpenExisting, SSH2::SftpAttributes(6), 0);
    b->Open(dir.File("b").c_str(), 0x103, kFileOpenExisting, SSH2::SftpAttributes(6), 0);
    // The opens finish in dispatcher steps, so they are run before the first receipt request.
    dispatcher->RunAll();

    a->RequestReceipt(1, "SHA1", 0);
    dispatcher->RunAll();
    EXPECT_EQ(kErrAlgorithmNotSupported, sink->code);

    a->RequestReceipt(1, "md5,sha256", 1);
    // The one answer counted is the refusal of "SHA1" above. A count of 2 would mean that the sink
    // was called from within RequestReceipt instead of from a dispatcher step.
    EXPECT_EQ(1, sink->answered) << "answered inside the call";
    dispatcher->RunAll();
    ASSERT_EQ(0u, sink->code);
    SSH2::SSHPacket packet(sink->packet.data(), int32_t(sink->packet.size()));
    TransferReceipt issued;
    ASSERT_TRUE(issued.ReadBinary(packet));
    EXPECT_STREQ("sha256", issued.hashAlgorithm.GetString());
    EXPECT_TRUE(issued.isSigned);
    // The name is the last path component only, without the folder.
    EXPECT_EQ(VUnicodeString(L"a"), issued.originalName);

    // Delivered to a file of other content: refused, nothing saved.
    b->SendReceipt(2, VString(sink->packet.data(), int(sink->packet.size()), kStringNormal));
    // The receipt holds the digest of "contents of a" while b still holds "contents of b", so the
    // comparison fails before anything is written.
    dispatcher->RunAll();
    EXPECT_EQ(kErrReceiptMismatch, sink->code);
    EXPECT_FALSE(sftptab::Exists(dir.File("b.rcpt")));
    // Garbage is a malformed packet.
    b->SendReceipt(2, VString("\x00\x01", 2, kStringNormal));
    dispatcher->RunAll();
    EXPECT_EQ(kErrBadPacket, sink->code);

    // Delivered to an intact copy twice: two receipts, each closed by "." and an empty line.
    sftptab::WriteAll(dir.File("b"), "contents of a");
    // b stays open while its file is rewritten by path, so the check has to work on the contents
    // as they are now.
    for (int i = 0; i < 2; i++) {
        b->SendReceipt(2, VString(sink->packet.data(), int(sink->packet.size()), kStringNormal));
        dispatcher->RunAll();
        EXPECT_EQ(0u, sink->code);
    }
    std::string saved = sftptab::ReadAll(dir.File("b.rcpt"));
    EXPECT_EQ(0u, saved.find("Receipt-type: put\n")) << saved;
    size_t ends = 0;
    // Counts the closing marks. The second receipt must be appended to the first; overwriting it
    // would leave a count of 1.
    for (size_t at = saved.find("\n.\n\n"); at != std::string::npos; at = saved.find("\n.\n\n", at + 1))
        ends++;
    EXPECT_EQ(2u, ends) << saved;
    a->Close(0);
    b->Close(0);
    dispatcher->RunAll();
}

TEST_F(Receipts, TransferWithBothReceiptsSigned)
{
    std::string content = sftptab::Pattern(70000);
    sftptab::WriteAll(dir.File("in"), content);
    VUnknownPointer<Recorder> recorder(new Recorder);
    VUnknownPointer<TransferQueue> queue(new TransferQueue);
    queue->SetSink(recorder);
    VUnknownPointer<FileTransferOperation> op(new FileTransferOperation(nullptr, nullptr));
    op->SetPaths(VString(dir.File("in").c_str()), VString(dir.File("out").c_str()));
    op->SetSourceFileSystem(fs);
    // Source and destination are separate file systems on the same dispatcher, so the one loop
    // below drives both sides.
    op->SetDestinationFileSystem(other);
    op->SetSourceReceipt(2);
    op->SetDestinationReceipt(2);
    op->SetMove(true);
    // An idle queue starts an operation inside Add, so paths, file systems, receipts and the move
    // flag are all set beforehand.
    queue->Add(op);
    // Stops at idle, when the dispatcher has nothing left to run, or after 10000 rounds, so a
    // stalled transfer fails the next check with a dump instead of hanging.
    for (int i = 0; i < 10000 && !recorder->Count("idle"); i++)
        if (!dispatcher->RunAll())
            break;
    ASSERT_EQ(1u, recorder->Outcomes().size()) << recorder->Dump();
    EXPECT_EQ("complete", recorder->Outcomes()[0].what) << recorder->Dump();
    EXPECT_EQ(content, sftptab::ReadAll(dir.File("out")));
    // The copy's receipt came from the source ("put": the copy was written),
    // the source's from the copy; a move with receipts keeps the source.
    std::string atCopy = sftptab::ReadAll(dir.File("out.rcpt"));
    std::string atSource = sftptab::ReadAll(dir.File("in.rcpt"));
    EXPECT_EQ(0u, atCopy.find("Receipt-type: put\n")) << atCopy;
    EXPECT_EQ(0u, atSource.find("Receipt-type: get\n")) << atSource;
    // Each receipt is saved beside one file but names the other: out.rcpt gives the path of "in",
    // and in.rcpt the path of "out".
    EXPECT_NE(std::string::npos, atCopy.find("Original-file-path: " + dir.File("in") + "\n"));
    EXPECT_NE(std::string::npos, atSource.find("Original-file-path: " + dir.File("out") + "\n"));
    EXPECT_NE(std::string::npos, atCopy.find("---- BEGIN SIGNATURE ----"));
    EXPECT_TRUE(sftptab::Exists(dir.File("in")));
    queue->SetSink(nullptr);
}

// A get whose other side is a local folder too: the copy checks the receipt
// the source issued, and the engine says what that check is worth.
TEST_F(Receipts, EngineSaysASignedReceiptProvesTheCopyNotTheSigner)
{
    // The engine's message is matched word for word, so a change to its wording has to be made
    // here too.
    const std::string note = "the signed receipt was checked against the key it carries: it proves the copy intact, "
                             "not who signed it.";
    struct Case {
        const char* name;
        const char* options;
        bool signedReceipt;
    };
    const Case cases[] = {
        {"signed", "--request-signed-receipt", true},
        {"plain", "--request-receipt", false},
        {"none", "", false},
    };
    // The condition is tested once more after the loop, so a state reached in the last round still
    // counts as success.
    auto RunUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 100000 && !done(); i++)
            if (!dispatcher->RunAll())
                break;
        return done();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary folder is shared by all three cases, so each gets its own pair of folders
        // and cannot find another case's copy or receipt.
        std::string remote = dir.File(std::string("remote-") + c.name);
        std::string local = dir.File(std::string("local-") + c.name);
        mkdir(remote.c_str(), 0755);
        mkdir(local.c_str(), 0755);
        sftptab::WriteAll(remote + "/data", sftptab::Pattern(5000));
        VUnknownPointer<LocalFileSystem> far(new LocalFileSystem(dispatcher, nullptr));
        VUnknownPointer<sftptab::ScriptedTerminal> terminal(new sftptab::ScriptedTerminal);
        VUnknownPointer<SftpTabEngine> engine(new SftpTabEngine(far, nullptr, nullptr, nullptr));
        engine->Start(terminal, dispatcher, VString(remote.c_str()), VString(local.c_str()));
        // The terminal counts how often the engine becomes ready: the first time follows the
        // start, the second the finished command. The counter is not reset, hence the wait for
        // more than 1 below.
        ASSERT_TRUE(RunUntil([&] { return terminal->ready > 0; })) << terminal->text;
        // Drops the startup text, so the searches below see only what the get command printed.
        terminal->text.clear();
        SftpCommand command;
        std::string line = std::string("get ") + c.options + " data";
        ASSERT_TRUE(SftpEngine::ParseCommandLine(VString(line.c_str()), command, true));
        engine->Execute(&command);
        ASSERT_TRUE(RunUntil([&] { return terminal->ready > 1; })) << terminal->text;
        EXPECT_EQ(sftptab::Pattern(5000), sftptab::ReadAll(local + "/data")) << terminal->text;
        EXPECT_NE(std::string::npos, terminal->text.find("bytes transferred")) << terminal->text;
        // Works in both directions: the note must appear for the signed receipt and must be absent
        // for the plain one and for none.
        EXPECT_EQ(c.signedReceipt, terminal->text.find(note) != std::string::npos) << terminal->text;
        if (c.signedReceipt) {
            EXPECT_NE(std::string::npos, sftptab::ReadAll(local + "/data.rcpt").find("---- BEGIN SIGNATURE ----"));
        }
        engine->Close(3 | 4);
        // Closing also finishes through the dispatcher, so it is run until the engine has let go
        // of its file system, before this round's pointers are released.
        RunUntil([&] { return !engine->HasFileSystem(); });
    }
}

}  // namespace
