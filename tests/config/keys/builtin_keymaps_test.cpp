// The built-in key map of each emulation: its saved form against a reviewed
// golden file, the keys the emulations are known by, and the choice by name.
#include "config/keys/builtin_keymaps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/case_names.h"
#include "support/temp_dir.h"
#include "user_config_folder.h"

namespace {

struct BuiltinCase {
    const char* name;   // also the golden file's
    void (*build)(Keymap& map);
    bool fallback;
};
void PrintTo(const BuiltinCase& c, std::ostream* os) { *os << c.name; }

std::string GoldenPath(const char* name)
{
    const char* source = getenv("TW_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/config/keys/testdata/builtin/" + name + ".keymap";
}

class BuiltinKeymaps : public ::testing::TestWithParam<BuiltinCase> {};

// TW_WRITE_GOLDEN=1 writes the files afresh, to be reviewed before they
// are committed.
TEST_P(BuiltinKeymaps, SaveMatchesTheGoldenFileAndLoadsBackEqual)
{
    Keymap map;
    GetParam().build(map);
    EXPECT_EQ(map.HasFallback(), GetParam().fallback);
    twtest::TempDir dir("builtin");
    std::string path = dir.File("saved.keymap");
    ASSERT_TRUE(map.Save(path.c_str()));
    std::string saved = twtest::ReadFileContents(path);
    if (getenv("TW_WRITE_GOLDEN"))
        if (FILE* golden = fopen(GoldenPath(GetParam().name).c_str(), "wb")) {
            fwrite(saved.data(), 1, saved.size(), golden);
            fclose(golden);
        }
    EXPECT_EQ(saved, twtest::ReadFileContents(GoldenPath(GetParam().name)));

    Keymap loaded;
    VReportMessageParams out;
    ASSERT_TRUE(loaded.Load(path.c_str(), out));
    EXPECT_EQ(out.GetCode(), 0u) << out.GetText();
    // "NONE" entries are saved as empty lines; the fallback comes from loading.
    Keymap own(map);
    std::unique_ptr<KeymapEnumerator> entries = map.CreateEnumerator();
    uint32_t key;
    int32_t function;
    VString argument, argument2;
    while (entries->Next(key, function, argument, argument2))
        if (function == kKeyFunctionNone)
            own.SetFunction(key, kKeyFunctionNone);
    loaded.SetFallback(nullptr);
    EXPECT_TRUE(loaded.IsEqual(&own));
}

void Default(Keymap& map) { BuildDefaultKeymap(map); }
void Tn3270(Keymap& map) { BuildTN3270Keymap(map); }
void Vt100(Keymap& map) { BuildVT100Keymap(map, true, true); }
void Vt220(Keymap& map) { BuildVT220Keymap(map, true); }
void Xterm(Keymap& map) { BuildXtermKeymap(map, true); }
void Linux(Keymap& map) { BuildLinuxKeymap(map, true); }
void ScoAnsi(Keymap& map) { BuildScoAnsiKeymap(map, true); }
void Wyse50(Keymap& map) { BuildWyse50Keymap(map, true); }
void Wyse60(Keymap& map) { BuildWyse60Keymap(map, true); }
void Keepstone(Keymap& map) { BuildKeepstoneKeymap(map); }

const BuiltinCase kBuiltins[] = {
    {"Default", Default, false}, {"TN3270", Tn3270, false},  {"VT100", Vt100, true},
    {"VT220", Vt220, true},      {"Xterm", Xterm, true},     {"Linux", Linux, true},
    {"SCOANSI", ScoAnsi, true},  {"Wyse50", Wyse50, true},   {"Wyse60", Wyse60, true},
    {"Keepstone", Keepstone, true},
};

INSTANTIATE_TEST_SUITE_P(Emulations, BuiltinKeymaps, ::testing::ValuesIn(kBuiltins), twtest::NameOfCase());

const uint32_t kF1 = 0x70;

uint32_t F(int n) { return kF1 + uint32_t(n - 1); }

TEST(BuiltinKeys, XtermFunctionKeysAndTheirFallback)
{
    Keymap map;
    BuildXtermKeymap(map, true);
    EXPECT_EQ(map.GetFunction(kKeyShift | F(5)), kKeyFunctionSend);
    EXPECT_STREQ(map.GetArgument(kKeyShift | F(5)).GetString(), "\\e[15;2~");
    EXPECT_STREQ(map.GetArgument(kKeyCtrl | kKeyAlt | kKeyShift | F(1)).GetString(), "\\e[1;8P");
    // Ctrl+F4 has no own entry: the default map closes the tab.
    EXPECT_EQ(map.FindEntry(kKeyCtrl | F(4)), nullptr);
    EXPECT_EQ(map.GetFunction(kKeyCtrl | F(4)), MenuCommandFromName("MENU_TAB_CLOSE"));
    EXPECT_EQ(map.FindEntry(kKeyAlt | F(4)), nullptr);
    EXPECT_EQ(map.GetFunction(F(3)), MenuCommandFromName("VT_PF3"));
    EXPECT_STREQ(map.GetArgument(kKeyAlt | F(1)).GetString(), "");
    EXPECT_EQ(map.GetFunction(kKeyAlt | F(1)), kKeyFunctionSend);
    // Arrow keys with modifiers, with and without the extended flag.
    EXPECT_STREQ(map.GetArgument(kKeyCtrl | 0x26).GetString(), "\\e[1;5A");
    EXPECT_STREQ(map.GetArgument(kKeyCtrl | kKeyExtended | 0x26).GetString(), "\\e[1;5A");
    EXPECT_STREQ(map.GetArgument(kKeyExtended | 0x2E).GetString(), "\\e[3~");
}

TEST(BuiltinKeys, Vt220FunctionKeysHideTheDefaults)
{
    Keymap map;
    BuildVT220Keymap(map, true);
    ASSERT_NE(map.FindEntry(F(3)), nullptr);
    EXPECT_EQ(map.GetFunction(F(3)), kKeyFunctionNone);
    EXPECT_EQ(map.GetFunction(F(4)), kKeyFunctionNone);
    EXPECT_EQ(map.GetFallback()->GetFunction(F(3)), MenuCommandFromName("VT_PF3"));
    // The VT100 keypad function on the arrow keys without the extended flag.
    EXPECT_EQ(map.GetFunction(0x26), MenuCommandFromName("VT_KEYPAD_8"));
    EXPECT_EQ(map.GetFunction(kKeyExtended | 0x26), MenuCommandFromName("VT_CURSOR_UP"));
    Keymap vt320;
    BuildVT320Keymap(vt320, true);
    EXPECT_TRUE(vt320.IsEqual(&map));
}

TEST(BuiltinKeys, OtherEmulations)
{
    Keymap tn3270;
    BuildTN3270Keymap(tn3270);
    EXPECT_EQ(tn3270.GetFunction(kKeyCtrl | F(4)), kKeyFunctionNone);
    Keymap wyse;
    BuildWyse50Keymap(wyse, true);
    EXPECT_STREQ(wyse.GetArgument(F(1)).GetString(), "\\001\\100\\015");
    EXPECT_STREQ(wyse.GetArgument(kKeyCtrl | kKeyShift | F(12)).GetString(), "\\233");
    EXPECT_STREQ(wyse.GetArgument(kKeyShift | kKeyExtended | 0x26).GetString(), "\\330");
    Keymap keepstone;
    BuildKeepstoneKeymap(keepstone);
    EXPECT_STREQ(keepstone.GetArgument(kKeyAlt | kKeyExtended | 0x2F).GetString(), "\\377\\104\\057");
    EXPECT_STREQ(keepstone.GetArgument(kKeyAlt | 'Z').GetString(), "\\377\\004\\132");
    Keymap sco;
    BuildScoAnsiKeymap(sco, true);
    EXPECT_STREQ(sco.GetArgument(kKeyCtrl | kKeyShift | F(7)).GetString(), "\\033[\\");
    EXPECT_STREQ(sco.GetArgument(kKeyShift | F(3)).GetString(), "\\033[a");
}

class CreateBuiltin : public ::testing::Test {
protected:
    twtest::UserConfigFolder dir_{"custom"};
};

TEST_F(CreateBuiltin, NamesPickTheirBuilders)
{
    VReportMessageParams out;
    Keymap xterm;
    BuildXtermKeymap(xterm, true);
    EXPECT_TRUE(CreateBuiltInKeymap("Xterm", "", out)->IsEqual(&xterm));
    EXPECT_EQ(out.GetCode(), 0u);
    Keymap defaults;
    BuildDefaultKeymap(defaults);
    for (const char* name : {"ANSI", "Keepstone", "xterm"}) {
        std::unique_ptr<Keymap> map = CreateBuiltInKeymap(name, "", out);
        EXPECT_TRUE(map->IsEqual(&defaults)) << name;
        EXPECT_FALSE(map->HasFallback()) << name;
    }
}

TEST_F(CreateBuiltin, CustomLoadsTheFileOrFallsBackToTheDefaults)
{
    VReportMessageParams out;
    std::string path = dir_.Write("c.key", "; mine\nN VK_F9 VT_PF1\nN VK_BAD VT_PF1\n");
    std::unique_ptr<Keymap> map = CreateBuiltInKeymap("Custom", path.c_str(), out);
    EXPECT_EQ(out.GetCode(), kWarningKeymapComments);
    EXPECT_EQ(map->GetFunction(F(9)), MenuCommandFromName("VT_PF1"));
    EXPECT_TRUE(map->HasFallback());

    map = CreateBuiltInKeymap("Custom", dir_.File("none.key").c_str(), out);
    EXPECT_EQ(out.GetCode(), kErrorKeymapLoad);
    Keymap defaults;
    BuildDefaultKeymap(defaults);
    EXPECT_TRUE(map->IsEqual(&defaults));

    // Comments replace even the load's error.
    path = dir_.Write("bad.key", ";x\nN VK_BAD A\nN VK_BAD B\nN VK_BAD C\n");
    map = CreateBuiltInKeymap("Custom", path.c_str(), out);
    EXPECT_EQ(out.GetCode(), kWarningKeymapComments);
    EXPECT_FALSE(map->HasFallback());
}

}  // namespace
