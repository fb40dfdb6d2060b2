// Names on the wire of a server that does not use UTF-8: converted with
// the session's codec only where that is lossless both ways, so a name is
// never sent as another one.
#include <gtest/gtest.h>

#include <string>

#include "filesystems/sftp_channel.h"
#include "foundation/text/text_codec.h"

namespace {

struct WireCase {
    const char* what;
    const char* codec;       // null: none set
    unsigned mode;           // 0 the server's names are never UTF-8, 1 always
    std::string utf8, wire;  // the engine's spelling and the server's
};

TEST(SftpNameCodec, NamesAreConvertedOnlyWhenTheyRoundTrip)
{
    const WireCase cases[] = {
        {"latin-1 letter", "ISO-8859-1", 0, "caf\xC3\xA9", "caf\xE9"},
        {"latin-9 euro", "ISO-8859-15", 0, "prix\xE2\x82\xAC", "prix\xA4"},
        {"shift-jis kana", "Shift_JIS", 0, "\xE3\x81\x82.txt", "\x82\xA0.txt"},
        {"a server in UTF-8", "ISO-8859-1", 1, "caf\xC3\xA9", "caf\xC3\xA9"},
        {"no codec", nullptr, 0, "caf\xC3\xA9", "caf\xC3\xA9"},
        {"ascii", "ISO-8859-1", 0, "plain.txt", "plain.txt"},
    };
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.what);
        VUnknownPointer<SSH2::SftpChannel> channel(new SSH2::SftpChannel(nullptr, nullptr));
        channel->SetNameEncodingMode(c.mode);
        VUnknownPointer<ITextCodec> codec(c.codec ? CreateTextCodec(c.codec) : nullptr);
        if (c.codec) {
            ASSERT_TRUE(codec) << c.codec;
        }
        channel->SetNameCodec(codec);
        EXPECT_EQ(c.wire, std::string(channel->ToWireName(c.utf8.c_str()).GetString()));
        EXPECT_EQ(c.utf8, std::string(channel->FromWireName(VString(c.wire.c_str())).GetString()));
        // Above the channel the names are UTF-8 once it converts them.
        EXPECT_EQ(c.codec != nullptr || c.mode == 1, channel->UsesUtf8Names());
    }
}

// What the codec cannot carry passes as it is: a replaced character would
// name another file, or none.
TEST(SftpNameCodec, NamesTheCodecCannotCarryPassUnchanged)
{
    const struct {
        const char* what;
        const char* codec;
        std::string toWire, fromWire;
    } cases[] = {
        {"a character outside latin-1", "ISO-8859-1", "prix\xE2\x82\xAC", ""},
        {"engine bytes that are not UTF-8", "ISO-8859-1", "caf\xE9", ""},
        {"a broken shift-jis sequence", "Shift_JIS", "", "bad\x81"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VUnknownPointer<SSH2::SftpChannel> channel(new SSH2::SftpChannel(nullptr, nullptr));
        channel->SetNameEncodingMode(0);
        VUnknownPointer<ITextCodec> codec(CreateTextCodec(c.codec));
        ASSERT_TRUE(codec);
        channel->SetNameCodec(codec);
        if (!c.toWire.empty()) {
            EXPECT_EQ(c.toWire, std::string(channel->ToWireName(c.toWire.c_str()).GetString()));
        }
        if (!c.fromWire.empty()) {
            EXPECT_EQ(c.fromWire, std::string(channel->FromWireName(VString(c.fromWire.c_str())).GetString()));
        }
    }
}

}  // namespace
