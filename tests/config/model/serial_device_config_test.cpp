// The serial line record: defaults that depend on each other, the prefix
// and port key, the round trip through a session file, and the trace lines.
#include <gtest/gtest.h>

#include <string>

#include "config/model/serial_device_config.h"
#include "config_folder.h"

namespace {

// Ends each line with a newline, so one comparison covers the text, the order and the number of
// lines.
std::string Joined(const VStringArray& lines)
{
    std::string text;
    for (unsigned i = 0; i < lines.GetCount(); ++i)
        text += std::string(lines[i].GetString()) + "\n";
    return text;
}

TEST(SerialDeviceConfig, DefaultsFollowTheFlowSettings)
{
    twtest::ConfigFolder folder;
    folder.Put("Sessions/plain.ini", "S:\"Com Port\"=/dev/ttyS0\n");
    // Sets only the two flow switches. The control values expected below must therefore be derived
    // from them, not read.
    folder.Put("Sessions/flow.ini", "D:\"DSR Flow\"=00000001\nD:\"CTS Flow\"=00000001\n");
    VSerialDeviceConfig plain("", "Com Port");
    plain.ReadKeys(folder.Session("plain").get());
    EXPECT_EQ(plain.GetBaudRate(), 38400u);
    EXPECT_EQ(plain.GetParity(), 0);
    EXPECT_EQ(plain.GetStopBits(), 0);
    EXPECT_EQ(plain.GetDataBits(), 8u);
    // Without flow control both lines default to 1; with DSR and CTS flow on, the defaults become
    // 2, as the second half shows.
    EXPECT_EQ(plain.GetDtrControl(), 1u);
    EXPECT_EQ(plain.GetRtsControl(), 1u);
    EXPECT_FALSE(plain.GetXonFlow());
    EXPECT_STREQ(plain.GetPort().GetString(), "/dev/ttyS0");
    EXPECT_STREQ(plain.GetPipeName().GetString(), "");

    VSerialDeviceConfig flow("", "Com Port");
    flow.ReadKeys(folder.Session("flow").get());
    EXPECT_EQ(flow.GetDtrControl(), 2u);
    EXPECT_EQ(flow.GetRtsControl(), 2u);
}

TEST(SerialDeviceConfig, PrefixNamesEveryKeyButThePort)
{
    twtest::ConfigFolder folder;
    // Numbers are stored as eight hex digits: 00002580 is 9600 and 0001c200 is 115200. The
    // unprefixed rate is a decoy, so reading 115200 would mean the prefix was ignored.
    folder.Put("Sessions/s.ini",
               "D:\"Modem Baud Rate\"=00002580\nD:\"Baud Rate\"=0001c200\nS:\"Line\"=/dev/ttyUSB0\n"
               "S:\"Modem Name Of Pipe\"=pipe\n");
    // The prefix is joined directly to the key name, so it needs its trailing space. The port key
    // is passed whole and gets no prefix.
    VSerialDeviceConfig device("Modem ", "Line");
    device.ReadKeys(folder.Session("s").get());
    EXPECT_EQ(device.GetBaudRate(), 9600u);
    EXPECT_STREQ(device.GetPort().GetString(), "/dev/ttyUSB0");
    EXPECT_STREQ(device.GetPipeName().GetString(), "pipe");

    device.SetBaudRate(115200);
    device.SetParity(2);
    device.SetXonFlow(true);
    device.Save(folder.Session("s").get(), false);
    std::string file = folder.Read("Sessions/s.ini");
    // The decoy already holds 0001c200 under "Baud Rate", so the search has to include the prefix
    // to prove that the right key was written.
    EXPECT_NE(file.find("D:\"Modem Baud Rate\"=0001c200"), std::string::npos) << file;
    EXPECT_NE(file.find("D:\"Modem Parity\"=00000002"), std::string::npos) << file;
    EXPECT_NE(file.find("D:\"Modem XON Flow\"=00000001"), std::string::npos) << file;

    // Opens the folder anew, then fills a second object, so that the values compared come from
    // storage and not from the object that was saved.
    folder.Open();
    VSerialDeviceConfig again("Modem ", "Line");
    again.ReadKeys(folder.Session("s").get());
    EXPECT_EQ(again.GetBaudRate(), 115200u);
    EXPECT_EQ(again.GetParity(), 2);
    EXPECT_TRUE(again.GetXonFlow());
}

TEST(SerialDeviceConfig, DescriptionNamesEverySettingAndFlagsOutOfRange)
{
    twtest::ConfigFolder folder;
    // Parity 4 prints as "space" and stop bits 1 as "1.5". CTS flow is on with no RTS value
    // stored, so the derived default must show up as "handshake".
    folder.Put("Sessions/ok.ini", "D:\"Parity\"=00000004\nD:\"Stop Bits\"=00000001\nD:\"CTS Flow\"=00000001\n");
    // Each number lies outside what its setting accepts; parity 5, for example, is one past
    // "space". ReadKeys must keep such values and not replace them with defaults, or Describe
    // would have nothing to flag.
    folder.Put("Sessions/bad.ini",
               "D:\"Parity\"=00000005\nD:\"Stop Bits\"=00000003\nD:\"Data Bits\"=00000009\n"
               "D:\"DTR Flow Control\"=00000003\nD:\"RTS Flow Control\"=00000004\n");
    VSerialDeviceConfig ok("", "Com Port");
    ok.ReadKeys(folder.Session("ok").get());
    EXPECT_EQ(Joined(ok.Describe()),
              "SERIAL-CONFIG: BAUD-RATE=38400\n"
              "SERIAL-CONFIG: PARITY=space\n"
              "SERIAL-CONFIG: STOP-BITS=1.5\n"
              "SERIAL-CONFIG: DATA-BITS=8\n"
              "SERIAL-CONFIG: DSR-OUTPUT-FLOW-HONORED=off\n"
              "SERIAL-CONFIG: DTR-CONTROL=on\n"
              "SERIAL-CONFIG: CTS-OUTPUT-FLOW-HONORED=on\n"
              "SERIAL-CONFIG: RTS-CONTROL=handshake\n"
              "SERIAL-CONFIG: USE XON-XOFF=off\n");
    VSerialDeviceConfig bad("", "Com Port");
    bad.ReadKeys(folder.Session("bad").get());
    std::string text = Joined(bad.Describe());
    // Looks for fragments only, so the order of the lines and the settings not listed here do not
    // matter.
    for (const char* line : {"PARITY=invalid-value", "STOP-BITS=invalid-value", "DATA-BITS=invalid-value",
                             "DTR-CONTROL=invalid-value", "RTS-CONTROL=invalid-value"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

}  // namespace
