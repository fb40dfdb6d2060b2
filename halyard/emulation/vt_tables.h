// The state tables of the VT-family emulations: each maps an input byte to
// the action code the interpreter runs.
#pragma once

#include <cstdint>

namespace Halyard {

// Action codes used by the VT family.
enum VtAction : uint8_t {
    // The numbers of both enums form one space, since a table entry doesn't say which enum it came
    // from. No value may appear twice.
    kActBell = 0, kActBackspace = 1, kActReturn = 2, kActPrint = 3, kActEnquiry = 4, kActEscape = 5,
    kActTab = 6, kActLineFeed = 8, kActShiftOut = 9, kActShiftIn = 10,
    kActLeaveVt52 = 11, kActKeypadApp = 12, kActKeypadNum = 13,
    kActSaveCursor = 20, kActRestoreCursor = 21, kActCsi = 24, kActOsc = 25, kActDesignate = 26,
    kActLineAttr = 27, kActHostLine = 28, kActTabSet = 31,
    kActIndex = 32, kActNextLine = 33, kActReverseIndex = 34, kActFullReset = 35, kActDesignation = 36,
    kActVt52Identify = 37, kActVt52Address = 38,
    // The codes from here to kActSs3 also exist with 10 added, for the VT320. That takes up 51 to
    // 60, so this block must stay contiguous and must not move without its offset.
    kActDcs = 41, kActSt = 42, kActLs1r = 43, kActLs2 = 44, kActLs2r = 45, kActLs3 = 46, kActLs3r = 47,
    kActControls = 48, kActSs2 = 49, kActSs3 = 50,
    kActCub = 70, kActCud = 71, kActCuf = 73, kActCup = 74, kActCuu = 76,
    kActDa102 = 77, kActDa220 = 78, kActDa2 = 79, kActDa2Xterm = 80, kActDa320 = 81, kActDa2Vt320 = 82,
    kActSkipOne = 85, kActSkipOneBrace = 86, kActStbm = 87, kActBang = 88, kActReqTParm = 89,
    kActDch = 90, kActDl = 91, kActDsr = 92, kActEch = 94, kActEd = 95, kActEl = 100,
    kActPrivate = 103, kActCupF = 104, kActCha = 105, kActVpa = 106, kActIch = 107, kActIl = 108,
    kActMc = 109, kActMode = 112, kActDigit = 115, kActSeparator = 116,
    kActCbt = 118, kActSd = 119, kActSu = 120, kActSgr = 123, kActSgr220 = 124, kActSgr320 = 125,
    kActTbc = 131,
    kActPrivMc = 147, kActPrivMode = 148, kActPrivEd = 149, kActPrivEl = 150, kActPrivDsr = 151,
    kActAlign = 152, kActDoubleHeight = 153, kActSingleWidth = 154, kActDoubleWidth = 155,
    kActQuote = 156, kActQuote320 = 157, kActDollar = 158,
    // Counting the computed ranges 51-60 and 134-146, every number from 0 to 162 is in use. A new
    // action starts at 163 and must fit in a byte.
    kActIgnore = 159, kActAbandon = 160, kActPrivDsr102 = 161, kActSubSeparator = 162,
};

// Action codes of the ANSI, SCO ANSI and Wyse emulations.
enum OtherAction : uint8_t {
    // These values fill the gaps left in VtAction, which is why they are not in sequence.
    kActAnsiFormFeed = 7,
    kActWyseProtectOn = 14, kActWyseProtectOff = 15, kActWyseWriteProtectOff = 16, kActWyseWriteProtectOn = 17,
    kActWyseFeature = 18, kActWyseGraphics = 19, kActAnsiSaveCursor = 22, kActAnsiRestoreCursor = 23,
    kActWyseClearTabs = 29, kActWyseClearTab = 30, kActWyseAddress = 39, kActWyseHome = 40,
    kActWyseDecimalAddress = 61, kActWyseBox = 62, kActWysePrintOn = 63, kActWyseHostLine = 64,
    kActWysePage = 65, kActWysePageAddress = 66, kActWyseProgram = 67, kActWyseProgramKey = 68,
    kActWyseSkipOne = 69, kActWyseRight = 72, kActWyseUp = 75, kActWyseId50 = 83, kActWyseId60 = 84,
    kActWyseReadCursor = 93, kActAnsiEd = 96, kActWyseEraseEol = 101, kActWyseEraseEos = 97,
    kActWyseClearAll = 98, kActWyseClear = 99, kActWyseInsertChar = 102,
    kActWysePrintControl = 110, kActWysePrintScreen = 111, kActWyseInsertOff = 113, kActWyseInsertOn = 114,
    kActWyseBackTab = 117, kActWyseIgnore = 121, kActWyseIgnore2 = 122,
    kActAnsiSgr = 126, kActWyseAttribute = 127, kActWyseLabel = 128, kActWyseEmbedded50 = 129,
    kActWyseEmbedded60 = 130, kActAnsiPrintCode = 132, kActAnsiPrivate = 133,
    // Both lie inside the range 134-146 that AnsiEquals computes from the final letter.
    kActAnsiForeground = 139, kActAnsiBackground = 140,
};

// The order matters: the kinds up to Vt52 index the arrays in AllTables, so a new kind must not be
// inserted among them without raising kVtKinds.
enum class VtKind { Vt102, Vt220, Vt320, Linux, Xterm, Vt52, Ansi, Wyse50, Wyse60, Dumb };

// Holds borrowed pointers, to be checked for null before use. Apart from ground, a table must not
// be indexed with a byte of 0x80 or above.
struct VtTables {
    const uint8_t* ground;     // 256 entries
    const uint8_t* escape;     // 128 entries each below; null where the kind has none
    const uint8_t* csi;
    const uint8_t* priv;
    const uint8_t* designate;
    const uint8_t* lineAttr;
};

// The reference stays valid until the program exits and is the same on each call for a kind.
const VtTables& TablesFor(VtKind kind);
// The ANSI table of the sequences introduced by ESC [ =.
const uint8_t* AnsiPrivateTable();

}  // namespace Halyard
