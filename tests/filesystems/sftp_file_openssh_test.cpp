// SFTP files streamed against OpenSSH's sftp-server run on pipes.
#include "filesystems/sftp_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "filesystems/stream_file.h"
#include "filesystems/text_stream_file.h"
#include "foundation/runtime/debug_output.h"
#include "memory_file.h"
#include "sftp_test_link.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "support/peer.h"

namespace {

// Large and small files are streamed through an SftpFile with a stream object on top, against a
// real server process joined to the channel by a pipe link. The helpers issue requests and then
// pump the link until the recording sink holds the events they expect. Cookies tie each event to
// its request: the transfer helpers number theirs from 1 and compare them with positions in the
// event list, so that list has to be empty when a transfer starts. The remaining tests cover
// failed opens, a close that overtakes its open, and a server that dies.
const char* kServer = "/usr/lib/openssh/sftp-server";
const uint32_t kChunk = 32768;
// With 32768-byte chunks this window lets 16 * 32768 = 524288 bytes be outstanding at once.
const size_t kInFlight = 16;

class SftpFileStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(kServer, X_OK) != 0)
            TW_SKIP_WITHOUT_PEER("no sftp-server");
        debug = new VRecordingDebugOutput(0);
        channel = new SSH2::SftpChannel(nullptr, debug);
        owner = new twtest::RecordingSink;
        channel->AddSink(owner);
        link = new twtest::PipeLink(channel, {kServer, "-e", "-l", "QUIET"}, dir.path());
        ASSERT_TRUE(link->Started());
        channel->Attach(link);
        ASSERT_TRUE(link->PumpUntil([&] { return owner->ready > 0; }));
    }
    void TearDown() override
    {
        // googletest runs TearDown even when SetUp stopped early at a skip or a failed ASSERT, so
        // each stage is checked before it is taken down.
        if (stream)
            CloseStream();
        if (link) {
            // The channel is closed while the link it was attached to still exists; only then is
            // the link released.
            channel->Close(true);
            link.Reset();
        }
        if (channel) {
            channel->RemoveSink(owner);
            channel.Reset();
        }
        owner.Reset();
        debug.Reset();
    }

    // Asks for `path` through a new stream (a text stream when `remote` is given).
    void StartOpen(const char* path, uint32_t access, int disposition, uint64_t offset = 0,
                   const char* remote = nullptr)
    {
        file = new SftpFile(channel);
        if (remote)
            stream = new TextStreamFile(remote, "\n");
        else
            stream = new StreamFile();
        sink = new twtest::RecordingStreamSink;
        // File and sink are both in place before Open, so the answer to the open, under cookie 1,
        // lands in this sink.
        stream->Attach(file, offset);
        stream->SetSink(sink);
        SSH2::SftpAttributes attrs;
        stream->Open(path, access, disposition, attrs, 1);
    }
    // The same, until it is open.
    void OpenStream(const char* path, uint32_t access, int disposition, uint64_t offset = 0,
                    const char* remote = nullptr)
    {
        StartOpen(path, access, disposition, offset, remote);
        ASSERT_TRUE(link->PumpUntil([&] { return !sink->events.empty(); }));
        ASSERT_EQ('o', sink->events[0].kind);
        ASSERT_EQ(0u, sink->events[0].code);
        ASSERT_TRUE(file->IsOpen());
        // The open's own event is dropped so that the event at index 0 belongs to the first read
        // or write, as Download and Upload assume.
        sink->events.clear();
    }
    void CloseStream()
    {
        // Only events from here on are searched, because answers to earlier requests may still
        // arrive ahead of the close.
        size_t before = sink->events.size();
        stream->Close(2);
        link->PumpUntil([&] {
            for (size_t i = before; i < sink->events.size(); i++)
                if (sink->events[i].kind == 'c')
                    return true;
            return false;
        });
        EXPECT_FALSE(file->IsOpen());
        stream->SetSink(nullptr);
        stream.Reset();
        file.Reset();
        sink.Reset();
        stream = nullptr;
    }
    // Reads with many requests in flight until end of file.
    std::string Download()
    {
        std::string out;
        size_t issued = 0, done = 0;
        bool ended = false;
        while (!ended) {
            // Tops the window up: with 20 issued and 7 done, 13 are in flight and three more reads
            // go out.
            while (issued - done < kInFlight) {
                VUnknownPointer<IBuffer> b(new VBasicBuffer(kChunk));
                stream->Read(++issued, b, kChunk);
            }
            if (!link->PumpUntil([&] { return sink->events.size() > done; }))
                break;
            for (; done < sink->events.size(); done++) {
                auto& e = sink->events[done];
                EXPECT_EQ(done + 1, e.cookie);
                // Reads are issued without knowing the file's size, so several run past its end.
                // The first end-of-file stops the loop, and data is no longer appended after it.
                if (e.code == kFsErrEndOfFile)
                    ended = true;
                else if (!ended)
                    out += e.data;
            }
        }
        // Reads queued behind the first end-of-file still owe an answer; they are collected before
        // the caller closes the stream.
        link->PumpUntil([&] { return sink->events.size() == issued; });
        return out;
    }
    void Upload(const std::string& data)
    {
        size_t issued = 0;
        for (size_t at = 0; at < data.size(); at += kChunk) {
            // The last chunk is cut to what remains: 50 MiB + 5 bytes makes 1600 full writes and
            // one of 5 bytes.
            VUnknownPointer<IBuffer> b(new VBasicBuffer(data.data() + at, uint32_t(std::min<size_t>(kChunk, data.size() - at))));
            stream->Write(++issued, b);
            b.Reset();
            if (issued - sink->events.size() >= kInFlight)
                link->PumpUntil([&] { return issued - sink->events.size() < kInFlight; });
        }
        ASSERT_TRUE(link->PumpUntil([&] { return sink->events.size() == issued; }));
        for (size_t i = 0; i < issued; i++) {
            EXPECT_EQ(i + 1, sink->events[i].cookie);
            EXPECT_EQ(0u, sink->events[i].code);
        }
    }

    twtest::TempDir dir{"remotefs"};
    VUnknownPointer<VRecordingDebugOutput> debug;
    VUnknownPointer<SSH2::SftpChannel> channel;
    VUnknownPointer<twtest::RecordingSink> owner;
    VUnknownPointer<twtest::PipeLink> link;
    VUnknownPointer<SftpFile> file;
    VUnknownPointer<IStreamFile> stream;
    VUnknownPointer<twtest::RecordingStreamSink> sink;
};

TEST_F(SftpFileStream, DownloadWithManyReadsInFlight)
{
    std::string data = twtest::Pattern(50 * 1024 * 1024 + 777, 3);
    dir.Write("big", data);
    OpenStream("big", 0x1, kFileOpenExisting);
    EXPECT_TRUE(Download() == data);
}

TEST_F(SftpFileStream, UploadAndResumeOntoAPartialFile)
{
    std::string data = twtest::Pattern(50 * 1024 * 1024 + 5, 4);
    OpenStream("up", 0x2, kFileCreateAlways);
    Upload(data);
    CloseStream();
    EXPECT_TRUE(twtest::ReadFileContents(dir.File("up")) == data);

    // Not a multiple of the chunk size: 376 chunks make 12320768 bytes, which leaves 24910. The
    // resumed writes therefore start in the middle of what would be a chunk of the whole file.
    const size_t kPartial = 12345678;
    dir.Write("part", data.substr(0, kPartial));
    OpenStream("part", 0x2, kFileOpenAlways, kPartial);
    Upload(data.substr(kPartial));
    CloseStream();
    EXPECT_TRUE(twtest::ReadFileContents(dir.File("part")) == data);
}

TEST_F(SftpFileStream, TextModeWritesCrLfAndReadsItBack)
{
    // Covers a plain LF, a CR already before an LF, an empty line and a lone CR at the end. Each
    // LF gains a CR, so "two\r\n" is stored as "two\r\r\n", while the final CR stays as it is.
    const std::string text = "one\ntwo\r\n\nend\r";
    OpenStream("text", 0x2, kFileCreateAlways, 0, "\r\n");
    Upload(text);
    CloseStream();
    // od shows the stored bytes independently of the stream code; its column padding and line
    // breaks are squeezed out before the comparison.
    twtest::ProcessResult od = twtest::RunProcess({"od", "-An", "-c", dir.File("text")});
    std::string squeezed;
    for (char c : od.output)
        if (c != ' ' && c != '\n')
            squeezed += c;
    EXPECT_EQ("one\\r\\ntwo\\r\\r\\n\\r\\nend\\r", squeezed);

    OpenStream("text", 0x1, kFileOpenExisting, 0, "\r\n");
    EXPECT_EQ(text, Download());
}

TEST_F(SftpFileStream, FailuresCarryTheirCodes)
{
    // A missing file fails to open with ENOENT.
    StartOpen("missing", 0x1, kFileOpenExisting);
    ASSERT_TRUE(link->PumpUntil([&] { return !sink->events.empty(); }));
    EXPECT_EQ(uint32_t(ENOENT), sink->events[0].code);
    EXPECT_FALSE(file->IsOpen());
    // Requests on a file without a handle fail through the sink.
    VUnknownPointer<IBuffer> b(new VBasicBuffer(16u));
    stream->Read(5, b, 16);
    b.Reset();
    ASSERT_TRUE(link->PumpUntil([&] { return sink->events.size() >= 2; }));
    EXPECT_EQ(5u, sink->events[1].cookie);
    EXPECT_EQ(uint32_t(EBADF), sink->events[1].code);
}

// A stream closed before its file's open has come back: the handle the
// open brings is closed on the server and the close is answered after the
// open. Kept, the handle and its file held each other (a leak at exit).
TEST_F(SftpFileStream, AHandleThatComesAfterTheCloseIsClosed)
{
    dir.Write("late", "data");
    // The closes are counted from the debug log further down, so the level is raised before the
    // first request goes out.
    debug->SetDebugLevel(5);
    StartOpen("late", 0x1, kFileOpenExisting);
    // No pumping happens between the two calls, so the close is asked for before the open's answer
    // has been handled.
    stream->Close(2);
    ASSERT_TRUE(link->PumpUntil([&] { return sink->events.size() >= 2; }));
    EXPECT_EQ('o', sink->events[0].kind);
    EXPECT_EQ(0u, sink->events[0].code);
    EXPECT_EQ('c', sink->events[1].kind);
    EXPECT_EQ(0u, sink->events[1].code);
    EXPECT_FALSE(file->IsOpen());
    EXPECT_EQ(0u, channel->GetOutstandingCount());
    size_t closes = 0;
    VArray<VString> lines = debug->GetLines();
    for (unsigned i = 0; i < lines.GetCount(); i++)
        closes += strstr(lines[i].GetString(), "SEND : Close[") != nullptr;
    EXPECT_EQ(1u, closes);
    // Already closed by the test itself; releasing the stream keeps TearDown from closing it a
    // second time.
    stream->SetSink(nullptr);
    stream.Reset();
}

TEST_F(SftpFileStream, ReadsAfterTheServerDiedFail)
{
    dir.Write("small", twtest::Pattern(100000));
    OpenStream("small", 0x1, kFileOpenExisting);
    link->KillServer();
    // Either a close or an error on the channel's sink counts as noticing the death, so the read
    // below is made on a channel that has had time to learn of it.
    link->PumpUntil([&] { return !owner->closed.empty() || !owner->errors.empty(); }, 5000);
    VUnknownPointer<IBuffer> b(new VBasicBuffer(kChunk));
    stream->Read(1, b, kChunk);
    b.Reset();
    link->PumpUntil([&] { return !sink->events.empty(); }, 5000);
    ASSERT_FALSE(sink->events.empty());
    // The exact code is left open; what matters is that the read is answered, with a failure and
    // without data.
    EXPECT_NE(0u, sink->events[0].code);
    EXPECT_EQ("", sink->events[0].data);
}

}  // namespace
