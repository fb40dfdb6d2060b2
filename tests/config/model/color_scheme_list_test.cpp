// The colour-scheme list over the "Color Schemes" key.
#include "config/model/color_scheme_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config_folder.h"

using twtest::Binary;
using twtest::ConfigFolder;
using twtest::Holds;

namespace {

// Stores the record as its bytes in memory, so what the list reads back must have the same size
// and layout.
std::string Scheme(const char* name, const ColorScheme& scheme) { return Binary(name, &scheme, sizeof scheme); }

// Gives the desktop's text and base colours. Neither occurs in another default scheme, so finding
// them shows that the callback was asked.
bool TestDesktop(uint32_t& text, uint32_t& base)
{
    text = 0x123456;
    base = 0x654321;
    return true;
}

class ColorSchemeList : public ::testing::Test {
protected:
    // The callback is global to the process; left set, it would change the System scheme in later
    // tests.
    void TearDown() override { SetSystemTextColorsCallback(nullptr); }

    // Reopening the folder closes the old store first. An empty string leaves the stored file
    // alone, so the list is read from what is already there.
    ProfileColorSchemeList Loaded(const std::string& file)
    {
        if (!file.empty())
            folder.Put("Color Schemes.ini", file);
        ProfileColorSchemeList list;
        list.Load(&folder.Open());
        return list;
    }

    ConfigFolder folder;
};

TEST_F(ColorSchemeList, EmptyKeyGivesTheNineDefaultsAndTheNextSaveWritesThem)
{
    // Colours have red in the low byte: 0x00FFFF is yellow and 0xFF0000 is blue. Black / Cyan is
    // the one scheme here whose bold colour differs from its normal one.
    const struct {
        const char* name;
        uint32_t foreground, boldForeground, background;
    } expected[] = {
        {"Monochrome", 0x000000, 0x000000, 0xFFFFFF},
        {"Black / Floral White", 0x000000, 0x000000, 0xF0FBFF},
        {"Yellow / Black", 0x00FFFF, 0x00FFFF, 0x000000},
        {"Traditional", 0x00FF00, 0x00FF00, 0x000000},
        {"System", 0x123456, 0x123456, 0x654321},
        {"Black / Cyan", 0x000000, 0xFF0000, 0xFFFF00},
        {"Floral White / Dark Cyan", 0xF0FBFF, 0xF0FBFF, 0x808000},
        {"White / Black", 0xFFFFFF, 0xFFFFFF, 0x000000},
        {"White / Blue", 0xFFFFFF, 0xFFFFFF, 0xFF0000},
    };
    SetSystemTextColorsCallback(TestDesktop);
    // A missing key and an empty one must give the same result; each round has its own folder so
    // that nothing carries over.
    for (bool keyExists : {false, true}) {
        ConfigFolder own;
        if (keyExists)
            own.Put("Color Schemes.ini", "");
        ProfileColorSchemeList list;
        list.Load(&own.Open());
        ASSERT_EQ(list.Count(), 9) << "key exists " << keyExists;
        for (int i = 0; i < 9; i++) {
            ProfileColorScheme scheme = list.At(i);
            SCOPED_TRACE(expected[i].name);
            EXPECT_STREQ(scheme.GetName().GetString(), expected[i].name);
            // Defaults count as changed, which is what makes the unforced Save below write them.
            EXPECT_TRUE(scheme.IsModified());
            const ColorScheme& record = scheme.GetValue();
            EXPECT_EQ(record.advanced, 0);
            EXPECT_EQ(record.overstrikeBold + record.showUnderline + record.blink, 3);
            EXPECT_EQ(record.foreground[0], expected[i].foreground);
            // Entry 3 holds the bold colour, while entry 2 follows the normal foreground.
            EXPECT_EQ(record.foreground[3], expected[i].boldForeground);
            EXPECT_EQ(record.foreground[2], expected[i].foreground);
            EXPECT_EQ(record.background[7], expected[i].background);
        }
    }
    ProfileColorSchemeList list = Loaded("");
    ASSERT_TRUE(list.Save(&folder.Root(), false));
    // Reading closes the store first, which brings the records to disk. Each one starts with its
    // length in hexadecimal: 00000044 is 68 bytes.
    std::string written = folder.Read("Color Schemes.ini");
    for (const auto& e : expected)
        EXPECT_TRUE(Holds(written, "B:\"" + std::string(e.name) + "\"=00000044")) << written;
    // Loaded from the file this time, so the same schemes are no longer marked as changed.
    ProfileColorSchemeList again = Loaded("");
    EXPECT_EQ(again.Count(), 9);
    for (const auto& e : expected) {
        EXPECT_FALSE(again.Find(e.name).IsModified()) << e.name;
        EXPECT_STREQ(again.Find(e.name).GetName().GetString(), e.name);
    }
    EXPECT_EQ(again.Find("Black / Cyan").GetValue(), list.At(5).GetValue());
}

TEST_F(ColorSchemeList, StoredSchemesWithoutMonochromeGetItAppended)
{
    ColorScheme green = SolidColorScheme(0x00FF00, 0x101010);
    // Either spelling counts as the Monochrome scheme, so the count is 2 in each round: Mine plus
    // a stored or an appended one. The cast is needed because a bare nullptr and the string
    // literals would not deduce to one element type.
    for (const char* monochrome : {"monochrome", "MONOCHROME", static_cast<const char*>(nullptr)}) {
        std::string file = Scheme("Mine", green);
        if (monochrome)
            file += Scheme(monochrome, SolidColorScheme(0x111111, 0x222222));
        ProfileColorSchemeList list = Loaded(file);
        ASSERT_EQ(list.Count(), 2) << (monochrome ? monochrome : "none");
        EXPECT_EQ(list.Find("Mine").GetValue(), green);
        EXPECT_FALSE(list.Find("Mine").IsModified());
        ProfileColorScheme found = list.Find("Monochrome");
        if (monochrome) {
            EXPECT_STREQ(found.GetName().GetString(), monochrome) << "the stored one is kept";
            EXPECT_FALSE(found.IsModified());
        } else {
            EXPECT_STREQ(list.At(1).GetName().GetString(), "Monochrome") << "appended at the end";
            EXPECT_EQ(found.GetValue(), NewColorScheme());
            EXPECT_TRUE(found.IsModified());
        }
    }
}

TEST_F(ColorSchemeList, ValueThatIsNotARecordGetsTheNewRecord)
{
    ColorScheme green = SolidColorScheme(0x00FF00, 0x101010);
    // A record takes 68 bytes, so lengths of 20, 80 and 0 are all wrong, as are values of text or
    // number type. The entry keeps its name and gets a fresh record.
    const struct {
        const char* name;
        std::string stored;
    } cases[] = {
        {"short", Binary("Odd", &green, 20)},
        {"long", Binary("Odd", std::string(80, '\x7f').data(), 80)},
        {"empty", Binary("Odd", "", 0)},
        {"text", "S:\"Odd\"=green\n"},
        {"number", "D:\"Odd\"=00000001\n"},
    };
    for (const auto& c : cases) {
        ProfileColorSchemeList list = Loaded(Scheme("Monochrome", NewColorScheme()) + c.stored);
        ASSERT_EQ(list.Count(), 2) << c.name;
        ProfileColorScheme odd = list.Find("Odd");
        EXPECT_STREQ(odd.GetName().GetString(), "Odd") << c.name;
        EXPECT_EQ(odd.GetValue(), NewColorScheme()) << c.name;
        // Marked as changed, so a later Save replaces the unusable value.
        EXPECT_TRUE(odd.IsModified()) << c.name;
    }
}

TEST_F(ColorSchemeList, SystemTakesTheDesktopColours)
{
    ColorScheme stored = SolidColorScheme(0x00FF00, 0x0000FF);
    // System and system differ in case alone and load as two schemes, at places 1 and 2 of the
    // list.
    std::string file = Scheme("Monochrome", NewColorScheme()) + Scheme("System", stored) + Scheme("system", stored);
    ProfileColorSchemeList plain = Loaded(file);
    EXPECT_EQ(plain.At(1).GetValue(), NewColorScheme()) << "black on white without a callback";
    // Taking over other colours while loading is not a change of the scheme, so a plain Save
    // leaves the stored record as it is.
    EXPECT_FALSE(plain.At(1).IsModified());
    EXPECT_EQ(plain.At(2).GetValue(), stored) << "only the exact name follows the desktop";

    SetSystemTextColorsCallback(TestDesktop);
    ProfileColorSchemeList desktop = Loaded(file);
    EXPECT_EQ(desktop.At(1).GetValue(), SolidColorScheme(0x123456, 0x654321));
    EXPECT_FALSE(desktop.At(1).IsModified());
}

TEST_F(ColorSchemeList, FindIgnoresCaseAndFallsBackToMonochrome)
{
    ColorScheme green = SolidColorScheme(0x00FF00, 0x101010);
    ProfileColorSchemeList list = Loaded(Scheme("Green Screen", green) + Scheme("Monochrome", NewColorScheme()));
    EXPECT_EQ(list.Find("green SCREEN").GetValue(), green);
    EXPECT_STREQ(list.Find("green SCREEN").GetName().GetString(), "Green Screen");
    EXPECT_STREQ(list.Find("No Such Scheme").GetName().GetString(), "Monochrome");
    EXPECT_STREQ(list.Find(nullptr).GetName().GetString(), "Monochrome");
    EXPECT_TRUE(list.Contains("GREEN screen"));
    // Whole names are compared, so a leading part does not match.
    EXPECT_FALSE(list.Contains("Green"));
    EXPECT_THROW(list.At(2), std::out_of_range);
    EXPECT_THROW(list.At(-1), std::out_of_range);

    list.RemoveAt(list.At(0).GetName() == "Monochrome" ? 0 : 1);
    EXPECT_EQ(list.Find("none").GetValue(), NewColorScheme()) << "a new Monochrome when even that is gone";

    ProfileColorSchemeList copy;
    copy.Assign(list);
    // Assigning a list to itself must keep its entries; clearing before copying would leave none.
    copy.Assign(copy);
    EXPECT_EQ(copy.Count(), 1);
}

TEST_F(ColorSchemeList, SaveDeletesRemovedSchemesAndWritesOnlyChanges)
{
    ColorScheme green = SolidColorScheme(0x00FF00, 0x101010);
    ColorScheme blue = SolidColorScheme(0xFF0000, 0x000000);
    ProfileColorSchemeList list =
        Loaded(Scheme("Monochrome", NewColorScheme()) + Scheme("Green", green) + Scheme("Blue", blue));
    // Places are looked up just before use, since RemoveAt moves the entries behind the removed
    // one.
    auto indexOf = [&](const char* name) {
        for (int i = 0; i < list.Count(); i++)
            if (list.At(i).GetName() == name)
                return i;
        return -1;
    };
    list.RemoveAt(indexOf("Blue"));
    // This is a copy: the new colour reaches the list through Replace, and the scheme must then
    // count as changed or the unforced Save would skip it.
    ProfileColorScheme changed = list.Find("Green");
    changed.GetValue().foreground[0] = 0x0000FF;
    list.Replace(indexOf("Green"), changed);
    ASSERT_TRUE(list.Save(&folder.Root(), false));
    // The file is rewritten whole; what the list wrote shows in its records.
    std::string written = folder.Read("Color Schemes.ini");
    EXPECT_FALSE(Holds(written, "\"Blue\"")) << written;
    ProfileColorSchemeList again = Loaded("");
    ASSERT_EQ(again.Count(), 2);
    EXPECT_EQ(again.Find("Green").GetValue().foreground[0], 0x0000FFu);

    // Unchanged schemes are left alone unless forced: a value changed behind
    // the list survives a plain save and goes with a forced one.
    folder.Put("Color Schemes.ini", Scheme("Monochrome", green) + Scheme("Green", green));
    ProfileColorSchemeList loaded = Loaded("");
    folder.Put("Color Schemes.ini", Scheme("Monochrome", blue) + Scheme("Green", green));
    // The list still holds green for Monochrome while the file now says blue. The plain save has
    // to come first, because the forced one puts green into the file. Opening the folder again
    // makes the store read the file that was changed behind the list.
    for (bool force : {false, true}) {
        ASSERT_TRUE(loaded.Save(&folder.Open(), force));
        ProfileColorSchemeList read = Loaded("");
        EXPECT_EQ(read.Find("Monochrome").GetValue(), force ? green : blue) << "force " << force;
    }
}

TEST_F(ColorSchemeList, GlobalConfigurationHoldsTheList)
{
    folder.Put("Global.ini", "");
    GlobalConfig global(&folder.Open(), kProductTerminalClient);
    EXPECT_EQ(global.GetColorSchemes().Count(), 9);
    // The default schemes are marked as changed, yet that does not make the global configuration
    // count as changed.
    EXPECT_FALSE(global.IsModified()) << "the list is written by its own Save";
    // Without a root key there is nothing to read, and the defaults still appear.
    GlobalConfig none(nullptr, kProductTerminalClient);
    EXPECT_EQ(none.GetColorSchemes().Count(), 9);
}

}  // namespace
