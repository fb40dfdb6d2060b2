// The SFTP channel against replies handed over in memory, each in a block
// of exactly its size: the VERSION extensions that end the packet are read
// to their length and no further.
#include <gtest/gtest.h>

#include <string>

#include "filesystems/sftp_channel.h"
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

}  // namespace
