#include "halyard/emulation/vt_tables.h"

#include <cstring>
#include <initializer_list>

namespace Halyard {

namespace {

struct Table256 { uint8_t e[256]; };
struct Table128 { uint8_t e[128]; };

// Inside a sequence the C0 controls act, abandon it, or are ignored.
Table128 SequenceTable() {
    Table128 t;
    memset(t.e, kActAbandon, sizeof t.e);
    t.e[0x00] = kActIgnore;
    t.e[0x08] = kActBackspace;
    t.e[0x09] = kActTab;
    t.e[0x0A] = t.e[0x0B] = t.e[0x0C] = kActLineFeed;
    t.e[0x0D] = kActReturn;
    t.e[0x1B] = kActEscape;
    return t;
}

Table256 Ground(VtKind kind) {
    Table256 t;
    memset(t.e, kActPrint, sizeof t.e);
    for (int c = 0; c < 0x20; ++c)
        t.e[c] = kActIgnore;
    t.e[0x7F] = kind == VtKind::Xterm ? kActPrint : kActIgnore;
    t.e[0x05] = kActEnquiry;
    t.e[0x07] = kActBell;
    t.e[0x08] = kActBackspace;
    t.e[0x09] = kActTab;
    t.e[0x0A] = t.e[0x0B] = t.e[0x0C] = kActLineFeed;
    t.e[0x0D] = kActReturn;
    t.e[0x0E] = kind == VtKind::Vt52 ? kActIgnore : kActShiftOut;
    t.e[0x0F] = kind == VtKind::Vt52 ? kActIgnore : kActShiftIn;
    t.e[0x1B] = kActEscape;
    if (kind == VtKind::Linux) {
        for (int c : {0x01, 0x02, 0x03, 0x04, 0x06, 0x7F})
            t.e[c] = kActPrint;
        for (int c = 0x10; c <= 0x1A; ++c)
            t.e[c] = kActPrint;
    }
    if (kind == VtKind::Vt220 || kind == VtKind::Vt320 || kind == VtKind::Xterm) {
        bool v320 = kind == VtKind::Vt320;
        t.e[0x84] = kActIndex;
        t.e[0x85] = kActNextLine;
        t.e[0x88] = kActTabSet;
        t.e[0x8D] = kActReverseIndex;
        t.e[0x8E] = v320 ? kActSs2 + 10 : kActSs2;
        t.e[0x8F] = v320 ? kActSs3 + 10 : kActSs3;
        t.e[0x9B] = kActCsi;
        t.e[0x9C] = v320 ? kActSt + 10 : kActSt;
    }
    return t;
}

Table128 Escape(VtKind kind) {
    Table128 t = SequenceTable();
    bool vt2 = kind != VtKind::Vt102;
    int shift = kind == VtKind::Vt320 ? 10 : 0;   // VT320 has its own codes for the VT2 family
    t.e['7'] = kActSaveCursor;
    t.e['8'] = kActRestoreCursor;
    t.e['='] = kActKeypadApp;
    t.e['>'] = kActKeypadNum;
    t.e['<'] = kActLeaveVt52;
    t.e['['] = kActCsi;
    // A VT102 has no G2 and G3: their designations are read and never invoked.
    t.e['('] = t.e[')'] = t.e['*'] = t.e['+'] = kActDesignate;
    t.e['#'] = kActLineAttr;
    t.e['D'] = kActIndex;
    t.e['E'] = kActNextLine;
    t.e['H'] = kActTabSet;
    t.e['M'] = kActReverseIndex;
    t.e[']'] = kActOsc;
    t.e['&'] = kActHostLine;
    t.e['Z'] = kind == VtKind::Vt102 ? kActDa102 : kind == VtKind::Vt320 ? kActDa320 : kActDa220;
    if (vt2) {
        t.e['-'] = t.e['.'] = t.e['/'] = kActDesignate;   // the 96-character sets of G1-G3
        t.e['c'] = kActFullReset;
        t.e['N'] = kActSs2 + shift;
        t.e['O'] = kActSs3 + shift;
        t.e['~'] = kActLs1r + shift;
        t.e['n'] = kActLs2 + shift;
        t.e['}'] = kActLs2r + shift;
        t.e['o'] = kActLs3 + shift;
        t.e['|'] = kActLs3r + shift;
        t.e[' '] = kActControls + shift;
        t.e['P'] = kActDcs + shift;
        t.e['\\'] = kActSt + shift;
    }
    return t;
}

Table128 Vt52Escape() {
    Table128 t = SequenceTable();
    t.e['A'] = kActCuu;
    t.e['B'] = kActCud;
    t.e['C'] = kActCuf;
    t.e['D'] = kActCub;
    t.e['F'] = kActShiftOut;
    t.e['G'] = kActShiftIn;
    t.e['H'] = kActCup;
    t.e['I'] = kActReverseIndex;
    t.e['J'] = kActEd;
    t.e['K'] = kActEl;
    t.e['Y'] = kActVt52Address;
    t.e['Z'] = kActVt52Identify;
    t.e['='] = kActKeypadApp;
    t.e['>'] = kActKeypadNum;
    t.e['<'] = kActLeaveVt52;
    return t;
}

void Parameters(Table128& t) {
    for (int c = '0'; c <= '9'; ++c)
        t.e[c] = kActDigit;
    t.e[';'] = kActSeparator;
}

// The cursor, editing, mode and report finals every CSI table has.
Table128 CommonCsi() {
    Table128 t = SequenceTable();
    Parameters(t);
    t.e['@'] = kActIch;
    t.e['A'] = kActCuu;
    t.e['B'] = kActCud;
    t.e['C'] = kActCuf;
    t.e['D'] = kActCub;
    t.e['G'] = kActCha;
    t.e['H'] = kActCup;
    t.e['f'] = kActCupF;
    t.e['J'] = kActEd;
    t.e['K'] = kActEl;
    t.e['L'] = kActIl;
    t.e['M'] = kActDl;
    t.e['P'] = kActDch;
    t.e['g'] = kActTbc;
    t.e['h'] = t.e['l'] = kActMode;
    t.e['i'] = kActMc;
    t.e['n'] = kActDsr;
    t.e['r'] = kActStbm;
    t.e['?'] = kActPrivate;
    return t;
}

Table128 Csi(VtKind kind) {
    Table128 t = CommonCsi();
    bool vt2 = kind != VtKind::Vt102;
    switch (kind) {
    case VtKind::Vt102:
        t.e['c'] = kActDa102;
        t.e['>'] = kActDa2;   // read to its end and left unanswered
        t.e['m'] = kActSgr;
        t.e['x'] = kActReqTParm;
        break;
    case VtKind::Vt320:
        t.e['c'] = kActDa320;
        t.e['>'] = kActDa2Vt320;
        t.e['m'] = kActSgr320;
        t.e['"'] = kActQuote320;
        t.e['$'] = kActDollar;
        break;
    default:
        t.e['c'] = kActDa220;
        t.e['>'] = kind == VtKind::Xterm ? kActDa2Xterm : kActDa2;
        t.e['m'] = kActSgr220;
        t.e['"'] = kActQuote;
        break;
    }
    if (vt2) {
        t.e['e'] = kActCud;
        t.e['a'] = kActCuf;
        t.e['`'] = kActCha;
        t.e['d'] = kActVpa;
        t.e['X'] = kActEch;
        t.e['Z'] = kActCbt;
        t.e['!'] = kActBang;
        t.e['\''] = kActSkipOne;
        t.e['{'] = kActSkipOneBrace;
    }
    if (kind == VtKind::Xterm) {
        t.e['S'] = kActSu;
        t.e['T'] = kActSd;
    }
    return t;
}

Table128 Private(VtKind kind) {
    Table128 t = SequenceTable();
    Parameters(t);
    t.e['h'] = t.e['l'] = kActPrivMode;
    t.e['i'] = kActPrivMc;
    if (kind == VtKind::Vt102) {
        t.e['n'] = kActPrivDsr102;
    } else {
        t.e['J'] = kActPrivEd;
        t.e['K'] = kActPrivEl;
        t.e['n'] = kActPrivDsr;
    }
    return t;
}

Table128 Designate(VtKind kind) {
    Table128 t = SequenceTable();
    for (int c : {'0', '1', '2', 'A', 'B'})
        t.e[c] = kActDesignation;
    if (kind != VtKind::Vt102)
        for (int c : {'6', '<', 'E', 'K'})
            t.e[c] = kActDesignation;
    return t;
}

Table128 LineAttr() {
    Table128 t = SequenceTable();
    t.e['3'] = t.e['4'] = kActDoubleHeight;
    t.e['5'] = kActSingleWidth;
    t.e['6'] = kActDoubleWidth;
    t.e['8'] = kActAlign;
    return t;
}

Table256 AnsiGround() {
    Table256 t;
    memset(t.e, kActPrint, sizeof t.e);
    t.e[0x00] = t.e[0x18] = t.e[0x7F] = kActIgnore;
    t.e[0x05] = kActEnquiry;
    t.e[0x07] = kActBell;
    t.e[0x08] = kActBackspace;
    t.e[0x09] = kActTab;
    t.e[0x0A] = t.e[0x0B] = kActLineFeed;
    t.e[0x0C] = kActAnsiFormFeed;
    t.e[0x0D] = kActReturn;
    t.e[0x1B] = kActEscape;
    return t;
}

Table128 AnsiEscape() {
    Table128 t = SequenceTable();
    t.e['7'] = kActSaveCursor;
    t.e['8'] = kActRestoreCursor;
    t.e['D'] = kActIndex;
    t.e['E'] = kActNextLine;
    t.e['H'] = kActTabSet;
    t.e['M'] = kActReverseIndex;
    t.e['['] = kActCsi;
    t.e[']'] = kActOsc;
    t.e['&'] = kActHostLine;
    t.e['m'] = kActAnsiSgr;
    return t;
}

Table128 AnsiCsi() {
    Table128 t = CommonCsi();
    t.e['J'] = kActAnsiEd;
    t.e['X'] = kActEch;
    t.e['Z'] = kActCbt;
    t.e['S'] = kActSu;
    t.e['T'] = t.e['^'] = kActSd;
    t.e['g'] = kActAnsiPrintCode;
    t.e['s'] = kActAnsiSaveCursor;
    t.e['u'] = kActAnsiRestoreCursor;
    t.e['m'] = kActAnsiSgr;
    t.e['='] = kActAnsiPrivate;
    return t;
}

Table128 AnsiPrivate() {
    Table128 t = SequenceTable();
    Parameters(t);
    t.e['h'] = t.e['l'] = kActPrivMode;
    t.e['i'] = kActPrivMc;
    return t;
}

// ESC [ = : every final but F and G is taken and ignored; ESC does not restart here.
Table128 AnsiEquals() {
    Table128 t = SequenceTable();
    Parameters(t);
    t.e[0x1B] = kActAbandon;
    for (int c = 'A'; c <= 'M'; ++c)
        t.e[c] = (uint8_t)(134 + (c - 'A'));
    t.e['F'] = kActAnsiForeground;
    t.e['G'] = kActAnsiBackground;
    return t;
}

Table256 WyseGround(bool wyse60) {
    Table256 t;
    memset(t.e, kActPrint, sizeof t.e);
    for (int c = 0; c < 0x20; ++c)
        t.e[c] = kActIgnore;
    t.e[0x7F] = kActIgnore;
    t.e[0x07] = kActBell;
    t.e[0x08] = kActBackspace;
    t.e[0x09] = kActTab;
    t.e[0x0A] = kActLineFeed;
    t.e[0x0B] = kActWyseUp;
    t.e[0x0C] = kActWyseRight;
    t.e[0x0D] = kActReturn;
    t.e[0x12] = t.e[0x14] = kActWysePrintControl;
    if (!wyse60)
        t.e[0x18] = kActWysePrintControl;
    t.e[0x1A] = kActWyseClear;
    t.e[0x1B] = kActEscape;
    t.e[0x1E] = kActWyseHome;
    return t;
}

Table128 WyseEscape(bool wyse60) {
    Table128 t = SequenceTable();
    t.e[' '] = wyse60 ? kActWyseId60 : kActWyseId50;
    t.e['&'] = kActWyseProtectOn;
    t.e['\''] = kActWyseProtectOff;
    t.e['('] = kActWyseWriteProtectOff;
    t.e[')'] = kActWyseWriteProtectOn;
    t.e['*'] = t.e['+'] = kActWyseClearAll;
    t.e[':'] = t.e[';'] = kActWyseClear;
    t.e['0'] = kActWyseClearTabs;
    t.e['1'] = kActTabSet;
    t.e['2'] = kActWyseClearTab;
    t.e['='] = kActWyseAddress;
    t.e['?'] = kActWyseReadCursor;
    t.e['A'] = kActWyseAttribute;
    t.e['E'] = kActIl;
    t.e['F'] = kActWyseLabel;
    t.e['G'] = wyse60 ? kActWyseEmbedded60 : kActWyseEmbedded50;
    t.e['H'] = kActWyseGraphics;
    t.e['I'] = kActWyseBackTab;
    t.e['O'] = t.e['X'] = kActWyseIgnore;
    t.e['u'] = kActWyseIgnore2;
    t.e['P'] = kActWysePrintScreen;
    t.e['Q'] = kActWyseInsertChar;
    t.e['R'] = kActDl;
    t.e['T'] = t.e['t'] = kActWyseEraseEol;
    t.e['W'] = kActDch;
    t.e['Y'] = t.e['y'] = kActWyseEraseEos;
    t.e[']'] = kActOsc;
    t.e['`'] = kActWyseFeature;
    t.e['a'] = kActWyseDecimalAddress;
    t.e['c'] = kActWyseBox;
    t.e['e'] = kActWyseHostLine;
    t.e['i'] = kActTab;
    t.e['j'] = kActReverseIndex;
    t.e['q'] = kActWyseInsertOn;
    t.e['r'] = kActWyseInsertOff;
    t.e['{'] = kActWyseHome;
    if (wyse60) {
        t.e['d'] = kActWysePrintOn;
        t.e['w'] = kActWysePage;
        t.e['-'] = kActWysePageAddress;
        t.e['z'] = kActWyseProgram;
        t.e['Z'] = kActWyseProgramKey;
        t.e['~'] = kActWyseSkipOne;
    }
    return t;
}

Table256 DumbGround() {
    Table256 t;
    memset(t.e, kActPrint, sizeof t.e);
    t.e[0x08] = kActBackspace;
    t.e[0x09] = kActTab;
    t.e[0x0A] = t.e[0x0B] = t.e[0x0C] = kActLineFeed;
    t.e[0x0D] = kActReturn;
    return t;
}

const int kVtKinds = 6;

struct AllTables {
    Table256 ground[kVtKinds];
    Table128 escape[kVtKinds], csi[kVtKinds], priv[kVtKinds], designate[kVtKinds];
    Table128 lineAttr;
    VtTables sets[kVtKinds];
    Table256 ansiGround, wyse50Ground, wyse60Ground, dumbGround;
    Table128 ansiEscape, ansiCsi, ansiPriv, ansiEquals, wyse50Escape, wyse60Escape;
    VtTables ansi, wyse50, wyse60, dumb;

    AllTables() {
        lineAttr = LineAttr();
        for (int i = 0; i < kVtKinds; ++i) {
            VtKind kind = (VtKind)i;
            ground[i] = Ground(kind);
            if (kind == VtKind::Vt52) {
                escape[i] = Vt52Escape();
                sets[i] = {ground[i].e, escape[i].e, nullptr, nullptr, nullptr, nullptr};
                continue;
            }
            escape[i] = Escape(kind);
            csi[i] = Csi(kind);
            priv[i] = Private(kind);
            designate[i] = Designate(kind);
            sets[i] = {ground[i].e, escape[i].e, csi[i].e, priv[i].e, designate[i].e, lineAttr.e};
        }
        ansiGround = AnsiGround();
        ansiEscape = AnsiEscape();
        ansiCsi = AnsiCsi();
        ansiPriv = AnsiPrivate();
        ansiEquals = AnsiEquals();
        ansi = {ansiGround.e, ansiEscape.e, ansiCsi.e, ansiPriv.e, nullptr, nullptr};
        wyse50Ground = WyseGround(false);
        wyse50Escape = WyseEscape(false);
        wyse50 = {wyse50Ground.e, wyse50Escape.e, nullptr, nullptr, nullptr, nullptr};
        wyse60Ground = WyseGround(true);
        wyse60Escape = WyseEscape(true);
        wyse60 = {wyse60Ground.e, wyse60Escape.e, nullptr, nullptr, nullptr, nullptr};
        dumbGround = DumbGround();
        dumb = {dumbGround.e, nullptr, nullptr, nullptr, nullptr, nullptr};
    }
};

const AllTables& Tables() {
    static const AllTables tables;
    return tables;
}

}  // namespace

const VtTables& TablesFor(VtKind kind) {
    const AllTables& tables = Tables();
    switch (kind) {
    case VtKind::Ansi: return tables.ansi;
    case VtKind::Wyse50: return tables.wyse50;
    case VtKind::Wyse60: return tables.wyse60;
    case VtKind::Dumb: return tables.dumb;
    default: return tables.sets[(int)kind];
    }
}

const uint8_t* AnsiPrivateTable() { return Tables().ansiEquals.e; }

}  // namespace Halyard
