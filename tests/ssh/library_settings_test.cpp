/*
 * Exercises the settings the SSH library keeps for the whole process: rekey limit, report sink and
 * product identity, along with its fixed version answers and message texts. The state lives in the
 * library rather than in a fixture, so a test that changes a setting puts it back or clears it
 * before ending. CountingSink serves as the report sink and shows both the formatted trace lines
 * and how many references are held on it.
 */
#include "ssh/library_settings.h"

#include <gtest/gtest.h>

#include "foundation/reports/report_message.h"

namespace {

class CountingSink : public VUnknown<SSH2::IReportSink> {
public:
    void Trace(int level, const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        VString text;
        text.FormatMessageV(format, args);
        va_end(args);
        lines.push_back(std::to_string(level) + " " + text.GetString());
    }
    void Report(IReportMessageParams*) override {}
    // Release returns the count that remains, so taking and dropping one reference reads the
    // current count without changing it.
    int32_t Count()
    {
        AddRef();
        return Release();
    }
    std::vector<std::string> lines;
};

TEST(LibrarySettings, RekeyLimit)
{
    EXPECT_EQ(SSH2::GetRekeyLimit(), 1073741824ull);
    // Set in MiB, read back in bytes: 2048 * 1048576 = 2147483648, which no longer fits a signed
    // 32-bit integer.
    SSH2::SetRekeyLimitMiB(2048);
    EXPECT_EQ(SSH2::GetRekeyLimit(), 2147483648ull);
    SSH2::SetRekeyLimitMiB(1024);
}

TEST(LibrarySettings, SinksAreReferenced)
{
    VUnknownPointer<CountingSink> first(new CountingSink);
    VUnknownPointer<CountingSink> second(new CountingSink);
    SSH2::SetReportSink(first);
    SSH2::SetReportSink(first);  // the same object twice keeps one reference
    // One reference belongs to the local pointer, the other to the library.
    EXPECT_EQ(first->Count(), 2);
    SSH2::TraceLine(3, "KEX : Added [%1!d!] = %2", 4, "GSS");
    ASSERT_EQ(first->lines.size(), 1u);
    EXPECT_EQ(first->lines[0], "3 KEX : Added [4] = GSS");

    SSH2::SetReportSink(second);
    EXPECT_EQ(first->Count(), 1);
    EXPECT_EQ(second->Count(), 2);
    SSH2::SetReportSink(nullptr);
    EXPECT_EQ(second->Count(), 1);
    SSH2::TraceLine(1, "dropped");  // no sink: nothing happens
    first.Reset();
}

TEST(LibrarySettings, IdentityAndFixedAnswers)
{
    VString name, version, comment;
    SSH2::GetProductIdentity(&name, &version, &comment);
    EXPECT_STREQ(version.GetString(), "0.0");
    SSH2::SetProductIdentityWithComment("Portage", "9.1", "test");
    SSH2::GetProductIdentity(&name, &version, &comment);
    EXPECT_STREQ(name.GetString(), "Portage");
    EXPECT_STREQ(version.GetString(), "9.1");
    EXPECT_STREQ(comment.GetString(), "test");
    SSH2::ClearProductIdentity();
    SSH2::GetProductIdentity(&name, &version, &comment);
    EXPECT_TRUE(name.IsEmpty() && version.IsEmpty() && comment.IsEmpty());

    EXPECT_FALSE(SSH2::IsFipsModeEnabled());
    EXPECT_STREQ(SSH2::GetLibraryComment().GetString(), " ");
    SSH2::LibraryVersion v = {};
    EXPECT_TRUE(SSH2::GetLibraryVersion(&v));
    EXPECT_EQ(v.major, 8u);
    EXPECT_EQ(v.build, 1118u);
    EXPECT_STREQ(v.versionText, "8.0.0.1118");
    SSH2::LibraryVersion filled = {};
    // A structure whose reserved field is not zero is refused and its version fields stay
    // untouched.
    filled.reserved = 7;
    EXPECT_FALSE(SSH2::GetLibraryVersion(&filled));
    EXPECT_EQ(filled.major, 0u);
}

// The library's texts come from the message tables.
TEST(LibrarySettings, MessageTexts)
{
    VReportMessageParams error(0xE1100090, SSH2::GetMessageModule());
    error.AddArgument("bad key length");
    EXPECT_STREQ(error.GetText(), "Unexpected crypto++ exception: bad key length.\n");
}

}  // namespace
