/*
 * Covers the filter that decides whether a host and port may pass. Blank-separated items of
 * action, address and port are parsed into an allow list and a deny list, and can be formatted
 * back to text. A match in the allow list wins over the deny list, and an address that neither
 * list matches is let through. Two tables drive the decisions, one for IsAllowed and one for
 * AllowsOnlyLoopback; the remaining tests check formatting, splitting, bad items and loading from
 * a profile key.
 */
#include "config/model/addr_filter.h"

#include <gtest/gtest.h>

#include <string>

#include "config_folder.h"

using twtest::ConfigFolder;

namespace {

const char kLocalDefault[] = "allow,127.0.0.0/255.0.0.0,0 deny,0.0.0.0/0.0.0.0,0";
const char kRemoteDefault[] = "allow,127.0.0.1,0 deny,0.0.0.0/0.0.0.0,0";

ProfileAddrFilter Filter(const char* text)
{
    ProfileAddrFilter filter;
    filter.SetName("Port Forward Filter");
    filter.SetFilterText(text);
    return filter;
}

// One IsAllowed question. The name also becomes the suffix of the test's name, so it must be
// unique and made of letters, digits or underscores.
struct AllowCase {
    const char* name;
    const char* filter;
    const char* host;
    uint16_t port;
    bool allowed;
};

const AllowCase kAllowCases[] = {
    {"LoopbackNetwork", kLocalDefault, "127.4.5.6", 80, true},
    {"OutsideDenied", kLocalDefault, "10.0.0.1", 80, false},
    {"HostNameRefused", kLocalDefault, "localhost", 80, false},
    {"EmptyHostRefused", kLocalDefault, "", 80, false},
    {"SingleLoopback", kRemoteDefault, "127.0.0.1", 22, true},
    {"OtherLoopbackDenied", kRemoteDefault, "127.0.0.2", 22, false},
    {"NoDenyAllowsAll", "allow,127.0.0.1,0", "192.0.2.7", 1, true},
    {"EmptyFilterAllowsAll", "", "192.0.2.7", 1, true},
    {"DenyPortOnly", "deny,0.0.0.0/0.0.0.0,25", "192.0.2.7", 25, false},
    {"DenyOtherPort", "deny,0.0.0.0/0.0.0.0,25", "192.0.2.7", 80, true},
    {"AllowOverridesDeny", "allow,192.0.2.0/255.255.255.0,0 deny,192.0.2.7,0", "192.0.2.7", 9, true},
    {"AllowPortWildcard", "allow,192.0.2.7,0 deny,0.0.0.0/0.0.0.0,0", "192.0.2.7", 65535, true},
    {"AllowOtherPortOnly", "allow,192.0.2.7,22 deny,0.0.0.0/0.0.0.0,0", "192.0.2.7", 23, false},
    // Port 0 on either side matches any port.
    {"AllowPortItemMatchesAnyPortAddress", "allow,192.0.2.7,22 deny,0.0.0.0/0.0.0.0,0", "192.0.2.7", 0, true},
    {"AllowPortItemOnItsPort", "allow,192.0.2.7,22 deny,0.0.0.0/0.0.0.0,0", "192.0.2.7", 22, true},
    {"DenyPortItemMatchesAnyPortAddress", "deny,0.0.0.0/0.0.0.0,25", "192.0.2.7", 0, false},
    {"DeniedNetworkWithoutAllowItem", "allow,127.0.0.1,0 deny,10.0.0.0/255.0.0.0,0", "10.1.2.3", 22, false},
    {"DeniedNetworkWithAllowItem", "allow,10.1.0.0/255.255.0.0,0 deny,10.0.0.0/255.0.0.0,0", "10.1.2.3", 22, true},
    {"Ipv6Network", "allow,fd00::/8,0 deny,::/0,0", "fd12::1", 5, true},
    {"Ipv6FamilyMismatch", "allow,127.0.0.1,0 deny,::/0,0", "127.0.0.1", 5, true},
    {"Ipv6Denied", "allow,::1,0 deny,::/0,0", "fe80::1", 5, false},
};

// GoogleTest finds this by argument lookup and prints the name of a failing case; without it the
// struct would show as raw bytes.
void PrintTo(const AllowCase& c, std::ostream* os) { *os << c.name; }

class AddrFilterAllows : public ::testing::TestWithParam<AllowCase> {};

TEST_P(AddrFilterAllows, Decides)
{
    const AllowCase& c = GetParam();
    EXPECT_EQ(Filter(c.filter).IsAllowed(c.host, c.port), c.allowed) << c.filter << " / " << c.host;
}

INSTANTIATE_TEST_SUITE_P(Cases, AddrFilterAllows, ::testing::ValuesIn(kAllowCases),
                         [](const ::testing::TestParamInfo<AllowCase>& info) { return std::string(info.param.name); });

struct LoopbackCase {
    const char* name;
    const char* filter;
    bool loopbackOnly;
};

const LoopbackCase kLoopbackCases[] = {
    {"LocalDefault", kLocalDefault, true},
    {"RemoteDefault", kRemoteDefault, true},
    {"Ipv6Single", "allow,::1,0 deny,0.0.0.0/0.0.0.0,0", true},
    {"Ipv6FullPrefix", "allow,::1/128,0 deny,0.0.0.0/0.0.0.0,0", true},
    {"Ipv6ShortPrefix", "allow,::1/64,0 deny,0.0.0.0/0.0.0.0,0", false},
    {"NarrowIpv4Prefix", "allow,127.0.0.0/255.0.0.0,0 deny,0.0.0.0/0.0.0.0,0", true},
    {"WideIpv4Prefix", "allow,127.0.0.0/254.0.0.0,0 deny,0.0.0.0/0.0.0.0,0", false},
    {"NoAllow", "deny,0.0.0.0/0.0.0.0,0", false},
    {"TwoDenies", "allow,127.0.0.1,0 deny,0.0.0.0/0.0.0.0,0 deny,::/0,0", false},
    {"DenyWithPort", "allow,127.0.0.1,0 deny,0.0.0.0/0.0.0.0,22", false},
    {"DenyNotAny", "allow,127.0.0.1,0 deny,10.0.0.0/255.0.0.0,0", false},
    {"AllowsOtherHost", "allow,127.0.0.1,0 allow,10.0.0.1,0 deny,0.0.0.0/0.0.0.0,0", false},
    {"AllowsOtherNetwork", "allow,127.0.0.1,0 allow,10.0.0.0/255.0.0.0,0 deny,0.0.0.0/0.0.0.0,0", false},
    {"Ipv6UnspecifiedDeny", "allow,::1,0 deny,::/0,0", true},
};

void PrintTo(const LoopbackCase& c, std::ostream* os) { *os << c.name; }

class AddrFilterLoopback : public ::testing::TestWithParam<LoopbackCase> {};

TEST_P(AddrFilterLoopback, Decides)
{
    EXPECT_EQ(Filter(GetParam().filter).AllowsOnlyLoopback(), GetParam().loopbackOnly);
}

INSTANTIATE_TEST_SUITE_P(Cases, AddrFilterLoopback, ::testing::ValuesIn(kLoopbackCases),
                         [](const ::testing::TestParamInfo<LoopbackCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(AddrFilter, FormatsItemsAllowFirstWithoutTrailingBlank)
{
    ProfileAddrFilter filter;
    filter.AddItem(false, ProfileAddrFilter::kNetwork, "0.0.0.0", 0, 0);
    filter.AddItem(true, ProfileAddrFilter::kNetwork, "10.1.0.0", 16, 8080);
    filter.AddItem(true, ProfileAddrFilter::kNetwork, "fd00::", 8, 0);
    // A single address prints without a prefix, so the 0 given here does not show in the text.
    filter.AddItem(true, ProfileAddrFilter::kSingle, "::1", 0, 22);
    EXPECT_STREQ(filter.FormatText().GetString(),
                 "allow,10.1.0.0/255.255.0.0,8080 allow,fd00::/8,0 allow,::1,22 deny,0.0.0.0/0.0.0.0,0");
    // The text reads back to the same lists.
    EXPECT_STREQ(Filter(filter.FormatText().GetString()).FormatText().GetString(), filter.FormatText().GetString());
}

TEST(AddrFilter, TheLocalDefaultReadsBackExactly)
{
    ProfileAddrFilter filter;
    filter.AddItem(true, ProfileAddrFilter::kNetwork, "127.0.0.0", 8, 0);
    filter.AddItem(false, ProfileAddrFilter::kNetwork, "0.0.0.0", 0, 0);
    // FormatEntries appends to the string and ends each item with a blank, which lets two calls
    // build one text. FormatText leaves out the last blank and so equals the default exactly.
    VString out;
    ProfileAddrFilter::FormatEntries(out, filter.GetAllowList(), "allow");
    ProfileAddrFilter::FormatEntries(out, filter.GetDenyList(), "deny");
    EXPECT_STREQ(out.GetString(), "allow,127.0.0.0/255.0.0.0,0 deny,0.0.0.0/0.0.0.0,0 ");
    EXPECT_STREQ(filter.FormatText().GetString(), kLocalDefault);
}

TEST(AddrFilter, SplitTokenCases)
{
    // SplitToken returns the part before the first separator and leaves in its argument what
    // follows that one separator. A text without a separator is used up whole.
    struct {
        const char* text;
        const char* head;
        const char* rest;
    } cases[] = {{"a,b", "a", "b"}, {"a", "a", ""}, {",,", "", ","}, {",", "", ""}, {"", "", ""}};
    for (const auto& c : cases) {
        VString text = c.text;
        EXPECT_STREQ(ProfileAddrFilter::SplitToken(text, ",").GetString(), c.head) << c.text;
        EXPECT_STREQ(text.GetString(), c.rest) << c.text;
    }
    // ",," gives an empty head twice.
    VString twice = ",,";
    ProfileAddrFilter::SplitToken(twice, ",");
    EXPECT_STREQ(ProfileAddrFilter::SplitToken(twice, ",").GetString(), "");
    EXPECT_TRUE(twice.IsEmpty());
}

TEST(AddrFilter, SkipsItemsThatDoNotParse)
{
    // The items before the last fail for different reasons: a host name in place of an address, an
    // unknown action, a prefix length of 300, a port above 65535, and no address at all. Bad items
    // are dropped singly, so the good one at the end still counts.
    ProfileAddrFilter filter = Filter("allow,host.example,0 maybe,1.2.3.4,0 deny,1.2.3.4/300,0 "
                                      "deny,1.2.3.4,70000 allow,  allow,127.0.0.1,0");
    EXPECT_EQ(filter.GetDenyList().GetCount(), 0u);
    EXPECT_STREQ(filter.FormatText().GetString(), "allow,127.0.0.1,0");
}

TEST(AddrFilter, SplitTokenCutsHeadAndOneSeparator)
{
    // The second argument is a set of separator characters, not a string to look for: the text
    // splits at the first comma alone, and the second call meets the next comma at once and
    // returns an empty head.
    VString text = "a,,b c";
    EXPECT_STREQ(ProfileAddrFilter::SplitToken(text, ", ").GetString(), "a");
    EXPECT_STREQ(ProfileAddrFilter::SplitToken(text, ", ").GetString(), "");
    EXPECT_STREQ(text.GetString(), "b c");
    EXPECT_STREQ(ProfileAddrFilter::SplitToken(text, ",").GetString(), "b c");
    EXPECT_TRUE(text.IsEmpty());
    VString whole = "x,y";
    // With no separator characters nothing can split, so the whole text is the head.
    EXPECT_STREQ(ProfileAddrFilter::SplitToken(whole, "").GetString(), "x,y");
    EXPECT_TRUE(whole.IsEmpty());
}

TEST(AddrFilter, LoadsDefaultOnlyWhenAbsentAndRevertRestoresLists)
{
    ConfigFolder folder;
    folder.Put("Sessions/a.ini", "S:\"Port Forward Filter\"=allow,10.0.0.1,0\n");
    // This reference holds until the folder is opened again or a file is read back. The two keys
    // are declared after the folder, so they are destroyed before the store they belong to.
    VProfileKey& root = folder.Open();
    VProfileKey stored(root, "Sessions/a", 0);
    VProfileKey missing(root, "Sessions/b", 0);

    ProfileAddrFilter filter;
    filter.SetName("Port Forward Filter");
    filter.LoadFilter(&stored, kLocalDefault);
    EXPECT_TRUE(filter.IsAllowed("10.0.0.1", 1));
    filter.SetFilterText("deny,0.0.0.0/0.0.0.0,0");
    EXPECT_FALSE(filter.IsAllowed("10.0.0.1", 1));
    // The answer must go back to what it was after loading, so Revert has to restore the parsed
    // lists and not just the text.
    filter.Revert();
    EXPECT_TRUE(filter.IsAllowed("10.0.0.1", 1));

    filter.LoadFilter(&missing, kLocalDefault);
    // A default that was filled in for an absent value counts as a change.
    EXPECT_TRUE(filter.IsModified());
    EXPECT_TRUE(filter.AllowsOnlyLoopback());
}

}  // namespace
