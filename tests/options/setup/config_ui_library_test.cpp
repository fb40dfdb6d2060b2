// The set-up of the configuration library as the programs run it: the
// toolkit's providers reach the option defaults, the shutdown removes them,
// and a reload from an imported file keeps the passphrase values.
#include "options/setup/config_ui_library.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include <string>

#include "config/ini_backend.h"
#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/sibling_programs.h"
#include "config/model/terminal_config.h"
#include "tests/config/model/config_folder.h"
#include "widgets/widget_test_support.h"
#include "options/painter/text_run_painter.h"
#include "options/session_manager/connect_library.h"
#include "config/model/terminal_option_tables.h"

namespace {

// Sets distinctive palette colours, initialises the library and reads them back through the option
// defaults, then repeats the queries after shutdown to see the providers gone.
TEST(ConfigUiLibrary, TheToolkitsProvidersUntilShutdown)
{
    twtest::App();
    // The palette belongs to the whole application, so it is kept here and put back as the last
    // step.
    const QPalette before = QApplication::palette();
    QPalette palette = before;
    palette.setColor(QPalette::Active, QPalette::Text, QColor(0x11, 0x22, 0x33));
    palette.setColor(QPalette::Active, QPalette::Base, QColor(0xAA, 0xBB, 0xCC));
    // The other groups must not be the ones read.
    palette.setColor(QPalette::Inactive, QPalette::Text, QColor(0x44, 0x55, 0x66));
    QApplication::setPalette(palette);

    EXPECT_TRUE(InitConfigUiLibrary(DrawTextRun, 0));
    uint32_t text = 0, base = 0;
    GetSystemTextColors(text, base);
    // Red sits in the lowest byte: the colour 0x11, 0x22, 0x33 becomes 0x00332211, and the base
    // 0xAA, 0xBB, 0xCC becomes 0x00CCBBAA.
    EXPECT_EQ(text, 0x00332211u);
    EXPECT_EQ(base, 0x00CCBBAAu);
    EXPECT_EQ(GetSamplePainter(), &DrawTextRun);
    VStringI family;
    int size = 0;
    GetDefaultTerminalFontOrBuiltIn(family, size);
    EXPECT_STREQ(family.GetString(), "DejaVu Sans Mono");
    EXPECT_EQ(size, 16);

    // The altered palette is still set at this point, so the plain 0x000000 and 0xFFFFFF that
    // follow can only come from the built-in defaults.
    ShutdownConfigUiLibrary();
    GetSystemTextColors(text, base);
    EXPECT_EQ(text, 0x000000u);
    EXPECT_EQ(base, 0xFFFFFFu);
    EXPECT_EQ(GetSamplePainter(), nullptr);
    QApplication::setPalette(before);
}

// A font provider with a face unlike the built-in one, so the test can tell which of the two a new
// object took.
void NarrowFace(IString& family, int& size)
{
    family.AssignNarrow("Liberation Mono", 0);
    size = 12;
}

std::string FaceOf(const VLogFont& font) { return std::string(font.lfFaceName); }

// The face is taken when a TerminalConfig is constructed, so one object is made before the
// provider is installed and another after it.
TEST(ConfigUiLibrary, NewTerminalSettingsStartWithTheProvidersFace)
{
    TerminalConfig builtIn;
    EXPECT_EQ(FaceOf(builtIn.m_normalFont.GetValue()), "DejaVu Sans Mono");
    ConfigLibraryProviders providers;
    providers.font = NarrowFace;
    InitConfigLibrary(0, providers);
    TerminalConfig made;
    EXPECT_EQ(FaceOf(made.m_normalFont.GetValue()), "Liberation Mono");
    // The provider's single face serves both the normal and the narrow font.
    EXPECT_EQ(FaceOf(made.m_narrowFont.GetValue()), "Liberation Mono");
    // Removes the provider again, since otherwise later tests would build their settings with its
    // face.
    ShutdownConfigUiLibrary();
}

TEST(ConfigUiLibrary, AReloadFromAnImportedFileKeepsThePassphraseValues)
{
    twtest::App();
    twtest::ConfigFolder own;
    twtest::ConfigFolder imported;
    // The process works on its own folder; the imported one is reached only through its root key,
    // never through the factory.
    VIniFileStoreFactory* previous = SetIniFileStoreFactory(&own.Factory());
    ReleaseGlobalConfig();
    SetStoredProductId(kProductFileClient);
    {
        // A separate object, not the global one, writes the file to import. Its values all differ
        // from those set on the global configuration below, so each check shows which side won.
        GlobalConfig file(nullptr, kProductFileClient);
        file.SetText("Config Passphrase", "IMPORTED-CHECK");
        file.SetFlag("Change Config Passphrase", false);
        file.SetNumber("Retry Attempts", 7);
        ASSERT_TRUE(file.Save(&imported.Root(), true));
    }
    GlobalConfig* global = GetGlobalConfig();
    global->SetText("Config Passphrase", "OWN-CHECK");
    global->SetFlag("Change Config Passphrase", true);
    global->SetNumber("Retry Attempts", 3);

    ReloadGlobalConfigFromKey(&imported.Root());
    // The reload fills the existing object instead of replacing it, so pointers obtained earlier
    // stay usable.
    EXPECT_EQ(GetGlobalConfig(), global);
    // An ordinary setting follows the import, 3 becoming 7, while the passphrase text and its flag
    // keep their own values.
    EXPECT_EQ(global->GetNumber("Retry Attempts"), 7);
    EXPECT_STREQ(global->GetText("Config Passphrase").GetString(), "OWN-CHECK");
    EXPECT_TRUE(global->GetFlag("Change Config Passphrase"));

    // The call sets the pointer it is given to null, so a copy is passed and checked.
    GlobalConfig* held = global;
    ReleaseGlobalConfig(held);
    EXPECT_EQ(held, nullptr);
    // Comes after the release and before the local folders are destroyed, as the active factory
    // belongs to one of them.
    SetIniFileStoreFactory(previous);
}

// The connect-dialog library's set-up hands over its session chooser and
// the option tables follow the product settled by then.
TEST(ConfigUiLibrary, TheConnectLibraryGivesItsChooserAndTheTablesFollowTheProduct)
{
    twtest::App();
    twtest::ConfigFolder own;
    VIniFileStoreFactory* previous = SetIniFileStoreFactory(&own.Factory());
    ReleaseGlobalConfig();
    SetStoredProductId(kProductTerminalClient);
    InitConfigLibrary(0);
    // Keepstone is offered for the terminal client. After the product changes and the connect
    // library is set up it is gone, so that set-up must have rebuilt the tables.
    EXPECT_NE(FindEmulation("Keepstone"), nullptr);
    SetStoredProductId(1);
    InitializeConnectDialogLibrary(nullptr, nullptr);
    EXPECT_EQ(GetSessionChooser(), &RunMultiSelectSessionDialog);
    EXPECT_EQ(FindEmulation("Keepstone"), nullptr);
    ShutdownConfigUiLibrary();
    EXPECT_EQ(GetSessionChooser(), nullptr);
    // The tables are shared by the process and depend on the product id, so the id is set first
    // and the tables are loaded again for later tests.
    SetStoredProductId(kProductTerminalClient);
    LoadTerminalOptionTables();
    ReleaseGlobalConfig();
    SetIniFileStoreFactory(previous);
}

TEST(ConfigUiLibrary, TheSegmentNameFollowsTheFolderAndTheSiblings)
{
    SetStoredProductId(kProductFileClient);
    SetTerminalClientInstalled(false);
    SetFileClientInstalled(true);
    std::string alone = PassphraseSegmentName("/home/u/cfg").GetString();
    // With the file client alone the name carries a {6} part of its own; once both clients are
    // installed that part disappears.
    EXPECT_NE(alone.find("}{6}{"), std::string::npos) << alone;
    // Another folder gives another name, so programs using different configurations do not share a
    // segment.
    EXPECT_NE(alone, PassphraseSegmentName("/home/u/other").GetString());
    SetTerminalClientInstalled(true);
    std::string both = PassphraseSegmentName("/home/u/cfg").GetString();
    EXPECT_EQ(both.find("{6}"), std::string::npos) << both;
    // The two clients meet in the same segment.
    SetStoredProductId(kProductTerminalClient);
    // Only the running product has changed since the name was stored in both, so equality shows
    // that it does not depend on which client asks.
    EXPECT_EQ(both, PassphraseSegmentName("/home/u/cfg").GetString());
    SetTerminalClientInstalled(false);
    SetFileClientInstalled(false);
}

}  // namespace
