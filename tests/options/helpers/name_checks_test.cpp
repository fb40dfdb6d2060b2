// The checks of session, folder and entry names: what each refuses, with
// which message over which window, and that nothing is written.
#include "options/helpers/name_checks.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <string>

#include "config_test_support.h"
#include "support/case_names.h"
#include "widgets/widget_test_support.h"

namespace {

// In the rows of accepted names the code is 0, and the text and icon are then not compared.
struct Expected {
    bool valid;
    uint32_t code;   // 0: no box
    const char* text;
    QMessageBox::Icon icon;
};

// Compares the recorded box with the row. When no box came up it stops after the first check,
// since the remaining fields describe a box that does not exist; an expected but absent box has
// failed by then.
void ExpectBox(const twtest::SeenBox& seen, const Expected& expected, QWidget* parent)
{
    EXPECT_EQ(seen.shown, expected.code != 0);
    if (!seen.shown)
        return;
    EXPECT_EQ(seen.code, expected.code);
    EXPECT_EQ(seen.text.trimmed().toStdString(), expected.text);
    EXPECT_EQ(seen.icon, expected.icon);
    EXPECT_EQ(seen.parent, parent);
    // Plain text makes Qt show a typed name letter by letter, so markup characters in it are not
    // rendered as formatting.
    EXPECT_EQ(seen.format, Qt::PlainText);
}

const auto kWarn = QMessageBox::Warning;

struct SessionNameCase {
    const char* name;
    bool isNew;
    // For a new name this is the folder that will hold the entry, with "" for the top level. For a
    // rename it is the entry's own path, such as folder/a, and the siblings are found beside it.
    const char* path;
    const char* current;
    const char* newName;
    Expected expected;
};

void PrintTo(const SessionNameCase& c, std::ostream* os) { *os << c.name; }

// folder/a, folder/b, folder/c, folder/C, folder/d, folder/sub/, folder/D/, top.
class SessionStore {
public:
    // The entries are chosen for the clashes in the table: a and b are siblings, c and C differ
    // only in case, and the session d stands beside a folder D. The folder is opened once all of
    // them are stored.
    SessionStore()
    {
        twtest::App();
        for (const char* path : {"folder/a", "folder/b", "folder/c", "folder/C", "folder/d", "top"})
            twtest::StoreSession(folder.Root(), path, "SFTP", "127.0.0.1");
        SessionDatabase(folder.Root()).AddFolder("folder", "sub");
        SessionDatabase(folder.Root()).AddFolder("folder", "D");
        folder.Open();
    }
    twtest::ConfigFolder folder;
};

class SessionNameCheck : public ::testing::TestWithParam<SessionNameCase> {};

TEST_P(SessionNameCheck, RefusesWithItsMessageAndWritesNothing)
{
    const SessionNameCase& c = GetParam();
    SessionStore store;
    // Taken after the store is filled, so any later difference comes from the check itself.
    auto before = twtest::FilesOf(store.folder.Path());
    QWidget parent;
    bool valid;
    twtest::SeenBox seen;
    {
        // The watch lives only in this inner block, so what it saw is copied out for the
        // comparisons below.
        twtest::MessageBoxWatch watch;
        valid = ValidateSessionName(store.folder.Root(), c.path, c.current, c.newName, c.isNew, &parent);
        seen = watch.seen();
    }
    EXPECT_EQ(valid, c.expected.valid);
    ExpectBox(seen, c.expected, &parent);
    store.folder.Open();
    // Holds for the accepted rows too: even a free name is only checked, and no entry is created
    // or renamed.
    EXPECT_EQ(twtest::FilesOf(store.folder.Path()), before);
}

// "a|b\c" has the bar before the backslash, yet the message names the backslash, which also stands
// first in kIllegalNameCharacters. A rename from a to A passes because no other entry is called A,
// while c to C is refused because C exists as an entry of its own.
const SessionNameCase kSessionNameCases[] = {
    {"empty", true, "folder", "", "", {false, 0x6138008C, "The name must be specified.", kWarn}},
    {"backslash_comes_first", true, "folder", "", "a|b\\c",
     {false, 0x6138008D, "The name contains an illegal character: ' \\ '", kWarn}},
    {"dot", true, "folder", "", ".", {false, 0x6138008D, "The name contains an illegal character: ' . '", kWarn}},
    {"dot_dot", false, "folder/a", "a", "..",
     {false, 0x6138008D, "The name contains an illegal character: ' . '", kWarn}},
    {"new_name_of_a_session", true, "folder", "", "a", {false, 0xE1380006, "'a' is already in use.", kWarn}},
    {"new_name_of_a_folder", true, "folder", "", "sub", {false, 0xE1380006, "'sub' is already in use.", kWarn}},
    {"new_name_at_the_top", true, "", "", "folder", {false, 0xE1380006, "'folder' is already in use.", kWarn}},
    {"new_name_free", true, "folder", "", "f", {true, 0, "", kWarn}},
    {"rename_to_itself", false, "folder/a", "a", "a", {true, 0, "", kWarn}},
    {"rename_case_only", false, "folder/a", "a", "A", {true, 0, "", kWarn}},
    {"rename_to_a_sibling", false, "folder/a", "a", "b", {false, 0xE1380006, "'b' is already in use.", kWarn}},
    {"rename_to_a_free_name", false, "folder/a", "a", "e", {true, 0, "", kWarn}},
    // c and C are two entries: the case-only rename would replace the other.
    {"rename_case_only_onto_another_entry", false, "folder/c", "c", "C",
     {false, 0xE1380006, "'C' is already in use.", kWarn}},
    {"rename_case_only_onto_a_folder", false, "folder/d", "d", "D",
     {false, 0xE1380006, "'D' is already in use.", kWarn}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SessionNameCheck, ::testing::ValuesIn(kSessionNameCases), twtest::NameOfCase());

TEST(SessionNameCheck, EachIllegalCharacterIsNamed)
{
    SessionStore store;
    QWidget parent;
    for (const char* c = kIllegalNameCharacters; *c; ++c) {
        // The character stands between two letters, so it has to be found inside the name and not
        // just at either end.
        std::string name = std::string("x") + *c + "y";
        twtest::MessageBoxWatch watch;
        EXPECT_FALSE(ValidateSessionName(store.folder.Root(), "folder", "", name.c_str(), true, &parent)) << name;
        EXPECT_EQ(watch.seen().code, 0x6138008Du) << name;
        EXPECT_EQ(watch.seen().text.trimmed().toStdString(),
                  std::string("The name contains an illegal character: ' ") + *c + " '");
    }
    // Pins the list itself. The loop above takes its characters from the same constant, so it
    // would still pass if one of them were removed.
    EXPECT_EQ(std::string(kIllegalNameCharacters), "\\/:*?\"<>|");
}

// Unlike the session check, this one looks nothing up: the caller says through exists whether the
// new name is taken.
struct EntityNameCase {
    const char* name;
    const char* current;
    const char* newName;
    bool isNew;
    bool exists;
    Expected expected;
};

void PrintTo(const EntityNameCase& c, std::ostream* os) { *os << c.name; }

class EntityNameCheck : public ::testing::TestWithParam<EntityNameCase> {};

TEST_P(EntityNameCheck, RefusesWithItsMessage)
{
    twtest::App();
    const EntityNameCase& c = GetParam();
    twtest::MessageBoxWatch watch;
    // The word "firewall" is the kind of entry, and it turns up inside each expected message, as
    // in "The firewall name must be specified."
    EXPECT_EQ(ValidateEntityName(c.current, c.newName, c.isNew, "firewall", c.exists), c.expected.valid);
    // ValidateEntityName is given no window, so the box is expected to have no parent.
    ExpectBox(watch.seen(), c.expected, nullptr);
}

// An existing name does not always refuse. Proxy to Proxy passes with exists set, because the
// entry found is the one being renamed. Proxy to PROXY passes only with exists false; with it
// true, another entry already has that spelling.
const EntityNameCase kEntityNameCases[] = {
    {"empty", "", "", true, false, {false, 0xE138000A, "The firewall name must be specified.", kWarn}},
    {"backslash_comes_first", "", "a|b\\c", true, false,
     {false, 0xE138000B, "The firewall name contains an illegal character: ' \\ '.", kWarn}},
    {"dot", "", ".", true, false,
     {false, 0xE138000B, "The firewall name contains an illegal character: ' . '.", kWarn}},
    {"dot_dot", "Proxy", "..", false, false,
     {false, 0xE138000B, "The firewall name contains an illegal character: ' . '.", kWarn}},
    {"new_entry_exists", "", "Proxy", true, true,
     {false, 0xE138000D, "The firewall name 'Proxy' already exists.", kWarn}},
    {"new_entry_free", "", "Proxy", true, false, {true, 0, "", kWarn}},
    {"rename_to_itself", "Proxy", "Proxy", false, true, {true, 0, "", kWarn}},
    {"rename_case_only", "Proxy", "PROXY", false, false, {true, 0, "", kWarn}},
    {"rename_case_only_onto_another_entry", "Proxy", "PROXY", false, true,
     {false, 0xE138000D, "The firewall name 'PROXY' already exists.", kWarn}},
    {"rename_onto_another_entry", "Proxy", "Other", false, true,
     {false, 0xE138000D, "The firewall name 'Other' already exists.", kWarn}},
};

INSTANTIATE_TEST_SUITE_P(Cases, EntityNameCheck, ::testing::ValuesIn(kEntityNameCases), twtest::NameOfCase());

TEST(EntityNameCheck, EachIllegalCharacterIsNamed)
{
    twtest::App();
    for (const char* c = kIllegalNameCharacters; *c; ++c) {
        std::string name = std::string("x") + *c + "y";
        twtest::MessageBoxWatch watch;
        // A new entry with exists false leaves the character as the only ground for a refusal.
        EXPECT_FALSE(ValidateEntityName("", name.c_str(), true, "firewall", false)) << name;
        EXPECT_EQ(watch.seen().code, 0xE138000Bu) << name;
        EXPECT_EQ(watch.seen().text.trimmed().toStdString(),
                  std::string("The firewall name contains an illegal character: ' ") + *c + " '.");
    }
}

}  // namespace
