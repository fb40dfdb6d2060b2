// Host records into the 3270 screen, and keys into the records the host gets.
#include "halyard/tn3270/tn3270_emulator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halyard/tn3270/tn3270_codes.h"
#include "screen_dump.h"
#include "session_stand_in.h"
#include "support/case_names.h"
#include "support/hex_text.h"

using namespace Halyard;
using twtest::Hex;
using twtest::RowText;
using twtest::Unhex;

namespace {

// The session side with a raw log and the session functions it was asked for.
class Site : public twtest::SessionStandIn {
public:
    void SendBytes(const std::string& bytes) override { records.push_back(bytes); }
    bool IsRawLogOpen() override { return rawLog; }
    void WriteRawLog(const std::string& text) override { log += text; }
    void RunSessionFunction(int code) override { functions.push_back(code); }

    std::vector<std::string> records;
    std::vector<int> functions;
    bool rawLog = false;
};

struct Terminal3270 {
    explicit Terminal3270(int rows = 24, int columns = 80)
        : screen(rows, columns, 300, 50, false, true, true), emulator(&screen, &site, Options())
    {
    }
    static EmulatorOptions Options()
    {
        EmulatorOptions options;
        options.emulation = "TN3270";
        return options;
    }
    void Host(const std::string& hex) { emulator.ProcessData(Unhex(hex)); }
    void Type(const std::u32string& text) { emulator.SendTypedText(text.data(), int(text.size())); }
    bool Key(int function) { return emulator.HandleSpecialKey(function); }
    std::string Row(int row) { return RowText(screen, row); }
    std::string LastRecord() { return site.records.empty() ? "" : Hex(site.records.back(), " "); }
    uint32_t Cursor() const { return emulator.CurrentBuffer().GetCursor(); }
    uint8_t Attr(int row, int column) { return screen.GetRow(row)->GetCellAttributes(column); }
    int16_t Fore(int row, int column) { return screen.GetRow(row)->GetForeColor(column); }

    Site site;
    TermScreen screen;
    Tn3270Emulator emulator;
};

// An unprotected field at 81 (data 82-89) closed by a protected one at 90,
// the cursor at 82.
const char kInputField[] = "f5 c3 11 c1 d1 1d 40 11 c1 da 1d 60 11 c1 d2 13 ff ef";

}  // namespace

TEST(Tn3270Addresses, DecodeAndEncode)
{
    struct Case {
        uint8_t b1, b2;
        bool valid;
        uint32_t address;
    };
    const Case cases[] = {
        {0x40, 0x40, true, 0},     {0x5D, 0x7F, true, 1919}, {0x07, 0x7F, true, 1919},
        {0xC1, 0xD2, true, 82},    {0x80, 0x40, false, 0},   {0xBF, 0x40, false, 0},
        {0x3F, 0xFF, true, 16383},
    };
    for (const Case& c : cases) {
        uint32_t address = 0;
        ASSERT_EQ(Tn3270::DecodeAddress(c.b1, c.b2, &address), c.valid) << int(c.b1);
        if (c.valid) {
            EXPECT_EQ(address, c.address) << int(c.b1) << " " << int(c.b2);
        }
    }
    for (uint32_t address : {0u, 82u, 1919u, 3563u}) {
        std::string encoded = Tn3270::EncodeAddress(address);
        uint32_t back = 0;
        ASSERT_TRUE(Tn3270::DecodeAddress(uint8_t(encoded[0]), uint8_t(encoded[1]), &back));
        EXPECT_EQ(back, address);
    }
    EXPECT_EQ(Hex(Tn3270::EncodeAddress(82), " "), "c1 d2");
}

TEST(Tn3270Screen, EraseWriteWithOrdersThenQuery)
{
    Terminal3270 t;
    t.Row(0);
    t.Host("f5 c3"
           "11 40 40 1d f8 e4 e2 c5 d9 c9 c4"       // protected, intensified "USERID" at 1
           "1d 40"                                  // an input field at 7
           "11 40 50 1d 60"                         // closed by a protected field at 16
           "11 c1 50 29 02 c0 60 42 f2 d4 c5 d5 e4"  // SFE at 80, red after the field byte: "MENU"
           "11 c2 60 3c c3 f0 60"                   // RA '-' over row 2
           "11 c5 40 1d 40 e7 e7 e7 e7 1d 60 c1 c2 1d 40 e8 e8"   // row 4: XXXX, protected AB, YY
           "11 c5 c1 12 c5 4b"                      // EUA from 321 to 331
           "11 40 40 05 d1 d6 c5 05"                // PT into the field at 7, "JOE", PT on
           "11 40 48 13 ff ef");                    // IC at 8
    EXPECT_EQ(t.Row(0), " USERID JOE");
    EXPECT_EQ(t.Row(1), " MENU");
    EXPECT_EQ(t.Row(2), std::string(80, '-'));
    EXPECT_EQ(t.Row(3), "");
    EXPECT_EQ(t.Row(4), "      AB") << "EUA keeps the protected field";
    EXPECT_TRUE(t.emulator.CurrentBuffer().IsAttributePosition(328)) << "and the unprotected field's attribute";
    EXPECT_EQ(t.screen.GetCursorRow(), 0);
    EXPECT_EQ(t.screen.GetCursorColumn(), 8);
    EXPECT_EQ(t.Attr(0, 1), 0x21) << "protected and intensified";
    EXPECT_EQ(t.Attr(0, 8), 0x00);
    EXPECT_EQ(t.Attr(2, 5), 0x20);
    EXPECT_EQ(t.Fore(1, 1), 9) << "the data after the SFE carries its colour";
    EXPECT_EQ(t.Fore(1, 5), -1) << "the field's own positions do not";
    EXPECT_FALSE(t.emulator.IsKeyboardLocked());
    EXPECT_TRUE(t.site.records.empty());

    t.Host("f3 00 05 01 ff 02 ff ef");
    ASSERT_EQ(t.site.records.size(), 1u);
    const std::string& reply = t.site.records[0];
    EXPECT_EQ(uint8_t(reply[0]), 0x88);
    // Summary, usable area (24x80 here), partitions, character sets, colour,
    // highlighting, reply modes, implicit partition.
    std::vector<uint8_t> codes;
    for (size_t at = 1; at + 4 <= reply.size();) {
        size_t length = uint8_t(reply[at]) * 256 + uint8_t(reply[at + 1]);
        ASSERT_GE(length, 4u);
        EXPECT_EQ(uint8_t(reply[at + 2]), 0x81);
        codes.push_back(uint8_t(reply[at + 3]));
        at += length;
        ASSERT_LE(at, reply.size());
    }
    EXPECT_EQ(codes, (std::vector<uint8_t>{0x80, 0x81, 0x84, 0x85, 0x86, 0x87, 0x88, 0xA6}));
    EXPECT_NE(Hex(reply, " ").find("00 17 81 81 01 00 00 50 00 18 00 00 01 00 48 00 01 00 48 0a 0a 07 80"),
              std::string::npos);
}

TEST(Tn3270Screen, QueryAt27x132AndReadModifiedRepeatsIt)
{
    Terminal3270 t(27, 132);
    // An unknown structured field is stepped over; the query after it is answered.
    t.Host("f3 00 06 99 01 02 03 00 05 01 ff 02 ff ef");
    ASSERT_EQ(t.site.records.size(), 1u);
    std::string reply = Hex(t.site.records[0], " ");
    EXPECT_EQ(reply.substr(0, 2), "88");
    EXPECT_NE(reply.find("00 17 81 81 01 00 00 84 00 1b 00 00 01 00 48 00 01 00 48 0a 0a 0d ec"), std::string::npos)
        << reply;
    EXPECT_NE(reply.find("00 08 81 84 00 07 80 00"), std::string::npos) << "the default buffer is current";
    EXPECT_NE(reply.find("00 11 81 a6 00 00 0b 01 00 00 50 00 18 00 84 00 1b"), std::string::npos);
    t.Host("f6 ff ef");
    ASSERT_EQ(t.site.records.size(), 2u);
    EXPECT_EQ(t.site.records[1], t.site.records[0]) << "Read Modified after a query repeats it";

    // Erase/Write Alternate uses the whole 27x132 screen.
    t.Host("7e c3 11 40 40 3c 40 40 c1 ff ef");
    EXPECT_TRUE(t.emulator.IsAlternateCurrent());
    EXPECT_EQ(t.Row(26), std::string(132, 'A')) << "RA to its own address fills every position";
}

TEST(Tn3270Screen, WritingOverAFieldAttributeMergesTheField)
{
    Terminal3270 t;
    // Unprotected field at 0, protected intensified field at 5 with "PROT".
    t.Host("f5 c3 1d 40 c1 c1 c1 c1 1d e8 d7 d9 d6 e3 ff ef");
    EXPECT_EQ(t.Attr(0, 6), 0x21);
    t.Host("f1 c2 11 40 45 c2 ff ef");   // a data character over the attribute at 5
    EXPECT_EQ(t.Row(0), " AAAABPROT");
    EXPECT_EQ(t.Attr(0, 6), 0x00) << "the merged positions take the previous field's attributes";
    t.emulator.SetCursorPosition(0, 7);
    t.Type(U"x");
    EXPECT_EQ(t.Row(0), " AAAABPxOT") << "and its protection";
}

TEST(Tn3270Keyboard, EnterSendsTheCursorAndTheModifiedField)
{
    Terminal3270 t;
    t.Host(kInputField);
    EXPECT_EQ(t.Cursor(), 82u);
    t.Type(U"ab");
    t.Key(Tn3270::kInsert);
    t.Type(U"X");   // inserted before the following nothing: null room exists
    t.Key(Tn3270::kInsert);
    t.Type(U"d");
    EXPECT_EQ(t.Row(1), "  abXd");
    ASSERT_TRUE(t.Key(Tn3270::kEnter));
    EXPECT_EQ(t.LastRecord(), "7d c1 d6 11 c1 d2 81 82 e7 84");
    EXPECT_TRUE(t.emulator.IsKeyboardLocked());

    // Locked: typing and AIDs do nothing; the cursor still moves.
    t.Type(U"zz");
    EXPECT_FALSE(t.Key(0));
    t.Key(Tn3270::kPf1 + 2);
    EXPECT_EQ(t.site.records.size(), 1u);
    EXPECT_EQ(t.Row(1), "  abXd");
    t.Key(Tn3270::kCursorLeft);
    EXPECT_EQ(t.Cursor(), 85u);

    t.Key(Tn3270::kReset);
    t.Key(Tn3270::kPf1 + 2);
    EXPECT_EQ(t.LastRecord(), "f3 c1 d5") << "PF3: the AID and the cursor only";
    t.Key(Tn3270::kReset);
    t.Key(Tn3270::kPa1);
    EXPECT_EQ(t.LastRecord(), "6c c1 d5");
    t.Key(Tn3270::kReset);
    t.Key(Tn3270::kPf1 + 23);
    EXPECT_EQ(t.LastRecord(), "4c c1 d5") << "PF24";

    // The host's keyboard restore unlocks (its alarm rings) and its Read Modified gets the field again.
    t.Host("f1 c6 ff ef");
    EXPECT_FALSE(t.emulator.IsKeyboardLocked());
    EXPECT_EQ(t.site.bells, 1);
    t.Host("f6 ff ef");
    EXPECT_EQ(t.LastRecord(), "60 c1 d5 11 c1 d2 81 82 e7 84");
}

TEST(Tn3270Keyboard, FieldEditing)
{
    Terminal3270 t;
    t.Host(kInputField);
    // Typing into a protected position changes nothing.
    t.emulator.SetCursorPosition(1, 11);
    t.Type(U"q");
    EXPECT_EQ(t.Row(1), "");
    EXPECT_EQ(t.Cursor(), 91u);
    // The last position of the field moves the cursor to the next unprotected field (itself, wrapping).
    t.emulator.SetCursorPosition(1, 9);
    t.Type(U"z");
    EXPECT_EQ(t.Cursor(), 82u);
    // [ ] ^ go out as BA BB B0 and come back as they were.
    t.Type(U"[]^");
    EXPECT_EQ(t.Row(1), "  []^    z");
    // Insert mode with no null left in the field refuses the character.
    t.Type(U"1234");
    EXPECT_EQ(t.Cursor(), 89u);
    t.emulator.SetCursorPosition(1, 2);
    t.Key(Tn3270::kInsert);
    t.Type(U"!");
    EXPECT_EQ(t.Row(1), "  []^1234z");
    t.Key(Tn3270::kReset);
    EXPECT_FALSE(t.emulator.IsInsertMode());
    t.Key(Tn3270::kDelete);
    EXPECT_EQ(t.Row(1), "  ]^1234z");
    t.emulator.SetCursorPosition(1, 4);
    t.Key(Tn3270::kEraseEof);
    EXPECT_EQ(t.Row(1), "  ]^");
    t.Key(Tn3270::kEnter);
    EXPECT_EQ(t.LastRecord(), "7d c1 d4 11 c1 d2 bb b0");
    t.Key(Tn3270::kReset);
    t.Key(Tn3270::kEraseInput);
    EXPECT_EQ(t.Row(1), "");
    EXPECT_EQ(t.Cursor(), 82u);
    // Tab and back tab find the field's start; Return the next row's first field.
    t.emulator.SetCursorPosition(5, 0);
    t.Key(Tn3270::kTab);
    EXPECT_EQ(t.Cursor(), 82u);
    t.Key(Tn3270::kCursorRight);
    t.Key(Tn3270::kTabBack);
    EXPECT_EQ(t.Cursor(), 82u);
    t.Key(Tn3270::kCursorUp);
    EXPECT_EQ(t.Cursor(), 2u);
    t.Key(Tn3270::kReturn);
    EXPECT_EQ(t.Cursor(), 82u);
    t.Key(Tn3270::kCursorUp);
    t.Key(Tn3270::kCursorUp);
    EXPECT_EQ(t.Cursor(), 1922u - 80u) << "up from row 0 wraps to the last row";
    // A character beyond the translation table is not typed.
    t.emulator.SetCursorPosition(1, 2);
    t.Type(U"\u20ac");
    EXPECT_EQ(t.Cursor(), 82u);
    // ATTN is the session's Telnet break; CLEAR empties the screen and sends its AID.
    t.Key(Tn3270::kAttn);
    EXPECT_EQ(t.site.functions, std::vector<int>{Tn3270::kSessionBreak});
    t.Type(U"k");
    t.Key(Tn3270::kClear);
    EXPECT_EQ(t.Row(1), "");
    EXPECT_EQ(t.LastRecord(), "6d 40 40");
    EXPECT_EQ(t.emulator.MapKey(kKeyCursorUp), "");
}

TEST(Tn3270Trace, RawLogHasTheReceivedAndSentDumps)
{
    Terminal3270 t;
    t.site.rawLog = true;
    t.Host("f5 c3 ff ef");
    EXPECT_EQ(t.site.log, "\r\n[RECV] : \r\nf5 c3 ff ef " + std::string(36, ' ') + " ....            \r\n");
    t.site.log.clear();
    t.Key(Tn3270::kPf1);
    EXPECT_EQ(t.site.log, "\r\n[SEND] : \r\nf1 40 40 " + std::string(39, ' ') + " .@@             \r\n");
}

struct BadCase {
    const char* name;
    const char* record;
    const char* row0;   // after "OK", the bad record, and a Write of "Z" at 5
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class Tn3270BadInput : public testing::TestWithParam<BadCase> {};

TEST_P(Tn3270BadInput, FailsTheRecordAndKeepsTheBuffer)
{
    Terminal3270 t;
    t.Host("f5 c3 d6 d2 ff ef");
    t.Host(std::string(GetParam().record) + " f1 c2 11 40 45 e9 ff ef");
    EXPECT_EQ(t.Row(0), GetParam().row0);
}

INSTANTIATE_TEST_SUITE_P(
    Records, Tn3270BadInput,
    testing::Values(BadCase{"address_80", "f1 c3 11 80 40 c1 ff ef", "OK   Z"},
                    BadCase{"address_bf_after_data", "f1 c3 11 40 42 c1 11 bf 40 c2 ff ef", "OKA  Z"},
                    BadCase{"repeat_with_graphic_escape", "f1 c3 3c 40 50 08 ff ef", "OK   Z"},
                    BadCase{"repeat_stop_beyond_buffer", "f1 c3 3c 07 ff c1 ff ef", "OK   Z"},
                    BadCase{"erase_stop_beyond_buffer", "f1 c3 12 3f ff ff ef", "OK   Z"},
                    BadCase{"pair_type_0_with_value", "f1 c3 28 00 01 c1 ff ef", "OK   Z"},
                    BadCase{"field_length_0", "f3 00 00 40 00 f1 c3 c1 ff ef", "OK   Z"},
                    BadCase{"field_length_1", "f3 00 01 40 00 f1 c3 c1 ff ef", "OK   Z"},
                    BadCase{"field_length_huge", "f3 ff ff 40 00 f1 c3 c1 ff ef", "OK   Z"},
                    BadCase{"outbound_length_4", "f3 00 04 40 00 ff ef", "OK   Z"},
                    BadCase{"sfe_pair_type_0_with_value", "f1 c3 29 01 00 05 ff ef", "OK   Z"},
                    BadCase{"outbound_inner_fails", "f3 00 09 40 00 f1 c3 11 80 40 ff ef", "OK   Z"}),
    twtest::NameOfCase());

TEST(Tn3270BadInputEnd, ARecordCutShortIsConsumed)
{
    Terminal3270 t;
    for (const char* cut : {"f1", "f1 c3 11 40", "f1 c3 1d", "f1 c3 29 01 c0", "f3 00", "f3 00 07 01 ff"}) {
        t.Host(cut);
        t.Host("f1 c2 11 40 40 e9 ff ef");
        EXPECT_EQ(t.Row(0), "Z") << cut;
    }
}
