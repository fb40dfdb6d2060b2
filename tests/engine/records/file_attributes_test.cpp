// Directory entries: kind tests, identity, sorting, the restart-record form
// and the conversion with the file systems' record.
#include <gtest/gtest.h>

#include <vector>

#include "engine/records/file_attributes.h"
#include "engine/records/serial_buffer.h"
#include "../foundation/locale_scope.h"

namespace {

// Without a parent the path is left unset, not set to an empty text. A length of -1 takes the
// whole text up to its end.
VUnknownPointer<FileAttributes> Entry(uint32_t bits, const char* name, const char* parent = nullptr)
{
    VUnknownPointer<FileAttributes> e(new FileAttributes());
    e->SetAttributeBits(bits);
    e->SetName(name);
    if (parent)
        e->SetParentPath(parent, -1);
    return e;
}

TEST(FileAttributes, KindTestsFollowTheAttributeBits)
{
    // The bits combine: 0xC0 is a link (0x40) to a file (0x80), 0x50 a link to a folder (0x10).
    // The type name looks for the folder and file bits first and falls back to "Link", which is
    // why the drive root and the top container read "Link" too. Both are containers, but
    // IsDirectory wants the 0x10 bit.
    struct Case {
        const char* name;
        uint32_t bits;
        bool file, directoryEntry, container, directory;
        const char* typeName;
    } cases[] = {
        {"regular", 0x80, true, false, false, false, "File"},
        {"folder", 0x10, false, true, true, true, "Directory"},
        {"untyped_link", 0x40, false, false, false, false, "Link"},
        {"link_to_file", 0xC0, true, false, false, false, "File"},
        {"link_to_folder", 0x50, false, true, true, true, "Directory"},
        {"drive_root", 0x80000, false, true, true, false, "Link"},
        {"top_container", 0x10000, false, false, true, false, "Link"},
    };
    for (const Case& c : cases) {
        auto e = Entry(c.bits, "x");
        EXPECT_EQ(e->IsFile(), c.file) << c.name;
        EXPECT_EQ(e->IsDirectoryEntry(), c.directoryEntry) << c.name;
        EXPECT_EQ(e->IsContainer(), c.container) << c.name;
        EXPECT_EQ(e->IsDirectory(), c.directory) << c.name;
        EXPECT_STREQ(e->GetTypeName().GetString(), c.typeName) << c.name;
    }
    EXPECT_TRUE(Entry(0xC0, "x")->IsLinkToFile());
    EXPECT_TRUE(Entry(0x50, "x")->IsLinkToDirectory());
    // The name decides here: ".." has the folder bit, yet it is a dot entry and does not count as
    // a subfolder.
    EXPECT_TRUE(Entry(0x10, "..")->IsDotEntry());
    EXPECT_FALSE(Entry(0x10, "..")->IsSubfolder());
    // The bits say just "file", so the leading dot is what hides it.
    EXPECT_TRUE(Entry(0x80, ".profile")->IsHidden());
}

TEST(FileAttributes, SameEntryHonoursCaseRootsAndVersions)
{
    auto a = Entry(0x80, "Readme", "/u");
    auto b = Entry(0x80, "README", "/u");
    // The second argument asks for matching case, the third leaves the parent path out of the
    // comparison. Readme and README are thus the same entry when case is off, and /u and /other do
    // not matter when the third is true.
    EXPECT_FALSE(a->IsSameEntry(b, true, false));
    EXPECT_TRUE(a->IsSameEntry(b, false, false));
    auto c = Entry(0x80, "Readme", "/other");
    EXPECT_FALSE(a->IsSameEntry(c, true, false));
    EXPECT_TRUE(a->IsSameEntry(c, true, true));
    auto r1 = Entry(0x80000, "C:");
    auto r2 = Entry(0x80000, "C:");
    r1->SetVersion(1);
    r2->SetVersion(2);
    // For drive roots the version is not compared: 1 and 2 are still the same C:. For the files
    // below, a version on one side is enough to tell them apart.
    EXPECT_TRUE(r1->IsSameEntry(r2, true, false));
    auto v1 = Entry(0x80, "f");
    auto v2 = Entry(0x80, "f");
    v2->SetVersion(3);
    EXPECT_FALSE(v1->IsSameEntry(v2, true, false));
    EXPECT_FALSE(a->IsSameEntry(nullptr, true, false));
}

TEST(FileAttributes, SortsByNameThenVersionAndBySizeAndTime)
{
    auto v1 = Entry(0x80, "DATA.TXT");
    auto v2 = Entry(0x80, "data.txt");
    v1->SetVersion(1);
    v2->SetVersion(2);
    EXPECT_LT(v1->CompareByName(v2), 0);
    EXPECT_GT(v2->CompareByName(v1), 0);
    // Sizes need a full 64-bit comparison: 2^40 - 5 cut to 32 bits is -5, which would turn the
    // order round.
    v1->SetSize(1ull << 40);
    v2->SetSize(5);
    EXPECT_EQ(v1->CompareBySize(v2), 1);
    EXPECT_EQ(v2->CompareBySize(v1), -1);
    v1->SetModificationTime(1);
    // v2 has no time set and counts as the earlier one.
    EXPECT_EQ(v1->CompareByTime(v2), 1);
    // Against a null entry the comparison answers 0, a tie, and does not fail.
    EXPECT_EQ(v1->CompareByTime(nullptr), 0);
    // The names are picked to disagree: by name a.zip comes first, by extension txt comes before
    // zip.
    auto a = Entry(0x80, "b.txt");
    auto z = Entry(0x80, "a.zip");
    EXPECT_LT(a->CompareByType(z), 0);   // same type name: by extension
}

TEST(FileAttributes, EmptyTextsStayUnset)
{
    FileAttributes e;
    // The length wins over the text: 0 characters of "abc" leave the name empty, and GetName gives
    // "" for it, not null.
    e.SetName("abc", 0);
    EXPECT_STREQ(e.GetName(), "");
    e.SetName("abcdef", 3);
    EXPECT_STREQ(e.GetName(), "abc");
    // The source is the entry's present name, so SetName must have copied what it needs before it
    // lets go of the old text.
    e.SetName(e.GetName(), 2);   // from its own text
    EXPECT_STREQ(e.GetName(), "ab");
    EXPECT_STREQ(e.GetExtension().GetString(), "");
}

// Entries that name the same owner and group share one copy of each: each
// entry still reads its own, whatever another entry is given after.
TEST(FileAttributes, SharedOwnersAndGroupsStayEachEntrysOwn)
{
    // a and b start with equal texts and c with different ones, so a change that reached a shared
    // copy would show in the other entry.
    FileAttributes a, b, c;
    a.SetOwner("ann");
    a.SetGroup("staff");
    b.SetOwner("ann");
    b.SetGroup("staff");
    c.SetOwner("bob");
    c.SetGroup("wheel");
    a.SetOwner("carl");
    // The source is b's group text, which a shares. Cutting it to "st" must give b a text of its
    // own and leave a with "staff".
    b.SetGroup(b.GetGroup(), 2);   // from its own text
    EXPECT_STREQ(a.GetOwner(), "carl");
    EXPECT_STREQ(a.GetGroup(), "staff");
    EXPECT_STREQ(b.GetOwner(), "ann");
    EXPECT_STREQ(b.GetGroup(), "st");
    EXPECT_STREQ(c.GetOwner(), "bob");
    EXPECT_STREQ(c.GetGroup(), "wheel");
    {
        // The copy has to hold the owner in its own right: Reset on the source must not take "bob"
        // away from it. It ends with this block, before the last step.
        FileAttributes copy(c);
        c.Reset();
        EXPECT_STREQ(copy.GetOwner(), "bob");
        EXPECT_STREQ(c.GetOwner(), "");
    }
    a.SetOwner("ann", 0);
    EXPECT_STREQ(a.GetOwner(), "");
}

TEST(FileAttributes, RestartFormKeepsItsSixFields)
{
    // The name below has a character outside ASCII, so the test sets a UTF-8 locale and does not
    // depend on the one it was started in.
    LocaleScope utf8("C.UTF-8");
    FileAttributes e;
    // Mode, access time and owner are not part of the saved form. They are set here so that their
    // empty values after reading show they were left out.
    e.SetMode(0100644);
    e.SetAttributeBits(0x80);
    // Each byte differs, so swapped halves or a wrong byte order would not go unseen. The size
    // below likewise needs more than 32 bits.
    e.SetModificationTime(0x0123456789ABCDEFull);
    e.SetAccessTime(99);
    e.SetSize(5000000000ull);
    e.SetParentPath("/home/u", -1);
    e.SetName("file é.txt");
    e.SetOwner("peer");
    e.SetVersion(4);
    SerialBuffer b;
    e.Serialize(b);
    FileAttributes* read = nullptr;
    ASSERT_EQ(FileAttributes::Deserialize(b, &read), 0u);
    VUnknownPointer<FileAttributes> back(read);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetAttributeBits(), 0x80u);
    EXPECT_EQ(*back->GetModificationTime(), 0x0123456789ABCDEFull);
    EXPECT_EQ(back->GetSize(), 5000000000ull);
    EXPECT_STREQ(back->GetParentPath(), "/home/u");
    EXPECT_STREQ(back->GetName(), "file é.txt");
    EXPECT_EQ(back->GetVersion(), 4);
    EXPECT_EQ(back->GetMode(), 0u);
    EXPECT_EQ(back->GetAccessTime(), 0u);
    EXPECT_STREQ(back->GetOwner(), "");

    SerialBuffer empty;
    // A lone zero stands for "no entry": reading it succeeds and gives null.
    empty.PushInt32(0);
    EXPECT_EQ(FileAttributes::Deserialize(empty, &read), 0u);
    // read still held the address of the earlier entry, so null here shows that the call itself
    // cleared it.
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(FileAttributes::Deserialize(empty, nullptr), 0xE10C0005u);
}

TEST(FileAttributes, ConvertsToAndFromTheFileSystemRecord)
{
    FileAttributes e;
    e.SetMode(0755);
    e.SetAttributeBits(0x80000);
    e.SetSize(12);
    e.SetName("C:");
    e.SetParentPath("", -1);
    FileSystemObjectAttributes record;
    e.ToFileSystemObjectAttributes(record);
    EXPECT_EQ(record.permissions, 0755u);
    // The record holds the name as wide text, so it is converted on the way out and again on the
    // way back; Equals then checks the whole round.
    EXPECT_STREQ(record.GetName(), L"C:");
    FileAttributes back;
    back.FromFileSystemObjectAttributes(record);
    EXPECT_TRUE(back.Equals(&e));
    VFindData data;
    ASSERT_TRUE(e.GetFindData(data));
    // The 0755 set above does not come through, as those are permission bits.
    EXPECT_EQ(data.GetMode(), 0u);   // type bits only, and a root has none
}

TEST(ListEntries, ParentFirstThenKindsThenColumnAndDescendingReversesAll)
{
    auto folder = Entry(0x10, "zeta");
    auto link = Entry(0x40, "link");
    auto big = Entry(0x80, "b");
    auto small = Entry(0x80, "a");
    big->SetSize(100);
    small->SetSize(1);
    auto parent = Entry(0x10, "..");
    // The second member is true for the ".." row alone. Expected order: parent, folders, links,
    // files, and the column decides just between rows of the same kind.
    ListEntry p{parent, true}, f{folder, false}, l{link, false}, b{big, false}, s{small, false};
    EXPECT_EQ(CompareListEntries(p, f, 0), -1);
    EXPECT_EQ(CompareListEntries(f, l, 0), -1);
    EXPECT_EQ(CompareListEntries(l, b, 0), -1);
    EXPECT_EQ(CompareListEntries(s, b, 1), -1);   // by size
    EXPECT_EQ(CompareListEntries(b, s, 0), 1);    // by name
    // The top bit asks for descending order and the low bits keep the column, so 0x80000001 is
    // column 1, size, reversed. The reversal covers the whole order: even the parent row then goes
    // after the folder.
    int32_t descendingSize = int32_t(0x80000001u);
    EXPECT_EQ(CompareListEntries(p, f, descendingSize), 1);
    EXPECT_EQ(CompareListEntries(s, b, descendingSize), 1);
    // A row without an entry ties with the other row instead of being read.
    ListEntry missing{nullptr, false};
    EXPECT_EQ(CompareListEntries(missing, b, 0), 0);
}

// A list's cached type names and extensions order rows as the entries do.
TEST(ListEntries, CachedTypeNamesOrderAsTheEntriesDo)
{
    // Covers extensions that differ in case, a name without a dot, one with two dots and one that
    // ends in a dot.
    const char* names[] = {"b.txt", "a.zip", "c.TXT", "d", "e.tar.gz", "f."};
    std::vector<VUnknownPointer<FileAttributes>> entries;
    std::vector<VString> types, extensions;
    for (const char* name : names) {
        entries.push_back(Entry(0x80, name));
        types.push_back(entries.back()->GetTypeName());
        extensions.push_back(entries.back()->GetExtension());
    }
    // Column 2, the type, in both directions. The loops take each pair in both orders and each row
    // against itself, 36 pairs per direction.
    for (int32_t column : {2, int32_t(0x80000002u)}) {
        for (size_t i = 0; i < entries.size(); i++) {
            for (size_t j = 0; j < entries.size(); j++) {
                ListEntry plainA{entries[i], false}, plainB{entries[j], false};
                // The texts are taken from the vectors after these are full: a push_back could
                // move the strings and leave an earlier GetString pointer hanging.
                ListEntry cachedA{entries[i], false, types[i].GetString(), extensions[i].GetString()};
                ListEntry cachedB{entries[j], false, types[j].GetString(), extensions[j].GetString()};
                EXPECT_EQ(CompareListEntries(cachedA, cachedB, column), CompareListEntries(plainA, plainB, column))
                    << names[i] << " " << names[j] << " column " << column;
            }
        }
    }
    // The cached texts decide: txt before zip, although a.zip comes first by name.
    ListEntry zip{entries[1], false, "File", "zip"}, txt{entries[0], false, "File", "txt"};
    EXPECT_EQ(CompareListEntries(txt, zip, 2), -1);
}

}  // namespace
