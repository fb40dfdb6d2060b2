#include "filesystems/stream_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "memory_file.h"

namespace {

using twtest::MemoryFile;
using twtest::Pattern;
using twtest::RecordingStreamSink;

class StreamFileTest : public ::testing::Test {
protected:
    void SetUp() override { Start(0); }
    void TearDown() override { Stop(); }

    void Start(uint64_t offset)
    {
        file = new MemoryFile();
        stream = new StreamFile();
        sink = new RecordingStreamSink();
        stream->Attach(file, offset);
        stream->SetSink(sink);
    }
    void Stop()
    {
        if (!stream)
            return;
        // A file answers every request it took, also at the end.
        while (!file->ops.empty())
            file->Complete(0, -1, kFsErrAborted);
        stream->SetSink(nullptr);
        file->Detach();
        stream.Reset();
        file.Reset();
        sink.Reset();
        stream = nullptr;
    }

    void Read(uintptr_t cookie, uint32_t length)
    {
        VUnknownPointer<IBuffer> b(new VBasicBuffer(length));
        stream->Read(cookie, b, length);
    }
    void Write(uintptr_t cookie, const std::string& bytes)
    {
        VUnknownPointer<IBuffer> b(new VBasicBuffer(bytes.data(), uint32_t(bytes.size())));
        stream->Write(cookie, b);
    }
    std::string Cookies(char kind) const
    {
        std::string out;
        for (auto& e : sink->events)
            if (e.kind == kind)
                out += char('0' + e.cookie);
        return out;
    }

    VUnknownPointer<MemoryFile> file;
    VUnknownPointer<StreamFile> stream;
    VUnknownPointer<RecordingStreamSink> sink;
};

TEST_F(StreamFileTest, ReadsCompleteInRequestOrderWhateverOrderTheFileAnswers)
{
    file->data = Pattern(3 * 32768);
    for (uintptr_t c = 1; c <= 3; c++)
        Read(c, 32768);
    ASSERT_EQ(3u, file->ops.size());
    EXPECT_EQ(0u, file->ops[0].offset);
    EXPECT_EQ(32768u, file->ops[1].offset);
    EXPECT_EQ(65536u, file->ops[2].offset);
    file->Complete(2);
    EXPECT_TRUE(sink->events.empty());
    file->Complete(0);
    EXPECT_EQ("1", Cookies('r'));
    file->Complete(0);
    ASSERT_EQ("123", Cookies('r'));
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(0u, sink->events[i].code);
        EXPECT_EQ(file->data.substr(i * 32768, 32768), sink->events[i].data) << i;
    }
}

TEST_F(StreamFileTest, ShortReadIsFollowedUpAndReportedOnce)
{
    file->data = Pattern(40000);
    Read(1, 32768);
    file->Complete(0, 20000);
    ASSERT_EQ(1u, file->ops.size());
    EXPECT_EQ(20000u, file->ops[0].offset);
    EXPECT_EQ(12768u, file->ops[0].length);
    EXPECT_TRUE(sink->events.empty());
    file->Complete(0);
    ASSERT_EQ(1u, sink->events.size());
    EXPECT_EQ(file->data.substr(0, 32768), sink->events[0].data);
}

// Follow-ups of short replies take pooled buffers; one smaller than what
// is still wanted splits the follow-up.
TEST_F(StreamFileTest, SmallPooledBufferSplitsAFollowUp)
{
    file->data = Pattern(1000 + 16384 + 32768);
    Read(1, 1000 + 16384);
    file->Complete(0, 1000);   // the rest, 16384 bytes, in a buffer of its own
    ASSERT_EQ(1u, file->ops.size());
    EXPECT_EQ(16384u, file->ops[0].length);
    file->Complete(0);         // which then goes to the pool
    ASSERT_EQ("1", Cookies('r'));
    Read(2, 32768);
    file->Complete(0, 0);      // an empty reply: all 32768 bytes follow up
    ASSERT_EQ(1u, file->ops.size());
    EXPECT_EQ(1000u + 16384u, file->ops[0].offset);
    EXPECT_EQ(16384u, file->ops[0].length);   // the pooled buffer's capacity
    file->Complete(0);
    ASSERT_EQ(1u, file->ops.size());
    EXPECT_EQ(1000u + 32768u, file->ops[0].offset);
    EXPECT_EQ(16384u, file->ops[0].length);
    file->Complete(0);
    ASSERT_EQ("12", Cookies('r'));
    EXPECT_EQ(file->data.substr(1000 + 16384), sink->events[1].data);
}

// A request that fits the caller's buffer goes to the file in that buffer,
// with no copy; the caller's buffer comes back with its bytes, also when
// the file answers short and the rest follows in a buffer of the stream's.
TEST_F(StreamFileTest, TheCallersBufferGoesToTheFileWhenTheRequestFitsIt)
{
    struct Case {
        const char* name;
        char kind;
        uint32_t length;     // asked for, or written
        uint32_t capacity;   // of the caller's buffer (reads)
        int64_t first;       // bytes of the first answer (-1: all)
        bool callers;        // the file gets the caller's buffer
    };
    const Case cases[] = {
        {"read whole", 'r', 4096, 4096, -1, true},
        {"read short, rest follows", 'r', 4096, 4096, 1000, true},
        {"read into a larger buffer", 'r', 100, 4096, -1, true},
        {"read larger than the buffer", 'r', 4096, 100, -1, false},
        {"write whole", 'w', 4096, 0, -1, true},
        {"write short, rest follows", 'w', 4096, 0, 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stop();
        Start(0);
        std::string bytes = Pattern(c.length);
        VUnknownPointer<IBuffer> mine;
        if (c.kind == 'r') {
            file->data = bytes;
            mine = new VBasicBuffer(c.capacity);
            stream->Read(1, mine, c.length);
        } else {
            mine = new VBasicBuffer(bytes.data(), c.length);
            stream->Write(1, mine);
        }
        ASSERT_FALSE(file->ops.empty());
        EXPECT_EQ(c.callers, file->ops[0].buffer.Get() == mine.Get());
        file->Complete(0, c.first);
        if (c.first >= 0) {
            // The rest goes in a buffer of the stream's own.
            ASSERT_EQ(1u, file->ops.size());
            EXPECT_NE(mine.Get(), file->ops[0].buffer.Get());
            EXPECT_EQ(uint64_t(c.first), file->ops[0].offset);
            file->Complete(0);
        }
        while (!file->ops.empty())
            file->Complete(0);   // a read larger than the buffer goes in pieces
        ASSERT_EQ(1u, sink->events.size());
        EXPECT_EQ(0u, sink->events[0].code);
        if (c.kind == 'r') {
            EXPECT_EQ(bytes, sink->events[0].data);
        } else {
            EXPECT_EQ(c.length, sink->events[0].written);
            EXPECT_EQ(bytes, file->data);
            // The caller's bytes are untouched.
            EXPECT_EQ(c.length, mine->GetDataLength());
            EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(mine->GetData()), c.length));
        }
    }
}

// With a request size, a long read or write goes out as requests of that
// size all at once, however the file answers them, and is answered as one.
TEST_F(StreamFileTest, ARequestSizeSendsALongReadOrWriteAsSeveralAtOnce)
{
    struct Case {
        const char* name;
        bool write;
        uint32_t length;
        std::vector<uint32_t> pieces;
    };
    const Case cases[] = {
        {"read_of_whole_requests", false, 3 * 1000, {1000, 1000, 1000}},
        {"read_with_a_short_last_request", false, 2 * 1000 + 7, {1000, 1000, 7}},
        {"read_within_one_request", false, 999, {999}},
        {"write_of_whole_requests", true, 3 * 1000, {1000, 1000, 1000}},
        {"write_with_a_short_last_request", true, 1000 + 1, {1000, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stop();
        Start(0);
        stream->SetRequestSizes(1000, 1000);
        std::string bytes = Pattern(c.length + 500);
        if (c.write) {
            Write(1, bytes.substr(0, c.length));
            Write(2, bytes.substr(c.length, 500));
        } else {
            file->data = bytes;
            Read(1, c.length);
            Read(2, 500);
        }
        ASSERT_EQ(c.pieces.size() + 1, file->ops.size());
        uint64_t offset = 0;
        for (size_t i = 0; i < c.pieces.size(); i++) {
            EXPECT_EQ(offset, file->ops[i].offset) << i;
            EXPECT_EQ(c.pieces[i], file->ops[i].length) << i;
            offset += c.pieces[i];
        }
        // Answered last piece first: nothing is told before the first.
        while (file->ops.size() > 1) {
            file->Complete(file->ops.size() - 2);
            if (file->ops.size() > 1) {
                EXPECT_TRUE(sink->events.empty());
            }
        }
        file->Complete(0);
        ASSERT_EQ("12", Cookies(c.write ? 'w' : 'r'));
        if (c.write) {
            EXPECT_EQ(c.length, sink->events[0].written);
            EXPECT_EQ(bytes, file->data);
        } else {
            EXPECT_EQ(bytes.substr(0, c.length), sink->events[0].data);
            EXPECT_EQ(bytes.substr(c.length), sink->events[1].data);
        }
    }
}

// The pieces of a long write, and the rest after a short one, reach the
// file as views of the caller's bytes rather than copies, and those bytes
// stay alive while the file has them, also once the caller let go.
TEST_F(StreamFileTest, PiecesOfALongWriteAreViewsOfTheCallersBytes)
{
    stream->SetRequestSizes(1000, 1000);
    std::string bytes = Pattern(2500);
    VUnknownPointer<IBuffer> mine(new VBasicBuffer(bytes.data(), uint32_t(bytes.size())));
    const uint8_t* start = mine->GetData();
    stream->Write(1, mine);
    mine.Reset();
    ASSERT_EQ(3u, file->ops.size());
    for (size_t i = 0; i < 3; i++)
        EXPECT_EQ(start + 1000 * i, file->ops[i].buffer->GetData()) << i;
    file->Complete(1, 400);
    ASSERT_EQ(3u, file->ops.size());
    EXPECT_EQ(start + 1400, file->ops[2].buffer->GetData());
    EXPECT_EQ(600u, file->ops[2].length);
    while (!file->ops.empty())
        file->Complete(file->ops.size() - 1);
    ASSERT_EQ("1", Cookies('w'));
    EXPECT_EQ(2500u, sink->events[0].written);
    EXPECT_EQ(bytes, file->data);
}

// The pieces of a long read go to the file as views of the caller's buffer
// at their places, so the bytes land there with no buffer of the stream's;
// the rest after a short piece follows in one of the stream's and is put in
// between, whatever order the file answers in.
TEST_F(StreamFileTest, PiecesOfALongReadLandInTheCallersBuffer)
{
    stream->SetRequestSizes(1000, 1000);
    file->data = Pattern(2500);
    VUnknownPointer<IBuffer> mine(new VBasicBuffer(2500));
    const uint8_t* start = mine->GetData();
    stream->Read(1, mine, 2500);
    ASSERT_EQ(3u, file->ops.size());
    for (size_t i = 0; i < 3; i++)
        EXPECT_EQ(start + 1000 * i, file->ops[i].buffer->GetData()) << i;
    file->Complete(2);
    file->Complete(0, 400);   // the rest, 600 bytes, follows
    ASSERT_EQ(2u, file->ops.size());
    EXPECT_EQ(400u, file->ops[1].offset);
    const uint8_t* rest = file->ops[1].buffer->GetData();
    EXPECT_TRUE(rest < start || rest >= start + 2500);
    file->Complete(1);
    EXPECT_TRUE(sink->events.empty());
    file->Complete(0);
    ASSERT_EQ("1", Cookies('r'));
    EXPECT_EQ(0u, sink->events[0].code);
    EXPECT_EQ(file->data, sink->events[0].data);
    EXPECT_EQ(2500u, mine->GetDataLength());
}

// Each view of the caller's buffer is a loan of its own: a failure ends the
// read, but the read is told only once the file has answered every view.
TEST_F(StreamFileTest, ALongReadWaitsForEveryPieceBehindAFailure)
{
    stream->SetRequestSizes(100, 100);
    file->data = Pattern(300);
    Read(1, 300);
    ASSERT_EQ(3u, file->ops.size());
    file->Complete(1, -1, 13);   // the middle piece fails
    file->Complete(0);           // the first is in; the last is still out
    EXPECT_TRUE(sink->events.empty());
    file->Complete(0);
    ASSERT_EQ("1", Cookies('r'));
    EXPECT_EQ(0u, sink->events[0].code);
    EXPECT_EQ(file->data.substr(0, 100), sink->events[0].data);
}

// A piece that fails ends the read there: what came before it is told with
// the read, and the request after it meets the failure.
TEST_F(StreamFileTest, AFailedPieceOfALongReadEndsTheReadAtIt)
{
    stream->SetRequestSizes(100, 100);
    file->data = Pattern(400);
    Read(1, 300);
    Read(2, 100);
    ASSERT_EQ(4u, file->ops.size());
    file->Complete(1, -1, 13);   // the second piece
    file->Complete(0);
    file->Complete(0);
    file->Complete(0);
    ASSERT_EQ("12", Cookies('r'));
    EXPECT_EQ(0u, sink->events[0].code);
    EXPECT_EQ(file->data.substr(0, 100), sink->events[0].data);
    EXPECT_EQ(13u, sink->events[1].code);
}

TEST_F(StreamFileTest, EndOfFileSplitsTheLastRequests)
{
    file->data = "0123456789";
    file->autoComplete = true;
    for (uintptr_t c = 1; c <= 4; c++)
        Read(c, 4);
    ASSERT_EQ(4u, sink->events.size());
    const char* expected[] = {"0123", "4567", "89", ""};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(uintptr_t(i + 1), sink->events[i].cookie);
        EXPECT_EQ(expected[i], sink->events[i].data);
        EXPECT_EQ(i == 3 ? kFsErrEndOfFile : 0u, sink->events[i].code) << i;
    }
}

TEST_F(StreamFileTest, FailureStopsDeliveryAtItsOffsetForGood)
{
    file->data = Pattern(300);
    for (uintptr_t c = 1; c <= 3; c++)
        Read(c, 100);
    file->Complete(1, -1, 13);   // the second read fails
    file->Complete(1);           // the third succeeds
    file->Complete(0);
    ASSERT_EQ("123", Cookies('r'));
    EXPECT_EQ(0u, sink->events[0].code);
    EXPECT_EQ(13u, sink->events[1].code);
    EXPECT_EQ(13u, sink->events[2].code);
    // Later requests meet the same failure.
    Read(4, 100);
    file->Complete(0);
    ASSERT_EQ(4u, sink->events.size());
    EXPECT_EQ(13u, sink->events[3].code);
}

// A request whose buffer the file still fills is not handed back before the
// file lets go of it, even when a failure before it already decides its end:
// a file on another thread would write into a buffer the caller has again.
// The file's answer ends the loan also when it fails without the buffer.
TEST_F(StreamFileTest, ARequestWaitsForItsBufferBehindAFailure)
{
    for (bool lastFailsWithoutBuffer : {false, true}) {
        SCOPED_TRACE(lastFailsWithoutBuffer ? "the last read fails without its buffer" : "the last read succeeds");
        Stop();
        Start(0);
        file->data = Pattern(300);
        for (uintptr_t c = 1; c <= 3; c++)
            Read(c, 100);
        file->Complete(1, -1, 13);   // the second read fails
        file->Complete(0);           // the first succeeds; the third is still out
        ASSERT_EQ("12", Cookies('r'));
        file->failWithoutBuffer = lastFailsWithoutBuffer;
        file->Complete(0, -1, lastFailsWithoutBuffer ? 5 : 0);
        ASSERT_EQ("123", Cookies('r'));
        EXPECT_EQ(13u, sink->events[2].code);
        EXPECT_EQ("", sink->events[2].data);
    }
}

TEST_F(StreamFileTest, FailureAfterPartialDataCompletesWithTheDataFirst)
{
    file->data = Pattern(100);
    Read(1, 100);
    Read(2, 100);
    file->Complete(0, 60);        // 60 bytes, follow-up for 40 at offset 60
    int follow = 1;
    ASSERT_EQ(60u, file->ops[follow].offset);
    file->Complete(follow, -1, 5);
    file->Complete(0, -1, 5);
    ASSERT_EQ("12", Cookies('r'));
    EXPECT_EQ(0u, sink->events[0].code);
    EXPECT_EQ(file->data.substr(0, 60), sink->events[0].data);
    EXPECT_EQ(5u, sink->events[1].code);
}

TEST_F(StreamFileTest, ResumedStreamStartsAtItsOffset)
{
    Stop();
    Start(7);
    file->data = "abcdefghijklmnop";
    file->autoComplete = true;
    Read(1, 5);
    ASSERT_EQ(1u, sink->events.size());
    EXPECT_EQ("hijkl", sink->events[0].data);
}

TEST_F(StreamFileTest, ShortWriteIsFollowedUpAndReportedWhole)
{
    std::string bytes = Pattern(4096);
    Write(1, bytes);
    file->Complete(0, 1000);
    ASSERT_EQ(1u, file->ops.size());
    EXPECT_EQ(1000u, file->ops[0].offset);
    EXPECT_EQ(3096u, file->ops[0].length);
    EXPECT_TRUE(sink->events.empty());
    file->Complete(0);
    ASSERT_EQ(1u, sink->events.size());
    EXPECT_EQ(4096u, sink->events[0].written);
    EXPECT_EQ(bytes, file->data);
}

TEST_F(StreamFileTest, CloseWaitsForPendingWrites)
{
    for (uintptr_t c = 1; c <= 3; c++)
        Write(c, Pattern(100, unsigned(c)));
    stream->Close(9);
    EXPECT_EQ(-1, file->Find('c'));
    file->Complete(2);
    file->Complete(0);
    EXPECT_EQ(-1, file->Find('c'));
    file->Complete(0);
    int close = file->Find('c');
    ASSERT_NE(-1, close);
    file->Complete(size_t(close));
    ASSERT_EQ(4u, sink->events.size());
    EXPECT_EQ("123", Cookies('w'));
    EXPECT_EQ('c', sink->events[3].kind);
    EXPECT_EQ(9u, sink->events[3].cookie);
    EXPECT_EQ(Pattern(100, 1) + Pattern(100, 2) + Pattern(100, 3), file->data);
}

TEST_F(StreamFileTest, CloseDuringReadsAbortsThemBeforeTheCloseCompletion)
{
    file->data = Pattern(100);
    Read(1, 50);
    Read(2, 50);
    stream->Close(9);
    int close = file->Find('c');
    ASSERT_NE(-1, close);
    EXPECT_FALSE(file->IsOpen());
    file->Complete(size_t(close));
    ASSERT_EQ(3u, sink->events.size());
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ('r', sink->events[i].kind);
        EXPECT_EQ(kFsErrAborted, sink->events[i].code);
        EXPECT_EQ("", sink->events[i].data);
    }
    EXPECT_EQ('c', sink->events[2].kind);
    // The file's late answers and new requests go nowhere harmful.
    file->Complete(0);
    Read(3, 10);
    ASSERT_EQ(4u, sink->events.size());
    EXPECT_EQ(3u, sink->events[3].cookie);
    EXPECT_EQ(kFsErrAborted, sink->events[3].code);
}

// A close sent behind reads: a read that comes back short can no longer be
// followed up on the handle. Its data is delivered and the requests behind
// it end there, before the close's answer, instead of waiting for it and
// being aborted.
TEST_F(StreamFileTest, ShortReadAfterTheCloseWentOutEndsTheReadsThere)
{
    file->data = Pattern(100);
    Read(1, 50);
    Read(2, 50);
    Read(3, 50);
    stream->Close(9);
    ASSERT_EQ(4u, file->ops.size());
    file->Complete(0, 30);
    file->Complete(0);   // data that may not follow the short piece
    file->Complete(0);
    ASSERT_EQ(3u, sink->events.size());
    EXPECT_EQ(0u, sink->events[0].code);
    EXPECT_EQ(file->data.substr(0, 30), sink->events[0].data);
    for (int i = 1; i < 3; i++) {
        EXPECT_EQ('r', sink->events[i].kind);
        EXPECT_EQ(kFsErrEndOfFile, sink->events[i].code) << i;
        EXPECT_EQ("", sink->events[i].data) << i;
    }
    file->Complete(0);
    ASSERT_EQ(4u, sink->events.size());
    EXPECT_EQ('c', sink->events[3].kind);
}

// A caller counts its reads by their completions: a device's read failure
// completes its own request once, in order, like any other failure.
TEST_F(StreamFileTest, CannotReadStatusCompletesItsRequestOnceInOrder)
{
    file->data = Pattern(100);
    Read(1, 50);
    Read(2, 50);
    file->Complete(1, -1, kFsErrCannotRead);
    EXPECT_TRUE(sink->events.empty());
    file->Complete(0);
    ASSERT_EQ("12", Cookies('r'));
    EXPECT_EQ(0u, sink->events[0].code);
    EXPECT_EQ(kFsErrCannotRead, sink->events[1].code);
    // Later requests meet the failure, each once.
    Read(3, 10);
    file->Complete(0);
    ASSERT_EQ("123", Cookies('r'));
    EXPECT_EQ(kFsErrCannotRead, sink->events[2].code);
}

// With the close behind the writes it goes to the file at once; whatever
// order the file answers in, the caller hears every write before the close.
TEST_F(StreamFileTest, CloseBehindWritesGoesOutAtOnceAndIsToldAfterThem)
{
    struct Case {
        const char* name;
        const char* answers;   // the file's answers in order: write 0-2, 'c' close; '!' fails the write
        const char* codes;     // what each write completes with: '0' success, 'F' the failure
    };
    const Case cases[] = {
        {"in order", "012c", "000"},
        {"close answered first", "c201", "000"},
        {"second write fails", "01!2c", "0FF"},
        {"close first then a failure", "c0!12", "FFF"},
    };
    const uint32_t kFailure = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stop();
        Start(0);
        stream->SetCloseBehindWrites(true);
        for (uintptr_t w = 1; w <= 3; w++)
            Write(w, Pattern(100, unsigned(w)));
        stream->Close(9);
        ASSERT_EQ(4u, file->ops.size());
        EXPECT_EQ('c', file->ops[3].kind) << "the close waited for the writes";
        for (const char* at = c.answers; *at; ++at) {
            bool fail = at[1] == '!';
            int index = -1;
            for (size_t i = 0; i < file->ops.size(); i++)
                if (*at == 'c' ? file->ops[i].kind == 'c'
                               : file->ops[i].kind == 'w' && file->ops[i].offset == uint64_t(*at - '0') * 100)
                    index = int(i);
            ASSERT_NE(-1, index) << *at;
            file->Complete(size_t(index), -1, fail ? kFailure : 0);
            if (fail)
                ++at;
        }
        ASSERT_EQ(4u, sink->events.size());
        EXPECT_EQ("123", Cookies('w'));
        for (int w = 0; w < 3; w++)
            EXPECT_EQ(c.codes[w] == 'F' ? kFailure : 0u, sink->events[size_t(w)].code) << w;
        EXPECT_EQ('c', sink->events[3].kind);
        EXPECT_EQ(9u, sink->events[3].cookie);
        // A closed stream takes nothing more to the file.
        Write(4, "late");
        EXPECT_TRUE(file->ops.empty());
        EXPECT_EQ(kFsErrAborted, sink->events.back().code);
    }
}

TEST_F(StreamFileTest, DetachedSinkHoldsCompletions)
{
    file->data = Pattern(100);
    Read(1, 50);
    Read(2, 50);
    stream->SetSink(nullptr);
    file->Complete(0);
    EXPECT_TRUE(sink->events.empty());
    stream->SetSink(sink);
    file->Complete(0);   // the next completion delivers both in order
    EXPECT_EQ("12", Cookies('r'));
}

// Replies that carry nothing must not be asked again without end.
TEST_F(StreamFileTest, EmptySuccessfulRepliesEndTheRequest)
{
    struct Case {
        bool write;
        uint32_t code;
    };
    const Case cases[] = {{false, kFsErrNoData}, {true, uint32_t(EIO)}};
    for (const Case& c : cases) {
        Stop();
        Start(0);
        file->data = Pattern(64);
        if (c.write)
            Write(1, Pattern(10));
        else
            Read(1, 10);
        int rounds = 0;
        while (!file->ops.empty() && rounds < 100) {
            file->Complete(0, 0);
            rounds++;
        }
        EXPECT_EQ(int(StreamFile::kMaxEmptyReplies), rounds) << c.write;
        ASSERT_EQ(1u, sink->events.size());
        EXPECT_EQ(c.code, sink->events[0].code);
    }
}

TEST_F(StreamFileTest, PassThroughOperations)
{
    SSH2::SftpAttributes attrs;
    stream->Open("/x", 1, 3, attrs, 11);
    stream->FStat(0, 12);
    stream->FSetStat(attrs, 13);
    stream->RequestReceipt(14, "t", 1);
    stream->SendReceipt(15, VString("r"));
    ASSERT_EQ(5u, sink->events.size());
    const char kinds[] = "osSqQ";
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(kinds[i], sink->events[i].kind);
        EXPECT_EQ(uintptr_t(11 + i), sink->events[i].cookie);
    }
}

// Many reads in flight, answered in a shuffled order with random short
// replies, put the file back together byte for byte.
TEST_F(StreamFileTest, ShuffledShortRepliesReassembleTheFile)
{
    const uint32_t kChunk = 8192;
    file->data = Pattern(4 * 1024 * 1024 + 1234, 7);
    std::mt19937 random(42);
    std::string received;
    uintptr_t next = 0;
    size_t done = 0;
    bool ended = false;
    while (!ended) {
        while (next - done < 32)
            Read(++next, kChunk);
        while (!file->ops.empty()) {
            size_t i = random() % file->ops.size();
            int64_t limit = random() % 4 == 0 ? int64_t(random() % kChunk) : -1;
            file->Complete(i, limit);
        }
        for (; done < sink->events.size(); done++) {
            auto& e = sink->events[done];
            ASSERT_EQ(done + 1, e.cookie);
            if (e.code == kFsErrEndOfFile)
                ended = true;
            else
                ASSERT_EQ(0u, e.code);
            received += e.data;
        }
    }
    EXPECT_TRUE(received == file->data);
}

}  // namespace
