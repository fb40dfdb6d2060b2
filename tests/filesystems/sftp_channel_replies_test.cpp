// The SFTP channel against replies handed over in memory, each in a block
// of exactly its size: the VERSION extensions that end the packet are read
// to their length and no further.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "filesystems/sftp_channel.h"
#include "filesystems/sftp_channel_internal.h"
#include "filesystems/sftp_errors.h"
#include "filesystems/sftp_file.h"
#include "filesystems/stream_file.h"
#include "memory_file.h"
#include "sftp_replies_play.h"
#include "sftp_test_link.h"
#include "support/temp_dir.h"

namespace {

std::string U32(uint32_t n)
{
    return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
}
std::string Str(const std::string& s) { return U32(uint32_t(s.size())) + s; }

struct ChannelRun {
    ChannelRun()
    {
        channel = new SSH2::SftpChannel(nullptr, nullptr);
        channel->SetPreferredVersion("6");
        link = new twtest::MemoryLink(channel);
        channel->Attach(link);
    }
    ~ChannelRun()
    {
        channel->Close(true);
        channel.Reset();
        link.Reset();
    }
    VUnknownPointer<SSH2::SftpChannel> channel;
    VUnknownPointer<twtest::MemoryLink> link;
};

TEST(SftpChannelReplies, ExtensionsAtTheEndOfVersionAreReadToTheirLength)
{
    // The fuzz input: one VERSION whose last extension is "newline"; its
    // value was once read as a C string, past the end of the packet.
    const std::string input = twtest::FuzzRegressionInput("sftp_replies", "newline-extension-at-end");
    ASSERT_EQ(24u, input.size());
    {
        ChannelRun run;
        run.link->Deliver(input.substr(3));
        EXPECT_EQ("\n", std::string(run.channel->GetNewline().GetString()));
        EXPECT_TRUE(run.channel->HasNewline());
    }

    const struct {
        const char* what;
        std::string extensions;
        const char* newline;
    } cases[] = {
        {"newline", Str("newline") + Str("\r\n"), "\r\n"},
        {"own newline, raw", Str("newline@tarnwick.example") + Str("\r"), "\r"},
        {"own newline, as a string", Str("newline@tarnwick.example") + Str(Str("\r\n")), "\r\n"},
        {"versions last", Str("newline") + Str("\r\n") + Str("versions") + Str("3,4"), "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelRun run;
        run.link->Deliver("\x02" + U32(3) + c.extensions);
        EXPECT_EQ(c.newline, std::string(run.channel->GetNewline().GetString()));
    }
}

// The substitute-user request carries a password: it, and the copies made
// of it on the way out, are wiped when freed; other requests are not.
TEST(SftpChannelReplies, ASubstituteUserRequestIsSecure)
{
    ChannelRun run;
    run.link->Deliver("\x02" + U32(3));
    VUnknownPointer<twtest::RecordingSink> sink(new twtest::RecordingSink);
    run.channel->SwitchUser(VUnicodeString(L"root"), VUnicodeString(L"hunter2"), static_cast<SSH2::IStatusSink*>(sink.Get()), 1);
    ASSERT_FALSE(run.link->sent.empty());
    EXPECT_NE(run.link->sent.back().find("hunter2"), std::string::npos);
    EXPECT_TRUE(run.link->secure.back());
    run.channel->RevertUser(static_cast<SSH2::IStatusSink*>(sink.Get()), 2);
    EXPECT_FALSE(run.link->secure.back());
}

// A folder check sent with its REALPATH may hear that answer before the
// STAT's (nothing in the protocol orders the replies). The caller is told
// once, after both, what the STAT's answer calls for: the early answer for
// a folder, the folder of a file resolved anew, the loss of the channel.
TEST(SftpChannelReplies, AKnownFolderCheckWaitsForTheStatWhicheverAnswerComesFirst)
{
    const std::string folderAttrs = U32(0x4) + U32(040755);
    const std::string fileAttrs = U32(0x4) + U32(0100644);
    auto name = [](uint32_t id, const std::string& path) {
        return "\x68" + U32(id) + U32(1) + Str(path) + Str("") + U32(0);
    };
    const struct {
        const char* what;
        std::string attrs;      // of the STAT's answer; empty: the link ends instead
        bool realPathFirst;     // the early REALPATH is answered before the STAT
        const char* resolved;   // the answer to a REALPATH of the folder of a file
        const char* expected;   // the name the caller hears; empty: a failure
    } cases[] = {
        {"a folder, answers in order", folderAttrs, false, nullptr, "/real/d"},
        {"a folder, the REALPATH answered first", folderAttrs, true, nullptr, "/real/d"},
        {"a file, the REALPATH answered first", fileAttrs, true, "/up", "/up/d"},
        {"a file, answers in order", fileAttrs, false, "/up", "/up/d"},
        {"the link ends", "", true, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelRun run;
        run.link->Deliver("\x02" + U32(3));
        VUnknownPointer<twtest::RecordingSink> sink(new twtest::RecordingSink);
        IUnknown* u = static_cast<SSH2::INameSink*>(sink.Get());
        size_t before = run.link->sent.size();
        run.channel->RealPath("/d", nullptr,
                              SSH2::SftpChannel::kRealPathStatAlways | SSH2::SftpChannel::kRealPathFolderExpected, u, 7);
        ASSERT_EQ(before + 2, run.link->sent.size());
        EXPECT_EQ(char(17), run.link->sent[before][4]) << "a STAT";
        EXPECT_EQ(char(16), run.link->sent[before + 1][4]) << "a REALPATH";
        uint32_t statId = uint32_t(0), realPathId = uint32_t(1);
        if (c.realPathFirst)
            run.link->Deliver(name(realPathId, "/real/d"));
        EXPECT_TRUE(sink->For(7).empty()) << "told before the STAT's answer";
        if (c.attrs.empty()) {
            run.channel->OnLinkClosed(nullptr);   // as the link reports its end
        } else {
            run.link->Deliver("\x69" + U32(statId) + c.attrs);
            if (!c.realPathFirst)
                run.link->Deliver(name(realPathId, "/real/d"));
        }
        if (c.resolved) {
            ASSERT_EQ(before + 3, run.link->sent.size());
            const std::string& again = run.link->sent.back();
            EXPECT_EQ(char(16), again[4]);
            EXPECT_EQ(Str("/"), again.substr(9)) << "the REALPATH of the file's folder";
            uint32_t id = uint32_t((unsigned char)again[5]) << 24 | uint32_t((unsigned char)again[6]) << 16 |
                          uint32_t((unsigned char)again[7]) << 8 | uint32_t((unsigned char)again[8]);
            EXPECT_TRUE(sink->For(7).empty()) << "told the early answer of a file";
            run.link->Deliver(name(id, c.resolved));
        }
        std::vector<twtest::SftpResult> r = sink->For(7);
        ASSERT_EQ(1u, r.size());
        if (*c.expected) {
            EXPECT_EQ(0u, r[0].status);
            EXPECT_EQ(c.expected, r[0].name);
            EXPECT_EQ(unsigned(c.resolved ? SSH2::kSftpTypeRegular : SSH2::kSftpTypeDirectory),
                      unsigned(r[0].attributes.type));
        } else {
            EXPECT_EQ(uint32_t(SSH2::kSftpConnectionLost), r[0].status);
        }
    }
}

// A name is a counted string and may hold a NUL byte, which would cut it
// where it is used as a path and so name another file: a listing hands such
// an entry over whole as a failed one, for its reader to name, and keeps the
// rest; a REALPATH that answers one fails.
TEST(SftpChannelReplies, ANameHoldingANulIsNeverCutShort)
{
    const std::string attrs = U32(0x4) + U32(0100644);
    auto entry = [&](const std::string& n) { return Str(n) + Str(n) + attrs; };
    auto lastId = [](const twtest::MemoryLink& link) {
        const std::string& p = link.sent.back();
        return uint32_t((unsigned char)p[5]) << 24 | uint32_t((unsigned char)p[6]) << 16 |
               uint32_t((unsigned char)p[7]) << 8 | uint32_t((unsigned char)p[8]);
    };
    {
        ChannelRun run;
        run.link->Deliver("\x02" + U32(3));
        VUnknownPointer<twtest::RecordingSink> sink(new twtest::RecordingSink);
        IUnknown* u = static_cast<SSH2::IHandleSink*>(sink.Get());
        run.channel->OpenDirectory("/d", u, 1);
        run.link->Deliver("\x66" + U32(lastId(*run.link)) + Str("h1"));
        SSH2::SftpHandle* handle = sink->TakeHandle(1);
        ASSERT_NE(nullptr, handle);
        run.channel->ReadDirectory(handle, static_cast<SSH2::INameSink*>(sink.Get()), 2);
        run.link->Deliver("\x68" + U32(lastId(*run.link)) + U32(3) + entry("keep") + entry(std::string("secret\0.txt", 11)) +
                          entry("also"));
        std::vector<std::string> names, refused;
        for (const auto& r : sink->For(2)) {
            if (r.status == 0)
                names.push_back(r.name);
            else if (r.status == uint32_t(SSH2::kSftpErrParse))
                refused.push_back(r.name);
        }
        EXPECT_EQ((std::vector<std::string>{"keep", "also"}), names);
        EXPECT_EQ((std::vector<std::string>{std::string("secret\0.txt", 11)}), refused);
        EXPECT_FALSE(run.link->closed) << "one odd entry is no reason to drop the channel";
        handle->Forget();   // the handle holds its owner, the sink, which holds the handle
    }
    {
        ChannelRun run;
        run.link->Deliver("\x02" + U32(3));
        VUnknownPointer<twtest::RecordingSink> sink(new twtest::RecordingSink);
        run.channel->RealPath(".", nullptr, SSH2::SftpChannel::kRealPathPlain, static_cast<SSH2::INameSink*>(sink.Get()), 3);
        run.link->Deliver("\x68" + U32(lastId(*run.link)) + U32(1) + entry(std::string("/home\0/root", 11)));
        std::vector<twtest::SftpResult> r = sink->For(3);
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(uint32_t(SSH2::kSftpErrParse), r[0].status);
    }
}

// A NAME reply is read entry by entry, once, whatever its handlers read of
// it again: a REALPATH hears the first of several names, a count the
// packet cannot hold ends the channel at once instead of being looped over.
TEST(SftpChannelReplies, ANameReplyIsReadOnceWhateverItsCount)
{
    const std::string attrs = U32(0x4) + U32(040755);
    auto entry = [&](const std::string& n) { return Str(n) + Str("") + attrs; };
    const struct {
        const char* what;
        bool early;          // a folder check, its REALPATH answered before its STAT
        std::string names;   // the count and entries of the NAME reply
        const char* heard;   // the name the caller hears; empty: a failure
    } cases[] = {
        {"one name", false, U32(1) + entry("/one"), "/one"},
        {"three names", false, U32(3) + entry("/one") + entry("/two") + entry("/three"), "/one"},
        {"three names, early", true, U32(3) + entry("/one") + entry("/two") + entry("/three"), "/one"},
        {"no name", false, U32(0), ""},
        {"a count past the packet", false, U32(0xFFFFFFFF) + entry("/a/b"), ""},
        {"a count past the packet, early", true, U32(0xFFFFFFFF) + Str("") + Str("") + U32(0) + U32(0), ""},
        {"one entry short", false, U32(2) + entry("/one") + Str("/two"), ""},
    };
    const unsigned folderCheck = SSH2::SftpChannel::kRealPathStatAlways | SSH2::SftpChannel::kRealPathFolderExpected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VUnknownPointer<twtest::RecordingSink> sink(new twtest::RecordingSink);
        ChannelRun run;
        run.link->Deliver("\x02" + U32(3));
        size_t before = run.link->sent.size();
        run.channel->RealPath("/d", nullptr, c.early ? folderCheck : unsigned(SSH2::SftpChannel::kRealPathPlain),
                              static_cast<SSH2::INameSink*>(sink.Get()), 7);
        ASSERT_EQ(before + (c.early ? 2 : 1), run.link->sent.size());
        const std::string& realPath = run.link->sent.back();
        ASSERT_EQ(char(16), realPath[4]);
        run.link->Deliver("\x68" + realPath.substr(5, 4) + c.names);
        if (run.link->closed)
            run.channel->OnLinkClosed(nullptr);   // as the link reports its end
        else if (c.early)
            run.link->Deliver("\x69" + run.link->sent[before].substr(5, 4) + attrs);
        std::vector<twtest::SftpResult> r = sink->For(7);
        ASSERT_EQ(1u, r.size());
        if (*c.heard) {
            EXPECT_EQ(0u, r[0].status);
            EXPECT_EQ(c.heard, r[0].name);
            EXPECT_FALSE(run.link->closed);
        } else {
            EXPECT_NE(0u, r[0].status);
        }
    }
}

TEST(SftpChannelReplies, LongNameWordsAreReadAsScanfReadsThem)
{
    // The owner and group come from the third and fourth words; a word past
    // its field's width goes on in the next field, as with scanf.
    const std::string longOwner(300, 'o');
    const std::string cases[] = {
        "-rw-r--r--    1 alice    staff        4096 Jan  1 10:00 f0.bin",
        " \t-rw-r--r--\t1\r\nbob\vwheel",
        "drwxrwxrwxrwxrwxrwx 2 carol users 0",
        "-rw-r--r-- 1 " + longOwner + " grp 1",
        "-rw-r--r-- 1 dave",
        "-rw-r--r-- 1 dave   ",
        "",
        "   ",
        "a b c d",
        "caf\xc3\xa9 1 \xe2\x98\xba \xa0x",
    };
    for (const std::string& line : cases) {
        char expected[4][256] = {};
        char words[4][256] = {};
        bool four = sscanf(line.c_str(), "%15s %15s %255s %255s", expected[0], expected[1], expected[2],
                           expected[3]) == 4;
        ASSERT_EQ(four, SSH2::LongNameWords(line.c_str(), words)) << line;
        if (!four)
            continue;
        for (int w = 0; w < 4; w++)
            EXPECT_STREQ(expected[w], words[w]) << line << " word " << w;
    }
}

// Every input the sftp_replies fuzz target once failed on plays to its end
// here as it does there. Among them: the other requests refused, a folder
// check's STAT left unanswered and its REALPATH answered by a NAME of 25
// bytes whose count says 2^32 - 1 entries, once looped over for hours.
TEST(SftpChannelReplies, EveryFuzzRegressionInputPlaysToItsEnd)
{
    std::vector<std::string> names = twtest::FuzzRegressionNames("sftp_replies");
    EXPECT_LE(2u, names.size());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string input = twtest::FuzzRegressionInput("sftp_replies", name);
        twtest::PlaySftpReplies(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
}

// The data of a DATA reply goes straight into the reader's buffer when it
// fits the read, as the packet channel delivers it with the data taken on
// the way in; what does not fit arrives in the reply and is refused there.
TEST(SftpChannelReplies, TheDataOfAReadGoesStraightIntoTheReadersBuffer)
{
    auto lastId = [](const twtest::MemoryLink& link) {
        const std::string& p = link.sent.back();
        return uint32_t((unsigned char)p[5]) << 24 | uint32_t((unsigned char)p[6]) << 16 |
               uint32_t((unsigned char)p[7]) << 8 | uint32_t((unsigned char)p[8]);
    };
    const std::string bytes = twtest::Pattern(100);
    struct Case {
        const char* name;
        uint32_t sent;       // bytes in the DATA reply
        uint32_t taken;      // what the packet channel says it took (0: the reply carries them)
        bool target;         // the reply's data may go to the reader's buffer
        bool fails;
        std::string data;    // what the read delivers
    } cases[] = {
        {"whole block", 100, 100, true, false, bytes},
        {"short reply, then the end of the file", 40, 40, true, false, bytes.substr(0, 40)},
        {"more than asked for", 120, 0, false, true, ""},
        {"taken length differs from the reply's", 100, 90, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelRun run;
        run.link->Deliver("\x02" + U32(3));
        VUnknownPointer<SftpFile> file(new SftpFile(run.channel));
        VUnknownPointer<StreamFile> stream(new StreamFile);
        VUnknownPointer<twtest::RecordingStreamSink> sink(new twtest::RecordingStreamSink);
        stream->Attach(file, 0);
        stream->SetSink(sink);
        stream->Open("/f", kAccessRead, kFileOpenExisting, SSH2::SftpAttributes(3), 1);
        run.link->Deliver("\x66" + U32(lastId(*run.link)) + Str("h"));
        VUnknownPointer<IBuffer> buffer(new VBasicBuffer(100u));
        stream->Read(2, buffer, 100);
        uint32_t id = lastId(*run.link);

        std::string reply = "\x67" + U32(id) + U32(c.sent) + std::string(bytes + bytes, 0, c.sent);
        std::string head = U32(uint32_t(reply.size())) + reply.substr(0, 9);
        uint32_t length = 0;
        VUnknownPointer<IUnknown> keeper;
        unsigned char* target = run.channel->GetDataTarget(reinterpret_cast<const unsigned char*>(head.data()),
                                                           uint32_t(reply.size() + 4), &length, keeper.Receive());
        EXPECT_EQ(c.target, target == buffer->GetData());
        if (target) {
            EXPECT_EQ(c.sent, length);
            EXPECT_TRUE(keeper);
            memcpy(target, bytes.data(), c.sent);
            VUnknownPointer<SSH2::SSHPacket> rest(new SSH2::SSHPacket(head.data(), int32_t(head.size())));
            run.channel->OnPacket(rest, target, c.taken);
        } else {
            run.link->Deliver(reply);
        }
        if (c.sent == 40) {
            // The stream asks for the rest, and the file ends there.
            ASSERT_EQ(0u, sink->events.size() - 1);
            run.link->Deliver("\x65" + U32(lastId(*run.link)) + U32(1) + Str("End of file") + Str(""));
        }
        ASSERT_EQ(2u, sink->events.size());
        const twtest::RecordingStreamSink::Event& read = sink->events[1];
        EXPECT_EQ('r', read.kind);
        EXPECT_EQ(c.fails, read.code != 0);
        EXPECT_EQ(c.data, read.data);
        // The handle holds its file: the close lets go of both.
        stream->Close(3);
        if (!run.link->closed)
            run.link->Deliver("\x65" + U32(lastId(*run.link)) + U32(0) + Str("") + Str(""));
        stream->SetSink(nullptr);
    }
}

// A server may announce packets of up to 4 GB, and both programs make each
// buffer in flight and each WRITE as large as the channel's write payload:
// that stays what an ordinary server allows and is held to 256 KiB above.
// The file client's stream splits its writes by it; the WRITEs the server
// sees show the size.
TEST(SftpChannelReplies, TheWritePayloadStaysBoundedWhateverPacketSizeTheServerAllows)
{
    auto lastId = [](const twtest::MemoryLink& link) {
        const std::string& p = link.sent.back();
        return uint32_t((unsigned char)p[5]) << 24 | uint32_t((unsigned char)p[6]) << 16 |
               uint32_t((unsigned char)p[7]) << 8 | uint32_t((unsigned char)p[8]);
    };
    auto u32At = [](const std::string& p, size_t at) {
        return uint32_t((unsigned char)p[at]) << 24 | uint32_t((unsigned char)p[at + 1]) << 16 |
               uint32_t((unsigned char)p[at + 2]) << 8 | uint32_t((unsigned char)p[at + 3]);
    };
    const uint32_t kCap = 256 * 1024;
    struct Case {
        const char* name;
        uint32_t announced;   // the server's packet limit less the channel overhead
        uint32_t payload;
    } cases[] = {
        {"an OpenSSH session channel", 32768 - 50, 32768 - 50},
        {"a 256 KiB packet", 256 * 1024 - 50, 256 * 1024 - 50},
        {"half a gigabyte", 550u << 20, kCap},
        {"4 GB", 0xFFFFFFFFu - 50, kCap},
    };
    const uint32_t size = 3 * kCap + 1;
    const std::string bytes = twtest::Pattern(size);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelRun run;
        run.link->remoteMaxPayload = c.announced;
        run.link->Deliver("\x02" + U32(3));
        EXPECT_EQ(c.payload, run.channel->GetMaxWritePayload());
        VUnknownPointer<SftpFile> file(new SftpFile(run.channel));
        VUnknownPointer<StreamFile> stream(new StreamFile);
        VUnknownPointer<twtest::RecordingStreamSink> sink(new twtest::RecordingStreamSink);
        stream->Attach(file, 0);
        stream->SetSink(sink);
        stream->SetRequestSizes(0, run.channel->GetMaxWritePayload());
        stream->Open("/f", kAccessWrite, kFileCreateAlways, SSH2::SftpAttributes(3), 1);
        run.link->Deliver("\x66" + U32(lastId(*run.link)) + Str("h"));
        size_t before = run.link->sent.size();
        VUnknownPointer<IBuffer> buffer(new VBasicBuffer(bytes.data(), size));
        stream->Write(2, buffer);
        buffer.Reset();

        // WRITE: length, type, id, handle "h", offset, then the data's length.
        std::vector<uint32_t> lengths, ids;
        for (size_t i = before; i < run.link->sent.size(); i++) {
            const std::string& p = run.link->sent[i];
            ASSERT_EQ(6, p[4]);
            ids.push_back(u32At(p, 5));
            lengths.push_back(u32At(p, 22));
        }
        ASSERT_FALSE(lengths.empty());
        EXPECT_EQ(std::min(c.payload, size), lengths.front());
        uint32_t total = 0;
        for (uint32_t n : lengths) {
            EXPECT_LE(n, c.payload);
            total += n;
        }
        EXPECT_EQ(size, total);
        for (uint32_t id : ids)
            run.link->Deliver("\x65" + U32(id) + U32(0) + Str("") + Str(""));
        stream->Close(3);
        if (!run.link->closed)
            run.link->Deliver("\x65" + U32(lastId(*run.link)) + U32(0) + Str("") + Str(""));
        stream->SetSink(nullptr);
        ASSERT_EQ(3u, sink->events.size());
        EXPECT_EQ('w', sink->events[1].kind);
        EXPECT_EQ(0u, sink->events[1].code);
    }
}

}  // namespace
