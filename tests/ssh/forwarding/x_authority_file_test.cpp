// The X authority file records, DISPLAY forms and the X connection-setup
// failure reply, checked on bytes an xauth-written file and an X client hold.
#include <gtest/gtest.h>

#include <string>

#include "ssh/forwarding/x11_channel.h"
#include "ssh/forwarding/x_authority_file.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/temp_dir.h"

using SSH2::X11Channel;
using SSH2::XAuthorityFile;
using SSH2::XDisplay;

namespace {

// Checks X authority lookups against display names, the parsing of display text, and the bytes of
// the X11 failure reply. Entries come either from the real xauth program through a temporary file
// and Read, or from Record, whose bytes go straight to Parse. Record writes a big-endian 16-bit
// family, then address, number, name and data, each behind its own 16-bit length. A lookup needs
// an XDisplay filled by ParseDisplayText first, and FindEntry then reports whether an entry fits
// it.
std::string Record(uint16_t family, const std::string& address, const std::string& number, const std::string& name,
                   const std::string& data)
{
    std::string out;
    auto put = [&](const std::string& field) {
        // Lengths go high byte first whatever the host's byte order: "four" becomes 00 04 and its
        // four bytes. Two bytes hold at most 65535.
        out += (char)(field.size() >> 8);
        out += (char)(field.size() & 0xFF);
        out += field;
    };
    out += (char)(family >> 8);
    out += (char)(family & 0xFF);
    put(address);
    put(number);
    put(name);
    put(data);
    return out;
}

TEST(XAuthorityFile, AnXauthWrittenUnixDisplayEntryIsFoundByThisHostsName)
{
    if (!twtest::HaveProgram("xauth"))
        TW_SKIP_WITHOUT_PEER("xauth is not installed");
    twtest::TempDir dir;
    std::string path = dir.File("auth");
    ASSERT_EQ(twtest::RunProcess({"xauth", "-f", path, "add", ":7", "MIT-MAGIC-COOKIE-1",
                                  "00112233445566778899aabbccddeeff"})
                  .exitCode,
              0);
    XAuthorityFile file(path.c_str());
    uint32_t error = 0;
    ASSERT_TRUE(file.Read(error)) << error;
    XDisplay display;
    XAuthorityFile::ParseDisplayText(":7", display);
    XAuthorityFile::XAuthEntry entry;
    ASSERT_TRUE(file.FindEntry(display, entry));
    EXPECT_EQ(entry.name, "MIT-MAGIC-COOKIE-1");
    // The explicit 16 is needed because the cookie begins with a zero byte, where a plain C string
    // would end.
    EXPECT_EQ(entry.data, std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16));
    XAuthorityFile::ParseDisplayText(":8", display);
    EXPECT_FALSE(file.FindEntry(display, entry)) << "another display number";
}

TEST(XAuthorityFile, RecordsMatchByFamilyAndACutShortRecordIsBadlyFormatted)
{
    std::string v4 = Record(0, std::string("\x7f\x00\x00\x01", 4), "3", "MIT-MAGIC-COOKIE-1", "four");
    std::string wild = Record(XAuthorityFile::kFamilyWild, "", "5", "MIT-MAGIC-COOKIE-1", "wild");
    // The path stays empty because Parse takes the bytes directly and Read is not called.
    XAuthorityFile file("");
    ASSERT_TRUE(file.Parse(v4 + wild));
    XDisplay display;
    XAuthorityFile::ParseDisplayText("127.0.0.1:3.0", display);
    // The record says family 0 while the display carries AF_INET, so a match depends on FindEntry
    // relating the two numberings.
    display.addresses.push_back({AF_INET, std::string("\x7f\x00\x00\x01", 4)});
    XAuthorityFile::XAuthEntry entry;
    ASSERT_TRUE(file.FindEntry(display, entry));
    EXPECT_EQ(entry.data, "four");
    XAuthorityFile::ParseDisplayText(":5", display);
    ASSERT_TRUE(file.FindEntry(display, entry));
    EXPECT_EQ(entry.data, "wild");

    // The last field still announces four bytes but only three remain. Parse fails, and the count
    // of 1 also shows that the two entries of the earlier Parse were replaced.
    std::string cut = v4 + wild.substr(0, wild.size() - 1);
    EXPECT_FALSE(file.Parse(cut));
    EXPECT_EQ(file.GetEntries().size(), 1u) << "the whole records before stay";
}

TEST(XAuthorityFile, DisplayFormsNameTheirSocketOrPort)
{
    struct Case {
        const char* text;
        bool unixSocket;
        const char* host;
        uint16_t port;
        // A TCP port is 6000 plus the display number, so 10 gives 6010; the text "x" is no number
        // and counts as 0. Unix sockets carry the number in their path and leave the port 0.
        const char* number;
    } cases[] = {
        {":0", true, "/tmp/.X11-unix/X0", 0, "0"},
        {"unix:1", true, "/tmp/.X11-unix/X1", 0, "1"},
        {"localhost:10.0", false, "localhost", 6010, "10"},
        {"[::1]:x", false, "[::1]", 6000, "0"},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.text);
        XDisplay display;
        XAuthorityFile::ParseDisplayText(one.text, display);
        EXPECT_EQ(display.unixSocket, one.unixSocket);
        EXPECT_STREQ(display.host.GetString(), one.host);
        EXPECT_EQ(display.port, one.port);
        EXPECT_STREQ(display.number.GetString(), one.number);
    }
}

TEST(X11FailureReply, LengthsPaddingByteOrderAndAReasonTooLongForItsByte)
{
    // The reason is padded to a multiple of four: 40 needs nothing and gives 10 words (0x0a), 41
    // needs three bytes and gives 11 (0x0b). The 300 is cut to 255, the most its length byte can
    // hold.
    std::string forty(40, 'a'), fortyOne(41, 'b'), long300(300, 'c');
    std::string big = X11Channel::BuildFailureReply(true, forty.c_str());
    EXPECT_EQ(big.substr(0, 8), std::string("\x00\x28\x00\x0b\x00\x00\x00\x0a", 8));
    EXPECT_EQ(big.size(), 8u + 40u);
    std::string little = X11Channel::BuildFailureReply(false, fortyOne.c_str());
    EXPECT_EQ(little.substr(0, 8), std::string("\x00\x29\x0b\x00\x00\x00\x0b\x00", 8));
    EXPECT_EQ(little.size(), 8u + 41u + 3u);
    std::string capped = X11Channel::BuildFailureReply(true, long300.c_str());
    EXPECT_EQ((uint8_t)capped[1], 255);
    EXPECT_EQ(capped.size(), 8u + 256u) << "255 bytes and one of padding";
}

}  // namespace
