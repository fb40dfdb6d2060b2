/*
 * Feeds server identification lines to the SSH1 reader and checks the verdict, the parsed version
 * and the reply. Feed starts at a position that it also advances, and stops at a finished line or
 * a failure. After kOtherLine the caller must clear the line and feed the rest of the same buffer.
 * Unfinished text stays in the reader between calls, so a line may come in pieces.
 */
#include "ssh/ssh1/identification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_names.h"

namespace {

using Reader = SSH1::IdentificationReader;

struct Case {
    const char* name;
    std::string input;
    Reader::Result result;
    std::string answer;  // for kIdentified
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Ssh1Identification : public ::testing::TestWithParam<Case> {};

TEST_P(Ssh1Identification, ServerLine)
{
    const Case& c = GetParam();
    Reader reader;
    size_t pos = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(c.input.data());
    Reader::Result r;
    // pos carries over between rounds, so each Feed starts behind the line just dropped. The
    // "after_other_lines" input takes two rounds of kOtherLine before it is identified.
    while ((r = reader.Feed(data, c.input.size(), &pos)) == Reader::kOtherLine)
        reader.ClearLine();
    EXPECT_EQ(r, c.result);
    if (r == Reader::kIdentified) {
        EXPECT_EQ(Reader::Answer(SSH1::kOwnIdentification, reader.MinorDigit(), ""), c.answer);
    }
}

// The two long rows bracket the limit: 256 bytes without LF are too long, while 255 bytes plus the
// LF still count as another line.
INSTANTIATE_TEST_SUITE_P(
    Lines, Ssh1Identification,
    ::testing::Values(
        Case{"v1_5", "SSH-1.5-OpenSSH_7.5\n", Reader::kIdentified, "SSH-1.5-1.0\n"},
        Case{"v1_99_answered_1_5", "SSH-1.99-OpenSSH_7.5\r\n", Reader::kIdentified, "SSH-1.5-1.0\n"},
        Case{"v1_3_answered_1_3", "SSH-1.3-old\n", Reader::kIdentified, "SSH-1.3-1.0\n"},
        Case{"after_other_lines", "hello\r\nbanner\nSSH-1.5-x\n", Reader::kIdentified, "SSH-1.5-1.0\n"},
        Case{"v2_0_refused", "SSH-2.0-OpenSSH_9.2\r\n", Reader::kVersionMismatch, ""},
        Case{"v1_2_27_refused", "SSH-1.2.27-x\n", Reader::kVersionMismatch, ""},
        Case{"no_dash", "SSH-1.5\n", Reader::kBadShape, ""},
        Case{"short_version", "SSH-1-x\n", Reader::kBadShape, ""},
        Case{"letter_version", "SSH-a.5-x\n", Reader::kBadShape, ""},
        Case{"line_256_without_lf", std::string(256, 'x'), Reader::kTooLong, ""},
        Case{"line_255_with_lf_then_ident", std::string(255, 'x') + "\nSSH-1.5-x\n", Reader::kIdentified,
             "SSH-1.5-1.0\n"},
        Case{"partial", "SSH-1.5-x", Reader::kNeedMore, ""}),
    twtest::NameOfCase());

TEST(Ssh1Identification, SplitAcrossReadsAndStopsAfterLf)
{
    Reader reader;
    // The cuts fall inside the "SSH-" prefix, inside the version and between CR and LF.
    const std::string parts[] = {"SS", "H-1.", "5-serv", "er\r", "\nBINARY"};
    Reader::Result r = Reader::kNeedMore;
    size_t leftover = 0;
    for (const std::string& part : parts) {
        size_t pos = 0;
        r = reader.Feed(reinterpret_cast<const unsigned char*>(part.data()), part.size(), &pos);
        // After the LF in the last part pos is 1, and 7 - 1 leaves 6.
        leftover = part.size() - pos;
        if (r != Reader::kNeedMore)
            break;
    }
    EXPECT_EQ(r, Reader::kIdentified);
    EXPECT_EQ(reader.Line(), "SSH-1.5-server");
    EXPECT_EQ(reader.Version(), "1.5");
    EXPECT_EQ(leftover, 6u);  // "BINARY" is left for the packet reader
}

TEST(Ssh1Identification, OverrideSentUnchanged)
{
    // The override gains a line feed but keeps its own version, although the minor digit passed is
    // 3.
    EXPECT_EQ(Reader::Answer(SSH1::kOwnIdentification, 3, "SSH-1.5-Custom"), "SSH-1.5-Custom\n");
}

}  // namespace
