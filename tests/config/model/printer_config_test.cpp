// The print settings: defaults, mended values, and a session's own keys.
#include "config/model/printer_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config_folder.h"

using twtest::Binary;
using twtest::ConfigFolder;
using twtest::Dword;
using twtest::Holds;
using twtest::Text;

namespace {

// The one set of defaults expected from a config just built, from an empty Global.ini and from a
// null key. The margins can be compared exactly because 0.5 has an exact binary form.
void ExpectDefaults(const PrinterConfig& printer)
{
    VMarginData margins = printer.GetMargins();
    EXPECT_EQ(margins.left, 0.5);
    EXPECT_EQ(margins.right, 0.5);
    EXPECT_EQ(margins.top, 0.5);
    EXPECT_EQ(margins.bottom, 0.5);
    EXPECT_STREQ(printer.GetFont().lfFaceName, "Courier New");
    EXPECT_EQ(printer.GetFont().size, 100) << "10 points, in tenths";
    EXPECT_EQ(printer.GetOrientation(), kPortrait);
    EXPECT_EQ(printer.GetPaperSize(), 1);
    EXPECT_EQ(printer.GetPaperSource(), 7);
    EXPECT_STREQ(printer.GetPrinterName().GetString(), "");
    EXPECT_FALSE(printer.IsPassThroughDisabled());
    EXPECT_FALSE(printer.IsPassThroughBuffered());
    EXPECT_FALSE(printer.IsBlackOnWhiteForced());
    EXPECT_STREQ(printer.GetOutputFile().GetString(), "");
    EXPECT_FALSE(printer.UsesPrinterPort());
    EXPECT_STREQ(printer.GetPrinterPort().GetPort().GetString(), "");
    EXPECT_EQ(printer.GetPrinterPort().GetBaudRate(), 38400u);
    EXPECT_EQ(printer.GetPrinterPort().GetDataBits(), 8u);
}

TEST(PrinterConfig, DefaultsGloballyAndWithoutAKey)
{
    ExpectDefaults(PrinterConfig());
    ConfigFolder folder;
    folder.Put("Global.ini", "");
    GlobalConfig global(&folder.Open(), kProductTerminalClient);
    ExpectDefaults(global.GetPrinterConfig());
    // Filling in defaults for absent keys is not a change, so merely loading gives no reason to
    // write the file.
    EXPECT_FALSE(global.IsModified());
    PrinterConfig none;
    // A null key is allowed and leaves the defaults standing.
    none.Load(nullptr);
    ExpectDefaults(none);
}

TEST(PrinterConfig, GlobalSettingsRoundTrip)
{
    ConfigFolder folder;
    folder.Put("Global.ini", "");
    GlobalConfig global(&folder.Open(), kProductTerminalClient);
    // This has to be a reference: the setters then work on the config inside the global object,
    // which is how global.IsModified() turns true below.
    PrinterConfig& printer = global.GetPrinterConfig();
    // The second argument is the right margin and the fourth the bottom one, as the values read
    // back below show. Four different numbers would reveal a swap.
    printer.SetMargins(VMarginData(1, 0.25, 0.75, 2));
    printer.SetOrientation(kLandscape);
    printer.SetPrinterName("Laser 3");
    printer.SetBlackOnWhiteForced(true);
    // The output file lasts only as long as the object. It is set here, but Save leaves it out,
    // and the second load gives an empty name.
    printer.SetOutputFile("/tmp/out.prn");
    EXPECT_TRUE(global.IsModified());
    ASSERT_TRUE(global.Save(&folder.Root()));
    std::string written = folder.Read("Global.ini");
    // The orientation is stored as a number, 2 for kLandscape.
    EXPECT_TRUE(Holds(written, Dword("Page Orientation", 2))) << written;
    EXPECT_TRUE(Holds(written, Text("Printer Name", "Laser 3"))) << written;
    EXPECT_FALSE(Holds(written, "Paper Source")) << "an unchanged default is not written: " << written;
    EXPECT_FALSE(Holds(written, "out.prn")) << written;

    GlobalConfig again(&folder.Open(), kProductTerminalClient);
    const PrinterConfig& read = again.GetPrinterConfig();
    EXPECT_EQ(read.GetMargins().right, 0.25);
    EXPECT_EQ(read.GetMargins().bottom, 2);
    EXPECT_EQ(read.GetOrientation(), kLandscape);
    EXPECT_TRUE(read.IsBlackOnWhiteForced());
    EXPECT_STREQ(read.GetOutputFile().GetString(), "");
    EXPECT_FALSE(again.IsModified());
}

TEST(PrinterConfig, MarginsThatDoNotReadAreMended)
{
    VMarginData good(1, 1, 1, 1);
    VMarginData nan(1, std::nan(""), 1, 1);
    // Four ways a stored value can fail to be margins: too few bytes, too many, the right size
    // with a NaN as the right margin, and a text where binary data is expected.
    const struct {
        const char* name;
        std::string stored;
    } cases[] = {
        {"short", Binary("Page Margins", &good, 16)},
        {"long", Binary("Page Margins", std::string(40, '\1').data(), 40)},
        {"not a number", Binary("Page Margins", &nan, sizeof nan)},
        {"text", Text("Page Margins", "1,1,1,1")},
    };
    for (const auto& c : cases) {
        ConfigFolder folder;
        folder.Put("Global.ini", c.stored);
        PrinterConfig printer;
        VProfileKey key(folder.Open(), "Global", 0);
        printer.Load(&key);
        // The good margins are 1, so a short value that was partly taken over would show as 1 here
        // instead of the default 0.5.
        EXPECT_EQ(printer.GetMargins().right, 0.5) << c.name;
        // Mending marks the config as modified, so the next save can replace the bad value.
        EXPECT_TRUE(printer.IsModified()) << c.name << ": written back";
    }
    // The counterpart: the same margins at their full size are taken as they are, and the config
    // stays unmodified.
    ConfigFolder folder;
    folder.Put("Global.ini", Binary("Page Margins", &good, sizeof good));
    PrinterConfig printer;
    VProfileKey key(folder.Open(), "Global", 0);
    printer.Load(&key);
    EXPECT_EQ(printer.GetMargins().right, 1);
    EXPECT_FALSE(printer.IsModified());
}

TEST(PrinterConfig, SessionWithItsOwnSettingsLeavesTheGlobalOnesAlone)
{
    ConfigFolder folder;
    // The paper sizes differ on purpose, 9 globally, 5 in one session and 3 in the other, so the
    // number read tells which file it came from.
    folder.Put("Global.ini", Dword("Paper Size", 9) + Text("Printer Name", "Global Printer"));
    folder.Put("Sessions/own.ini", Dword("Use Global Print Settings", 0) + Dword("Paper Size", 5) +
                                       Dword("Disable Pass Through Printing", 1));
    // This session has a paper size but no "Use Global Print Settings" key. The missing key counts
    // as on, so its 3 is ignored and 9 is expected.
    folder.Put("Sessions/shared.ini", Dword("Paper Size", 3));
    GlobalConfig global(&folder.Open(), kProductTerminalClient);
    {
        auto shared = folder.Session("shared");
        EXPECT_TRUE(UsesGlobalPrintSettings(shared.get())) << "on unless the session turns it off";
        auto printer = LoadSessionPrinterConfig(shared.get(), global.GetPrinterConfig());
        EXPECT_EQ(printer->GetPaperSize(), 9);
        EXPECT_STREQ(printer->GetPrinterName().GetString(), "Global Printer");
    }
    {
        auto own = folder.Session("own");
        EXPECT_FALSE(UsesGlobalPrintSettings(own.get()));
        // Once a session has its own settings, nothing is filled in key by key from the global
        // ones: the absent printer name becomes the default "", not "Global Printer".
        auto printer = LoadSessionPrinterConfig(own.get(), global.GetPrinterConfig());
        EXPECT_EQ(printer->GetPaperSize(), 5);
        EXPECT_TRUE(printer->IsPassThroughDisabled());
        EXPECT_STREQ(printer->GetPrinterName().GetString(), "") << "its own keys only";
        // 15 differs from the default 7, so the key has to appear in the session's file.
        printer->SetPaperSource(15);
        printer->Save(own.get(), false);
    }
    std::string session = folder.Read("Sessions/own.ini");
    EXPECT_TRUE(Holds(session, Dword("Paper Source", 15))) << session;
    // Saving the session's settings must not reach the global file: no paper source turns up there
    // and its paper size is still 9.
    std::string globals = folder.Read("Global.ini");
    EXPECT_FALSE(Holds(globals, "Paper Source")) << globals;
    EXPECT_TRUE(Holds(globals, Dword("Paper Size", 9))) << globals;
}

TEST(PrinterConfig, PrinterPortWithItsLineSettingsGloballyAndPerSession)
{
    ConfigFolder folder;
    // Only the CTS flow is stored, with no key for RTS. The RTS control of 2 expected below is
    // derived from it while loading.
    folder.Put("Global.ini", Dword("Use Printer Port", 1) + Text("Printer Port", "/dev/ttyS1") +
                                 Dword("Printer Port Baud Rate", 9600) + Dword("Printer Port CTS Flow", 1));
    // The session names a port but has no "Use Printer Port" key. The port is loaded all the same,
    // while its use stays at the default, off.
    folder.Put("Sessions/own.ini", Dword("Use Global Print Settings", 0) + Text("Printer Port", "/dev/usb/lp0") +
                                       Dword("Printer Port Parity", 2));
    GlobalConfig global(&folder.Open(), kProductTerminalClient);
    const PrinterConfig& shared = global.GetPrinterConfig();
    EXPECT_TRUE(shared.UsesPrinterPort());
    EXPECT_STREQ(shared.GetPrinterPort().GetPort().GetString(), "/dev/ttyS1");
    EXPECT_EQ(shared.GetPrinterPort().GetBaudRate(), 9600u);
    EXPECT_EQ(shared.GetPrinterPort().GetRtsControl(), 2u) << "handshake with the CTS flow";
    // The derived RTS control does not count as a change either.
    EXPECT_FALSE(global.IsModified());
    {
        auto own = folder.Session("own");
        auto printer = LoadSessionPrinterConfig(own.get(), shared);
        EXPECT_FALSE(printer->UsesPrinterPort()) << "its own keys only";
        EXPECT_STREQ(printer->GetPrinterPort().GetPort().GetString(), "/dev/usb/lp0");
        EXPECT_EQ(printer->GetPrinterPort().GetParity(), 2);
        // The default rate, not the 9600 of the global settings: the line settings of the port
        // follow the same rule as the other keys.
        EXPECT_EQ(printer->GetPrinterPort().GetBaudRate(), 38400u);
        printer->SetUsesPrinterPort(true);
        // GetPrinterPort() gives access to the port inside the config, so a change made through it
        // is saved along with the rest.
        printer->GetPrinterPort().SetStopBits(2);
        printer->Save(own.get(), false);
    }
    std::string session = folder.Read("Sessions/own.ini");
    EXPECT_TRUE(Holds(session, Dword("Use Printer Port", 1))) << session;
    EXPECT_TRUE(Holds(session, Dword("Printer Port Stop Bits", 2))) << session;
    // The port that was loaded and not touched is still in the file after the save.
    EXPECT_TRUE(Holds(session, Text("Printer Port", "/dev/usb/lp0"))) << session;
    EXPECT_FALSE(Holds(folder.Read("Global.ini"), "Stop Bits"));
}

}  // namespace
