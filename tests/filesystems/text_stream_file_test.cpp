/*
 * Checks line-end conversion twice: on the converter alone, chunk by chunk, and through a stream
 * set between a recording sink and an in-memory file. Writes go from the local to the remote line
 * end on their way to the file, and reads are turned back before they reach the sink. The
 * fixture's Start builds and links the three objects, and Stop must finish pending operations
 * before it closes and releases them. With the file's autoComplete on, results are in the sink
 * when a call returns; with it off, a test completes operations by hand and can look at the state
 * in between.
 */
#include "filesystems/text_stream_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "memory_file.h"

namespace {

using twtest::MemoryFile;
using twtest::RecordingStreamSink;

std::string Text(IBuffer* b)
{
    return std::string(reinterpret_cast<const char*>(b->GetData()), b->GetDataLength());
}

// Each chunk converted in turn; the outputs joined with "|", the flush last.
TEST(LineEndConverter, ConvertsAcrossBuffers)
{
    struct Case {
        const char* pattern;
        const char* replacement;
        std::vector<std::string> chunks;
        const char* expected;
    };
    // A partial match at the end of a chunk is held back until the next chunk decides it. In the
    // last case "aab" gives "a" and keeps "ab"; "abcab" releases that "ab", turns "abc" into "X"
    // and keeps the new "ab"; "d" then releases "abd", which leaves nothing to flush.
    const Case cases[] = {
        {"\r\n", "\n", {"a\r\nb"}, "a\nb|"},
        {"\r\n", "\n", {"a\r", "\nb"}, "a|\nb|"},
        {"\r\n", "\n", {"a\rb"}, "a\rb|"},
        {"\r\n", "\n", {"a\r\r\n"}, "a\r\n|"},
        {"\r\n", "\n", {"a\r"}, "a|\r"},
        {"\r\n", "\n", {"a\r", "b"}, "a|\rb|"},
        {"\r", "\n", {"a\rb\r"}, "a\nb\n|"},
        {"\n", "\r\n", {"x\ny\n"}, "x\r\ny\r\n|"},
        {"\n", "\r\n", {"\n\n", "", "\n"}, "\r\n\r\n||\r\n|"},
        {"", "\r\n", {"a\nb\r"}, "a\nb\r|"},
        {"abc", "X", {"aab", "abcab", "d"}, "a|abX|abd|"},
    };
    for (const Case& c : cases) {
        LineEndConverter converter(c.pattern, c.replacement);
        // One buffer serves all chunks, so Convert has to replace its contents; appended output
        // would show up twice in the joined text.
        VBasicBuffer out(0u);
        std::string got;
        for (const std::string& chunk : c.chunks) {
            converter.Convert(reinterpret_cast<const uint8_t*>(chunk.data()), uint32_t(chunk.size()), &out);
            got += Text(&out) + "|";
        }
        // Emptied first, so that the last chunk's output can't be counted again as flushed text.
        out.SetDataLength(0);
        converter.Flush(&out);
        got += Text(&out);
        EXPECT_EQ(c.expected, got) << c.expected;
    }
}

class TextStreamFileTest : public ::testing::Test {
protected:
    void TearDown() override { Stop(); }

    // Takes the line end used in the file first, then the one the caller sees.
    void Start(const char* remote, const char* local = "\n")
    {
        file = new MemoryFile();
        stream = new TextStreamFile(remote, local);
        sink = new RecordingStreamSink();
        stream->Attach(file, 0);
        stream->SetSink(sink);
    }
    void Stop()
    {
        // There is no stream before the first Start, after an earlier Stop, or once a test has
        // detached it, so Stop can be called at any of these points.
        if (!stream)
            return;
        // The queue is looked at again after each completion, because completing one operation can
        // start another, as a read that needs more data does.
        while (!file->ops.empty())
            file->Complete(0, -1, kFsErrAborted);
        // The close completion ends the cycle with the inner stream.
        stream->Close(0);
        // Close may first write held-back characters, so the write and the close that follows it
        // are both completed here.
        while (!file->ops.empty())
            file->Complete(0);
        stream->SetSink(nullptr);
        file->Detach();
        stream.Reset();
        file.Reset();
        sink.Reset();
        stream = nullptr;
    }
    void Read(uintptr_t cookie, uint32_t length)
    {
        // This reference ends with the call, yet the request may complete later, so the stream has
        // to keep the buffer alive itself.
        VUnknownPointer<IBuffer> b(new VBasicBuffer(length));
        stream->Read(cookie, b, length);
    }
    void Write(uintptr_t cookie, const std::string& bytes)
    {
        VUnknownPointer<IBuffer> b(new VBasicBuffer(bytes.data(), uint32_t(bytes.size())));
        stream->Write(cookie, b);
    }
    // Reads in requests of `chunk` bytes until end of file.
    std::string ReadAll(uint32_t chunk)
    {
        std::string out;
        // Index of the first event not yet looked at, kept across reads so that no data is added
        // twice.
        size_t seen = 0;
        // The bound turns a stream that never reports its end into a test failure instead of an
        // endless loop.
        for (uintptr_t c = 1; c < 100000; c++) {
            Read(c, chunk);
            for (; seen < sink->events.size(); seen++) {
                auto& e = sink->events[seen];
                if (e.kind != 'r')
                    continue;
                // Data in the end-of-file event is not added, so a held-back CR must arrive in a
                // successful read before it.
                if (e.code == kFsErrEndOfFile)
                    return out;
                EXPECT_EQ(0u, e.code);
                out += e.data;
            }
        }
        ADD_FAILURE() << "no end of file";
        return out;
    }

    VUnknownPointer<MemoryFile> file;
    VUnknownPointer<TextStreamFile> stream;
    VUnknownPointer<RecordingStreamSink> sink;
};

// An owner drops a stream whose file never opened by letting its sink and
// its file go; the inner stream holds this one as its sink and must not
// keep it alive.
TEST_F(TextStreamFileTest, DroppedBeforeItsFileOpenedItGoesAtOnce)
{
    Start("\r\n");
    stream->SetSink(nullptr);
    stream->Attach(nullptr, 0);
    // Detach passes on the fixture's reference without releasing it. Release returning 0 then
    // proves that it was the last one.
    TextStreamFile* dropped = stream.Detach();
    EXPECT_EQ(dropped->Release(), 0);
}

TEST_F(TextStreamFileTest, ReadsConvertRemoteLineEnds)
{
    struct Case {
        const char* remote;
        std::string data;
        uint32_t chunk;
        std::string expected;
    };
    const Case cases[] = {
        {"\r\n", "line1\r\nline2\r\n", 4, "line1\nline2\n"},
        {"\r\n", "a\r\nb\r", 3, "a\nb\r"},   // ends in a held-back CR
        {"\r\n", "a\r\r\nb", 1, "a\r\nb"},
        {"\r", "a\rb\r", 2, "a\nb\n"},
        {"", "a\r\nb\n", 2, "a\r\nb\n"},
    };
    for (const Case& c : cases) {
        // A new stream for each case keeps characters held back in one from reaching the next.
        Stop();
        Start(c.remote);
        file->autoComplete = true;
        file->data = c.data;
        EXPECT_EQ(c.expected, ReadAll(c.chunk)) << c.data;
    }
}

TEST_F(TextStreamFileTest, ShrunkDataIsMadeUpByReadAhead)
{
    Start("\r\n");
    std::string data;
    for (int i = 0; i < 40; i++)
        data += "\r\n";
    data += std::string(20, 'x');   // 100 bytes that convert to 60
    data += std::string(100, 'y');
    file->data = data;
    Read(1, 100);
    ASSERT_EQ(1u, file->ops.size());
    EXPECT_EQ(100u, file->ops[0].length);
    file->Complete(0);
    // The 100 bytes gave 60 characters, 40 short of the request, so the stream reads on and
    // reports nothing yet.
    EXPECT_TRUE(sink->events.empty());
    ASSERT_EQ(1u, file->ops.size());
    EXPECT_EQ(100u, file->ops[0].offset);
    // The 40 missing characters are asked for at two bytes each, enough even if the data were all
    // CRLF pairs.
    EXPECT_EQ(80u, file->ops[0].length);
    file->Complete(0);
    ASSERT_EQ(1u, sink->events.size());
    EXPECT_EQ(std::string(40, '\n') + std::string(20, 'x') + std::string(40, 'y'), sink->events[0].data);
}

TEST_F(TextStreamFileTest, WritesConvertAndReportTheCallersCount)
{
    Start("\r\n");
    file->autoComplete = true;
    Write(1, "x\ny\n");
    ASSERT_EQ(1u, sink->events.size());
    // The file received 6 bytes, but the count is in the caller's own 4.
    EXPECT_EQ(4u, sink->events[0].written);
    EXPECT_EQ("x\r\ny\r\n", file->data);
}

TEST_F(TextStreamFileTest, FailedWriteReportsNoBytes)
{
    Start("\r\n");
    Write(1, "x\n");
    file->Complete(0, -1, 28);
    ASSERT_EQ(1u, sink->events.size());
    EXPECT_EQ(28u, sink->events[0].code);
    EXPECT_EQ(0u, sink->events[0].written);
}

TEST_F(TextStreamFileTest, CloseFlushesHeldBackCharacters)
{
    Start("\n", "\r\n");
    file->autoComplete = true;
    Write(1, "a\r\nb\r");
    // The last CR could be the first half of a CRLF, so it stays out of the file until the close.
    EXPECT_EQ("a\nb", file->data);
    stream->Close(7);
    EXPECT_EQ("a\nb\r", file->data);
    // One event for the write and one for the close: the flush is not reported by itself.
    ASSERT_EQ(2u, sink->events.size());
    EXPECT_EQ('c', sink->events[1].kind);
    EXPECT_EQ(7u, sink->events[1].cookie);
    EXPECT_EQ(0u, sink->events[1].code);
}

TEST_F(TextStreamFileTest, FailedFlushIsTheCloseResult)
{
    Start("\n", "\r\n");
    file->autoComplete = true;
    Write(1, "b\r");
    // Turned off after the write, so that the flush started by Close stays pending and can be made
    // to fail.
    file->autoComplete = false;
    stream->Close(7);
    ASSERT_EQ(1u, file->ops.size());
    EXPECT_EQ('w', file->ops[0].kind);
    file->Complete(0, -1, 28);
    ASSERT_EQ(2u, sink->events.size());
    EXPECT_EQ('c', sink->events[1].kind);
    EXPECT_EQ(28u, sink->events[1].code);
    // The failed flush ends the close before it reaches the file, which Stop closes later.
    EXPECT_TRUE(file->IsOpen());
}

// Text with CRs and LFs everywhere, written and read back through requests
// of odd sizes so that line ends fall on every buffer boundary.
TEST_F(TextStreamFileTest, RoundTripKeepsTheText)
{
    // A fixed seed gives the same text in each run.
    std::mt19937 random(5);
    std::string text;
    // The index is taken modulo 4, which leaves out the terminating zero.
    const char alphabet[] = "ab\n\r";
    for (int i = 0; i < 20000; i++)
        text += alphabet[random() % 4];
    Start("\r\n");
    file->autoComplete = true;
    for (size_t at = 0, c = 1; at < text.size(); c++) {
        size_t n = 1 + random() % 37;
        Write(c, text.substr(at, n));
        at += n;
    }
    stream->Close(99);
    std::string remote = file->data;
    size_t lf = 0;
    for (char ch : text)
        lf += ch == '\n';
    // Each LF grows by one byte and a CR stays as it is, so "\r\n" in the text is stored as
    // "\r\r\n" and must read back as "\r\n".
    EXPECT_EQ(text.size() + lf, remote.size());

    Stop();
    Start("\r\n");
    file->autoComplete = true;
    file->data = remote;
    EXPECT_TRUE(ReadAll(13) == text);
}

}  // namespace
