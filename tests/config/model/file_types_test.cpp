/*
 * Checks the file type model from its stored form up to the managed set. Definitions are parsed
 * from lists of strings, formatted back, added to a manager that looks them up by file name, and
 * finally loaded from and saved to a profile key. The rule behind much of it is that a type name,
 * an extension or a file name belongs to one definition at a time, compared without case.
 * Positions in the manager are plain indexes, so removing a definition shifts the ones after it.
 * Lists are mostly compared as comma-joined text.
 */
#include "config/model/file_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/profile_key.h"
#include "config/profile_key_iterator.h"
#include "support/case_names.h"
#include "support/temp_dir.h"
#include "config_folder.h"

using twtest::ConfigFolder;
using twtest::Strings;

namespace {

// A comma is added only once the text is non-empty, so leading empty items leave no trace: {"",
// "0", "", "bak"} gives "0,,bak".
std::string Joined(const VArray<VString>& items)
{
    std::string text;
    for (const VString& item : items)
        text += std::string(text.empty() ? "" : ",") + item.GetString();
    return text;
}

// File names are held as wide strings and go through VString, so expected values can be written as
// narrow text.
std::string Joined(const VArray<VUnicodeString>& items)
{
    std::string text;
    for (const VUnicodeString& item : items)
        text += std::string(text.empty() ? "" : ",") + VString(item).GetString();
    return text;
}

// The strings are the stored fields in order: open command, icon number, icon file, extensions
// split by "|", open action, transfer type, a mark telling whether file names follow, and the file
// names split by "|". The other members are what parsing them should give.
struct StoredFormCase {
    const char* name;
    std::vector<const char*> strings;
    const char* command;
    int iconNumber;
    const char* extensions;
    int openAction;
    int transferType;
    const char* fileNames;
};

void PrintTo(const StoredFormCase& c, std::ostream* os) { *os << c.name; }

class StoredForm : public ::testing::TestWithParam<StoredFormCase> {};

TEST_P(StoredForm, ReadsTheFieldsItHolds)
{
    const StoredFormCase& c = GetParam();
    VFileTypeDefinition definition;
    ParseFileTypeValue("Text", Strings(c.strings), definition);
    EXPECT_STREQ(definition.GetName().GetString(), "Text");
    EXPECT_STREQ(definition.m_openCommand.GetString(), c.command);
    EXPECT_EQ(definition.m_iconNumber, c.iconNumber);
    EXPECT_EQ(Joined(definition.m_extensions), c.extensions);
    EXPECT_EQ(definition.m_openAction, c.openAction);
    EXPECT_EQ(definition.m_transferType, c.transferType);
    EXPECT_EQ(Joined(definition.m_fileNames), c.fileNames);
    // The loaded icon index is no stored field; -1 is its value in a fresh definition.
    EXPECT_EQ(definition.m_loadedIconIndex, -1);
}

// Five strings are too few, so only the name is taken and the rest keeps its defaults. Six are
// enough without file names, and names are read only when the seventh is "1". A number must be
// valid as a whole: "x3" leaves the icon number 0 and "9z" leaves the transfer type 0 instead of
// 9. Empty parts of a list are skipped, so "||md||" gives just "md".
INSTANTIATE_TEST_SUITE_P(
    Strings, StoredForm,
    ::testing::Values(
        StoredFormCase{"FiveGiveTheNameAlone", {"vi", "3", "icons", "txt", "2"}, "", 0, "", 1, 0, ""},
        StoredFormCase{"SixWithoutFileNames", {"vi", "3", "icons", "txt|TEXT", "2", "1"}, "vi", 3, "txt,TEXT", 2, 1, ""},
        StoredFormCase{"SevenMarkWithoutNames", {"vi", "3", "", "txt", "4", "2", "1"}, "vi", 3, "txt", 4, 2, ""},
        StoredFormCase{"EightWithNames", {"", "0", "", "", "1", "1", "1", "README|Makefile"}, "", 0, "", 1, 1,
                       "README,Makefile"},
        StoredFormCase{"EightMarkZeroLeavesNames", {"", "0", "", "c", "1", "1", "0", "README"}, "", 0, "c", 1, 1,
                       ""},
        StoredFormCase{"BadNumbersKeepDefaults", {"ed", "x3", "", "||md||", "", "9z", "y", "a"}, "ed", 0, "md", 1,
                       0, ""}),
    twtest::NameOfCase());

// Text that is no UTF-8 in a stored value: a file name of it is left out, an
// extension of it matches neither names without an extension nor others.
TEST(FileTypeManager, BytesThatAreNoUtf8)
{
    std::string input = twtest::FuzzRegressionInput("file_types", "invalid-utf8-file-name");
    // Ties the strings written out below to the saved fuzz input, so a changed input is noticed
    // here.
    ASSERT_NE(input.find("README|M`kefi\xec"), std::string::npos);
    VFileTypeDefinition definition;
    // The last literal is split because a hex escape takes every hex digit that follows; joined
    // up, the "e" would become part of the \xec escape.
    ParseFileTypeValue("Text", Strings({"", "0", "", "txt|\xec|\xed", "1", "1", "1", "README|M`kefi\xec" "e"}),
                       definition);
    EXPECT_EQ(Joined(definition.m_fileNames), "README");
    VStringArray written = FormatFileTypeValue(definition);
    VFileTypeDefinition again;
    ParseFileTypeValue("Text", written, again);
    // Once formatted, a definition must survive another parse and format unchanged.
    EXPECT_EQ(Joined(FormatFileTypeValue(again)), Joined(written));

    VFileTypeManager manager;
    VReportMessageParams report;
    ASSERT_EQ(manager.Add(definition, report), 0);
    // The odd bytes are kept as they are. Were they turned into empty text, the definition would
    // match "LICENSE", as an empty extension matches names without one.
    EXPECT_EQ(Joined(manager.GetDefinition(0)->m_extensions), "txt,\xec,\xed");
    EXPECT_EQ(manager.FindForFileName("LICENSE"), nullptr);
    EXPECT_NE(manager.FindForFileName("a.\xec"), nullptr);
}

TEST(FileTypeDefinition, BlankCopyAndDefaults)
{
    VFileTypeDefinition blank;
    EXPECT_EQ(blank.m_loadedIconIndex, -1);
    EXPECT_EQ(blank.m_iconNumber, 0);
    EXPECT_EQ(blank.m_transferType, 0);
    EXPECT_EQ(blank.m_openAction, 1);
    EXPECT_FALSE(blank.m_stored);

    VFileTypeDefinition source;
    ParseFileTypeValue("Text", Strings({"vi", "3", "icons", "txt", "2", "1", "1", "README"}), source);
    // Both runtime fields get values other than their defaults, so the copy shows which of them it
    // takes over.
    source.m_stored = true;
    source.m_loadedIconIndex = 7;
    VFileTypeDefinition copy(source);
    EXPECT_FALSE(copy.m_stored) << "the stored flag is not copied";
    EXPECT_EQ(copy.m_loadedIconIndex, 7);
    EXPECT_EQ(Joined(FormatFileTypeValue(copy)), Joined(FormatFileTypeValue(source)));

    // Set again because the copy cleared it; LoadDefaults empties the name and the lists but must
    // leave this flag alone.
    copy.m_stored = true;
    EXPECT_EQ(LoadDefaults("txt", copy), 0);
    EXPECT_TRUE(copy.m_stored);
    EXPECT_TRUE(copy.m_extensions.IsEmpty());
    EXPECT_TRUE(copy.m_fileNames.IsEmpty());
    EXPECT_STREQ(copy.GetName().GetString(), "");
    EXPECT_EQ(copy.m_openAction, 1);

    // There is no default definition for this extension, hence false, yet the icon index, 7 after
    // the copy, is back at -1.
    EXPECT_FALSE(GetDefaultFileTypeDefinition("txt", copy));
    EXPECT_EQ(copy.m_loadedIconIndex, -1);
}

// Fills a definition directly and not through the parser, so tests can also try names that the
// stored form could not hold.
VFileTypeDefinition Definition(const char* name, std::vector<const char*> extensions, int transferType = 0,
                               std::vector<const wchar_t*> fileNames = {})
{
    VFileTypeDefinition definition;
    definition.SetName(name);
    for (const char* extension : extensions)
        definition.m_extensions.Add(extension);
    for (const wchar_t* fileName : fileNames)
        definition.m_fileNames.Add(fileName);
    definition.m_transferType = transferType;
    return definition;
}

TEST(FileTypeManager, FindsByNameBeforeExtensionWithoutCase)
{
    VFileTypeManager manager;
    VReportMessageParams report;
    // Add returns the position of the definition, which the later index checks rely on.
    ASSERT_EQ(manager.Add(Definition("Text", {"txt"}, 1), report), 0);
    ASSERT_EQ(manager.Add(Definition("Build", {"mk"}, 1, {L"Makefile", L"README.txt"}), report), 1);
    ASSERT_EQ(manager.Add(Definition("None", {""}), report), 2);

    struct Lookup {
        const char* name;
        const char* type;
    };
    // "README.txt" goes to Build by its full name although Text owns txt. "Makefile." matches as
    // if the dot were absent, and "." counts as having no extension, which is what the empty
    // extension of None stands for. "archive.tar.gz" has an extension nobody owns, so it finds
    // nothing and does not fall back to None.
    for (const Lookup& lookup : {Lookup{"notes.txt", "Text"}, Lookup{"NOTES.TXT", "Text"},
                                 Lookup{"README.txt", "Build"}, Lookup{"readme.TXT", "Build"},
                                 Lookup{"makefile", "Build"}, Lookup{"Makefile.", "Build"},
                                 Lookup{"rules.MK", "Build"}, Lookup{"archive.tar.gz", nullptr},
                                 Lookup{"LICENSE", "None"}, Lookup{".", "None"}}) {
        const VFileTypeDefinition* found = manager.FindForFileName(lookup.name);
        // EXPECT_STREQ accepts null pointers and treats null as equal only to null, so a lookup
        // without a match needs no branch of its own.
        EXPECT_STREQ(found ? found->GetName().GetString() : nullptr, lookup.type) << lookup.name;
    }
    EXPECT_EQ(manager.FindForFileName(L"Notes.Txt"), manager.GetDefinition(0));
    EXPECT_EQ(manager.IndexOf("BUILD"), 1);
    // The cast picks the overload that takes a definition pointer.
    EXPECT_EQ(manager.IndexOf(static_cast<const VFileTypeDefinition*>(nullptr)), -1);
    EXPECT_EQ(manager.IndexOf("Other"), -1);
    EXPECT_EQ(manager.GetDefinition(3), nullptr);
    EXPECT_EQ(manager.GetDefinition(-1), nullptr);
}

// Transfer types before and after a merge; as the case names tell, 0 is global, 1 ASCII, 2 binary
// and 3 ask. ASCII replaces global and ask but not binary, binary replaces ASCII, and an added
// global or ask leaves a definite type in place.
struct MergeCase {
    const char* name;
    int existing;
    int added;
    int result;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class MergeTransferType : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTransferType, FollowsTheAddedType)
{
    VFileTypeManager manager;
    VReportMessageParams report;
    manager.Add(Definition("Text", {"txt"}, GetParam().existing), report);
    // The name is trimmed and compared without case, so "  TEXT " merges into the entry at 0 and
    // that index is returned. The first spelling of the name stays.
    EXPECT_EQ(manager.Add(Definition("  TEXT ", {"TXT", "log"}, GetParam().added), report), 0);
    ASSERT_EQ(manager.GetCount(), 1);
    const VFileTypeDefinition& merged = *manager.GetDefinition(0);
    EXPECT_EQ(merged.m_transferType, GetParam().result);
    EXPECT_STREQ(merged.GetName().GetString(), "Text");
    EXPECT_EQ(Joined(merged.m_extensions), "txt,log") << "an extension it has already is not added twice";
}

INSTANTIATE_TEST_SUITE_P(Rules, MergeTransferType,
                         ::testing::Values(MergeCase{"AsciiOverGlobal", 0, 1, 1}, MergeCase{"AsciiOverAsk", 3, 1, 1},
                                           MergeCase{"AsciiNotOverBinary", 2, 1, 2},
                                           MergeCase{"BinaryOverAscii", 1, 2, 2},
                                           MergeCase{"GlobalKeepsAscii", 1, 0, 1},
                                           MergeCase{"AskKeepsBinary", 2, 3, 2}),
                         twtest::NameOfCase());

TEST(FileTypeManager, RefusesWhatWouldClash)
{
    VFileTypeManager manager;
    VReportMessageParams report;
    // Trimming leaves nothing of this name, so it is refused as empty and the set stays unchanged.
    EXPECT_EQ(manager.Add(Definition(" \t", {"txt"}), report), -1);
    EXPECT_EQ(report.GetCode(), kErrorFileTypeNameEmpty);
    EXPECT_EQ(manager.GetCount(), 0);
    // The name is the stored value's name, which cannot hold these.
    for (const char* name : {"My \"best\"", "Two\nLines", "Tab\tinside", "Bell\x07"}) {
        EXPECT_EQ(manager.Add(Definition(name, {"zz"}), report), -1) << name;
        EXPECT_EQ(report.GetCode(), kErrorFileTypeNameUnstorable) << name;
    }
    EXPECT_EQ(manager.GetCount(), 0);

    ASSERT_EQ(manager.Add(Definition("  Text  ", {"txt"}), report), 0);
    EXPECT_STREQ(manager.GetDefinition(0)->GetName().GetString(), "Text");
    EXPECT_TRUE(manager.GetDefinition(0)->m_stored);
    // A clash over an extension does not stop Add: the definition goes in without it.
    // AddExtension, below, refuses instead.
    ASSERT_EQ(manager.Add(Definition("Code", {"TXT", "c"}), report), 1);
    EXPECT_EQ(Joined(manager.GetDefinition(1)->m_extensions), "c") << "txt belongs to Text";

    EXPECT_FALSE(manager.AddExtension(1, "Txt"));
    EXPECT_FALSE(manager.AddExtension(5, "h"));
    EXPECT_TRUE(manager.AddExtension(1, "h"));
    EXPECT_TRUE(manager.AddFileName(1, L"Makefile"));
    // The name belongs to definition 1, whatever its case. Only after RemoveFileName, which needs
    // no index because a name has one owner, can definition 0 take it.
    EXPECT_FALSE(manager.AddFileName(0, L"MAKEFILE"));
    EXPECT_TRUE(manager.RemoveFileName(L"makefile"));
    EXPECT_FALSE(manager.RemoveFileName(L"makefile"));
    EXPECT_TRUE(manager.AddFileName(0, L"makefile"));

    // A rename may not take another definition's name, but the definition's own name does not
    // count as a clash. Unlike Add, SetName keeps surrounding spaces.
    EXPECT_FALSE(manager.SetName(1, "TEXT"));
    EXPECT_TRUE(manager.SetName(1, "Code"));
    EXPECT_TRUE(manager.SetName(1, "CODE")) << "its own name in another case";
    EXPECT_TRUE(manager.SetName(1, " Sources "));
    EXPECT_STREQ(manager.GetDefinition(1)->GetName().GetString(), " Sources ") << "not trimmed";
    EXPECT_FALSE(manager.SetName(2, "x"));

    EXPECT_TRUE(manager.RemoveExtension("C"));
    EXPECT_FALSE(manager.RemoveExtension("c"));
    EXPECT_EQ(Joined(manager.GetDefinition(1)->m_extensions), "h");

    // The braced list runs every setter, left to right, before the first check; the stored form
    // compared below depends on all of them.
    for (bool set : {manager.SetIcon(0, "icons.so", 4), manager.SetTransferType(0, 2),
                     manager.SetOpenCommand(0, "gedit"), manager.SetOpenAction(0, 4), manager.SetIconIndex(0, 9)})
        EXPECT_TRUE(set);
    for (bool set : {manager.SetIcon(2, "", 0), manager.SetTransferType(-1, 2), manager.SetOpenCommand(2, ""),
                     manager.SetRemoteOpenAction(2, 4), manager.SetIconIndex(2, 9)})
        EXPECT_FALSE(set);
    // The icon index 9 does not appear, as it is not part of the stored form.
    EXPECT_EQ(Joined(FormatFileTypeValue(*manager.GetDefinition(0))),
              Joined(Strings({"gedit", "4", "icons.so", "txt", "4", "2", "1", "makefile"})));

    // The designation follows the definition, not the position: removing index 0 moves the
    // designated one from 1 to 0.
    manager.SetDesignated(1);
    EXPECT_TRUE(manager.Remove(0));
    EXPECT_FALSE(manager.Remove(1));
    EXPECT_TRUE(manager.IsDesignated(0)) << "the executable type is still the same definition";
    EXPECT_EQ(manager.FindForFileName("notes.txt"), nullptr);
    EXPECT_EQ(manager.FindForFileName("makefile"), nullptr);
    // The extension became free when its owner was removed, so another definition can take it now.
    EXPECT_TRUE(manager.AddExtension(0, "txt"));
    manager.Reset();
    EXPECT_EQ(manager.GetCount(), 0);
    // Reset drops the designation along with the definitions.
    EXPECT_FALSE(manager.IsDesignated(0));
    EXPECT_EQ(manager.FindForFileName("a.h"), nullptr);
}

TEST(FileTypeManager, AddsForOneFileWithAGeneratedName)
{
    VFileTypeManager manager;
    VReportMessageParams report;
    manager.Add(Definition("Text", {"txt"}, 1, {L"notes"}), report);
    manager.Add(Definition("txt File", {"log"}), report);

    // The transfer type for the new definition, passed by pointer; with a null pointer, as in the
    // later calls, it is 0.
    int program = 2;
    int byExtension = manager.AddForFileName(L"Plan.TXT", true, &program, "gedit %1", report);
    ASSERT_EQ(byExtension, 2);
    const VFileTypeDefinition& added = *manager.GetDefinition(byExtension);
    // The name is made from the extension as typed plus " File". "TXT File" equals the existing
    // "txt File" without case, so a number is added, starting at 2.
    EXPECT_STREQ(added.GetName().GetString(), "TXT File (2)");
    EXPECT_EQ(Joined(added.m_extensions), "TXT");
    EXPECT_STREQ(added.m_openCommand.GetString(), "gedit %1");
    EXPECT_EQ(added.m_transferType, 2);
    EXPECT_EQ(added.m_openAction, 1);
    EXPECT_EQ(Joined(manager.GetDefinition(0)->m_extensions), "") << "the extension moved";
    EXPECT_EQ(manager.FindForFileName("a.txt"), &added);

    // With false the whole name is registered instead of the extension, and it is taken from Text,
    // which held it as "notes".
    int byName = manager.AddForFileName(L"NOTES", false, nullptr, nullptr, report);
    ASSERT_EQ(byName, 3);
    EXPECT_STREQ(manager.GetDefinition(byName)->GetName().GetString(), "NOTES File");
    EXPECT_EQ(manager.GetDefinition(byName)->m_transferType, 0);
    EXPECT_EQ(Joined(manager.GetDefinition(0)->m_fileNames), "");
    EXPECT_EQ(manager.FindForFileName("notes"), manager.GetDefinition(byName));

    EXPECT_EQ(manager.AddForFileName(L"other.txt", true, nullptr, nullptr, report), 4);
    // "txt File" and "TXT File (2)" are both taken, so the count goes on to 3.
    EXPECT_STREQ(manager.GetDefinition(4)->GetName().GetString(), "txt File (3)");
    EXPECT_EQ(manager.AddForFileName(L"notes.md", true, nullptr, nullptr, report), 5);
    EXPECT_STREQ(manager.GetDefinition(5)->GetName().GetString(), "md File");
}

// Lists the value names of a key, sorted so that a comparison does not depend on the order in
// which the iterator gives them.
std::vector<std::string> ValueNames(VProfileKey& key)
{
    std::vector<std::string> names;
    VProfileKeyIterator it(key, true);
    VString name;
    while (it.NextName(name))
        names.push_back(name.GetString());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileTypeManager, LoadsAndSavesTheStoredSet)
{
    ConfigFolder folder;
    {
        VProfileKey& root = folder.Open();
        VFileTypeManager manager;
        // Loading from a store without the key gives an empty set and also creates the key.
        manager.Load(root);
        EXPECT_EQ(manager.GetCount(), 0);
        EXPECT_TRUE(root.SubKeyExists("FileTypes")) << "an empty set is written when none is stored";
    }
    {
        VProfileKey types(folder.Open(), "FileTypes", kProfileKeyCreate);
        types.SetMultiString("Text", Strings({"vi", "0", "", "txt|log", "1", "1", "1", "README"}));
        types.SetMultiString("Image", Strings({"", "2", "img.so", "png", "2", "2", "1", ""}));
        types.SetMultiString("Old", Strings({"", "0", "", "bak", "4", "0", "1", ""}));
        // Uses the six-string form and claims TXT, which Text lists as well, so this value covers
        // both the older form and a clash on loading.
        types.SetMultiString("Tmp", Strings({"", "0", "", "TXT|tmp", "1", "0"}));
        // A blank name is no usable type name, so only four of the five values are loaded.
        types.SetMultiString("   ", Strings({"", "0", "", "blank", "1", "0"}));
    }
    {
        VProfileKey& root = folder.Open();
        VFileTypeManager manager;
        manager.Load(root);
        ASSERT_EQ(manager.GetCount(), 4);
        ASSERT_NE(manager.FindForFileName("a.TMP"), nullptr);
        EXPECT_STREQ(manager.FindForFileName("a.TMP")->GetName().GetString(), "Tmp");
        EXPECT_STREQ(manager.FindForFileName("a.txt")->GetName().GetString(), "Text");
        EXPECT_STREQ(manager.FindForFileName("readme")->GetName().GetString(), "Text");

        // Each index is looked up just before use, since a removal shifts the positions after it.
        manager.Remove(manager.IndexOf("Old"));
        manager.SetName(manager.IndexOf("Image"), "Picture");
        VReportMessageParams report;
        manager.Add(Definition("Scratch", {"swp"}), report);
        // Add marks a definition as stored, so the flag has to be cleared afterwards. Save then
        // leaves Scratch out of the key.
        manager.GetDefinition(manager.IndexOf("Scratch"))->m_stored = false;
        EXPECT_TRUE(manager.Save(root));
    }
    VProfileKey types(folder.Open(), "FileTypes", 0);
    // Save also removes values that no longer have a definition: Old was removed, Image was
    // renamed to Picture, and the blank name was never loaded.
    EXPECT_EQ(ValueNames(types), (std::vector<std::string>{"Picture", "Text", "Tmp"}));
    VStringArray tmp;
    ASSERT_TRUE(types.QueryMultiString("Tmp", tmp));
    EXPECT_EQ(Joined(tmp), Joined(Strings({"", "0", "", "tmp", "1", "0", "1", ""})))
        << "the extension another type owned is dropped and the full form written";
    VStringArray text;
    ASSERT_TRUE(types.QueryMultiString("Text", text));
    // A value already in full form, with nothing changed, comes back exactly as it was written.
    EXPECT_EQ(Joined(text), Joined(Strings({"vi", "0", "", "txt|log", "1", "1", "1", "README"})));
}

}  // namespace
