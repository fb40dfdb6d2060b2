// The remote adapter: which listing parser each operating-system type and
// sample path selects, and the path rules that follow from it.
#include <gtest/gtest.h>

#include "engine/os/operating_system_types.h"
#include "engine/os/remote_os.h"
#include "filesystems/listing/base_parser.h"
#include "filesystems/listing/msdos_parser.h"
#include "support/case_names.h"

namespace {

// One case: a system type with an optional sample path, and what the chosen parser must report.
// When no parser is expected, the three fields after selected are not looked at.
struct Selection {
    const char* name;
    int type;
    // A null sample means that SelectListingParser is not called at all, which leaves the choice
    // to the type alone. An empty string does make the call.
    const char* sample;
    bool selected;
    int flag;
    wchar_t separator;
    // Compared with the parser's GetKind. The lowest bit makes names case-sensitive: 3 has it, 2
    // and 0 do not.
    uint32_t nameFlags;
};

// GoogleTest finds this function by the type of its argument and prints the case name in messages
// instead of the raw bytes of the struct.
void PrintTo(const Selection& c, std::ostream* os) { *os << c.name; }

class ParserSelection : public ::testing::TestWithParam<Selection> {};

TEST_P(ParserSelection, ChoosesKindFlagAndSeparator)
{
    const Selection& c = GetParam();
    VUnknownPointer<OperatingSystem> os(new OperatingSystem());
    os->SetType(c.type);
    // SetType comes first because the sample is judged by the rules of the type already set.
    if (c.sample)
        os->SelectListingParser(c.sample);
    ASSERT_EQ(os->HasListingParser(), c.selected);
    if (!c.selected)
        return;
    // The flag, the separator and the kind are read through the base class, so the interface
    // pointer has to be cast to it first.
    auto* parser = dynamic_cast<FileSystemParserBase*>(os->GetListingParser());
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(parser->GetFlag(), c.flag);
    EXPECT_EQ(parser->GetSeparator(), c.separator);
    EXPECT_EQ(parser->GetKind(), c.nameFlags);
    EXPECT_EQ(os->IsCaseSensitive(), (c.nameFlags & 1) != 0);
}

// For types 3, 13 and 14 the sample decides: a drive letter gives flag 2 and name flags 2, other
// text gives flag 1 and 0. The separator follows the sample too, so "C:\x" gives a backslash while
// "/C:/d" and the bare "D:" give a slash. Type 11 also waits for a sample, and an absolute path
// gets another flag than a bare library name. The other types from 1 to 12 get their parser from
// SetType alone, and 0 and 15 get none even with a sample.
INSTANTIATE_TEST_SUITE_P(
    Samples, ParserSelection,
    ::testing::Values(
        Selection{"nt_drive_backslash", 3, "C:\\x", true, 2, L'\\', 2},
        Selection{"nt_drive_slash", 3, "/C:/d", true, 2, L'/', 2},
        Selection{"nt_drive_alone", 3, "D:", true, 2, L'/', 2},
        Selection{"nt_share", 3, "\\\\s\\h", true, 1, L'\\', 0},
        Selection{"nt_unix_style", 3, "/home", true, 1, L'/', 0},
        Selection{"nt_empty_sample", 3, "", false, 0, 0, 0},
        Selection{"nt_no_sample", 3, nullptr, false, 0, 0, 0},
        Selection{"cisco_as_nt", 13, "/C:/d", true, 2, L'/', 2},
        Selection{"screenos_as_nt", 14, "/home", true, 1, L'/', 0},
        Selection{"os400_library_path", 11, "/QSYS.LIB", true, 4, L'/', 0},
        Selection{"os400_library", 11, "QGPL", true, 3, L'/', 0},
        Selection{"os400_no_sample", 11, nullptr, false, 0, 0, 0},
        Selection{"unix", 1, nullptr, true, 0, L'/', 3},
        Selection{"vms", 2, nullptr, true, 0, L'.', 0},
        Selection{"msdos", 4, nullptr, true, 0, L'\\', 2},
        Selection{"macos", 5, nullptr, true, 0, L'/', 3},
        Selection{"psos", 6, nullptr, true, 0, L'/', 0},
        Selection{"mvs", 7, nullptr, true, 0, L'.', 0},
        Selection{"netware", 8, nullptr, true, 0, L'/', 3},
        Selection{"vos", 9, nullptr, true, 0, L'>', 3},
        Selection{"vm", 10, nullptr, true, 0, L'.', 0},
        Selection{"sos", 12, nullptr, true, 0, L'/', 3},
        Selection{"automatic", 0, "/home", false, 0, 0, 0},
        Selection{"out_of_range", 15, "/home", false, 0, 0, 0}),
    twtest::NameOfCase());

TEST(RemoteOs, ASampleTypeKeepsItsParserWhenTheTypeChanges)
{
    VUnknownPointer<OperatingSystem> os(new OperatingSystem());
    os->SetType(kOsUnix);
    IFileSystemParser* unix = os->GetListingParser();
    // This type picks its parser by sample and none has been given yet, so the one already in
    // place stays. A type with a fixed parser, such as the VMS one below, replaces it at once.
    os->SetType(kOsWindowsNt);
    EXPECT_EQ(os->GetListingParser(), unix);
    os->SetType(kOsVms);
    EXPECT_NE(os->GetListingParser(), unix);
}

TEST(RemoteOs, WithoutParserPathOperationsGiveNothing)
{
    VUnknownPointer<OperatingSystem> os(new OperatingSystem());
    // The strings start filled, so the checks show that a failed split empties its outputs instead
    // of leaving old text in them.
    VString folder("x"), name("y"), out("z");
    EXPECT_FALSE(os->SplitPath("/a/b", folder, name));
    EXPECT_TRUE(folder.IsEmpty());
    EXPECT_TRUE(name.IsEmpty());
    VString base("/a");
    EXPECT_FALSE(os->AppendPath(base, "b", false));
    EXPECT_FALSE(os->IsAbsolutePath("/a"));
    FileAttributes entry;
    // The line is a valid Unix listing line, yet without a parser it gives the same code as a line
    // that describes no entry.
    EXPECT_EQ(os->ParseListingLine("-rw-r--r-- 1 u g 1 Jan  1  2020 f", false, entry, nullptr), 0xE0000010u);
    EXPECT_EQ(os->CheckEmptyListing("No files found", false), 0xE0000001u);
    FileAttributes* root = nullptr;
    EXPECT_FALSE(os->GetRootEntry("/", &root));
    EXPECT_FALSE(os->IsCaseSensitive());
}

TEST(RemoteOs, UnixPathsAreCaseSensitiveAndShowOwners)
{
    VUnknownPointer<OperatingSystem> os(new OperatingSystem());
    os->SetType(kOsUnix);
    EXPECT_FALSE(os->PathsEqual("/tmp/A", "/tmp/a", false));
    EXPECT_TRUE(os->PathsEqual("/tmp/a", "/tmp/a", true));
    // The override takes the place of the parser's own flags, 3 for Unix. The value 2 lacks the
    // lowest bit, so the two spellings now count as equal.
    os->SetNameFlags(2);   // an override without the case bit
    EXPECT_TRUE(os->PathsEqual("/tmp/A", "/tmp/a", false));
    os->SetNameFlags(0);

    VString folder, name;
    EXPECT_TRUE(os->SplitPath("/home/u/f.txt", folder, name));
    EXPECT_STREQ(folder.GetString(), "/home/u");
    EXPECT_STREQ(name.GetString(), "f.txt");
    VString base("/home/u");
    ASSERT_TRUE(os->AppendPath(base, "sub", true));
    EXPECT_STREQ(base.GetString(), "/home/u/sub");
    VString resolved;
    EXPECT_TRUE(os->ResolvePath("docs", "/home/u", resolved));
    EXPECT_STREQ(resolved.GetString(), "/home/u/docs");
    EXPECT_TRUE(os->ResolvePath("/etc", "/home/u", resolved));
    EXPECT_STREQ(resolved.GetString(), "/etc");
    EXPECT_TRUE(os->IsAbsolutePath("/home"));

    FileAttributes entry;
    // In octal 754 the digits read 7 = rwx, 5 = r-x and 4 = r--, which gives the nine letters; the
    // owner and the group follow, each after a space.
    entry.SetMode(0754);
    entry.SetOwner("peer");
    entry.SetGroup("staff");
    VString text;
    os->FormatPermissions(&entry, text);
    EXPECT_STREQ(text.GetString(), "rwxr-xr-- peer staff");
    VString valid("a/b");
    // The separator is kept here, whereas the local adapter turns the same name into "a_b".
    os->MakeValidFileName(valid);
    EXPECT_STREQ(valid.GetString(), "a/b");

    VUnknownPointer<OperatingSystem> vms(new OperatingSystem());
    vms->SetType(kOsVms);
    // The same entry has no permission text under VMS. The string still holds the Unix result, so
    // the call must clear it.
    vms->FormatPermissions(&entry, text);
    EXPECT_TRUE(text.IsEmpty());
}

TEST(RemoteOs, WindowsSitesGetTheMsdosPathRules)
{
    VUnknownPointer<OperatingSystem> os(new OperatingSystem());
    os->SetType(kOsWindowsNt);
    ASSERT_TRUE(os->SelectListingParser("C:\\Users"));
    // A drive path must choose the one parser class and not the other; the share path further down
    // chooses the second.
    EXPECT_NE(dynamic_cast<MsdosParser*>(os->GetListingParser()), nullptr);
    EXPECT_EQ(dynamic_cast<MsdosUfsParser*>(os->GetListingParser()), nullptr);
    VString folder, name, out;
    EXPECT_TRUE(os->SplitPath("C:\\Users\\bob", folder, name));
    EXPECT_STREQ(folder.GetString(), "C:\\Users");
    EXPECT_STREQ(name.GetString(), "bob");
    EXPECT_TRUE(os->IsAbsolutePath("C:\\x"));
    EXPECT_FALSE(os->IsAbsolutePath("dir\\f"));
    EXPECT_TRUE(os->ResolvePath("sub", "C:\\Users", out));
    EXPECT_STREQ(out.GetString(), "C:\\Users\\sub");
    // The separator after a drive must stay, because on Windows "C:" alone means the current
    // folder of that drive and not its root.
    os->StripTrailingSeparator("C:\\", out);
    EXPECT_STREQ(out.GetString(), "C:\\");
    FileAttributes* root = nullptr;
    // The root is cut from the given path: for "C:\Users" it is the drive, named "C:" without a
    // separator.
    ASSERT_TRUE(os->GetRootEntry("C:\\Users", &root));
    VUnknownPointer<FileAttributes> held(root);
    EXPECT_TRUE(held->IsRoot());
    EXPECT_STREQ(held->GetName(), "C:");
    // Windows names ignore letter case.
    EXPECT_TRUE(os->PathsEqual("C:\\A", "c:\\a", false));

    VUnknownPointer<OperatingSystem> share(new OperatingSystem());
    share->SetType(kOsWindowsNt);
    ASSERT_TRUE(share->SelectListingParser("\\\\s\\h"));
    EXPECT_NE(dynamic_cast<MsdosUfsParser*>(share->GetListingParser()), nullptr);
    // The server and the share together form the root, so the split stops there and does not take
    // the share for a folder name.
    EXPECT_TRUE(share->SplitPath("\\\\s\\h\\f.txt", folder, name));
    EXPECT_STREQ(folder.GetString(), "\\\\s\\h\\");   // a root keeps its separator
    EXPECT_STREQ(name.GetString(), "f.txt");
}

TEST(RemoteOs, ListingLinesGoThroughTheSelectedParser)
{
    VUnknownPointer<OperatingSystem> os(new OperatingSystem());
    os->SetType(kOsUnix);
    FileAttributes entry;
    ASSERT_EQ(os->ParseListingLine("-rw-r--r--   1 peer     peer            6 Mar  4  2019 plain.txt", false, entry,
                                   nullptr),
              0u);
    EXPECT_STREQ(entry.GetName(), "plain.txt");
    EXPECT_EQ(entry.GetSize(), 6u);
    // The summary line at the head of a Unix listing describes no file. It gets a code of its own,
    // so a reader can skip it and go on.
    EXPECT_EQ(os->ParseListingLine("total 12", false, entry, nullptr), 0xE0000010u);
}

TEST(RemoteOs, TimeZonesLoadByNameAndFallBackToLocal)
{
    VUnknownPointer<OperatingSystem> os(new OperatingSystem());
    EXPECT_TRUE(os->SetTimeZone("UTC", nullptr));
    // Times are in 100-nanosecond steps. UTC must return the value unchanged, and Tokyo adds 9 *
    // 3600 * 10000000 = 324000000000; Tokyo keeps no summer time, so the time of year does not
    // matter.
    uint64_t noon = 132000000000000000ull, out = 0;
    ASSERT_TRUE(os->ToServerTime(noon, &out));
    EXPECT_EQ(out, noon);
    ASSERT_TRUE(os->SetTimeZone("Asia/Tokyo", nullptr));
    ASSERT_TRUE(os->ToServerTime(noon, &out));
    EXPECT_EQ(out, noon + 9ull * 3600 * 10000000);
    // The zone rules answer up to 2038; a later time is refused, not wrapped.
    uint64_t in2100 = 157469184000000000ull;
    // The variable still holds the Tokyo result, so it is cleared to show that the refused call
    // leaves no time in it.
    out = 0;
    EXPECT_FALSE(os->ToServerTime(in2100, &out));
    EXPECT_EQ(out, 0u);
    // An unknown name is reported as a failure, but the object stays usable with the offset of the
    // local zone.
    EXPECT_FALSE(os->SetTimeZone("No/Such_Zone", nullptr));
    EXPECT_TRUE(os->HasLocalTimeZoneOffset());
}

TEST(OperatingSystemTypes, NamesAndLineEnds)
{
    EXPECT_STREQ(GetOperatingSystemTypeName(0), "Automatic detect");
    EXPECT_STREQ(GetOperatingSystemTypeName(3), "Windows NT");
    EXPECT_STREQ(GetOperatingSystemTypeName(14), "NetScreen/Juniper ScreenOS");
    // An unknown type gives an empty name, which can be printed as it is. The line end below is
    // null for a type without one, so callers have to test it before use.
    EXPECT_STREQ(GetOperatingSystemTypeName(15), "");
    EXPECT_STREQ(GetOperatingSystemLineEnd(1), "\n");
    EXPECT_STREQ(GetOperatingSystemLineEnd(3), "\r\n");
    EXPECT_STREQ(GetOperatingSystemLineEnd(5), "\r");
    EXPECT_EQ(GetOperatingSystemLineEnd(2), nullptr);
}

}  // namespace
