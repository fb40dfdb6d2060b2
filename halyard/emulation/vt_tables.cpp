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
    t.e['('] = t.e[')'] = kActDesignate;
    t.e['#'] = kActLineAttr;
    t.e['D'] = kActIndex;
    t.e['E'] = kActNextLine;
    t.e['H'] = kActTabSet;
    t.e['M'] = kActReverseIndex;
    t.e[']'] = kActOsc;
    t.e['&'] = kActHostLine;
    t.e['Z'] = kind == VtKind::Vt102 ? kActDa102 : kind == VtKind::Vt320 ? kActDa320 : kActDa220;
    if (vt2) {
        t.e['*'] = t.e['+'] = kActDesignate;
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

Table128 Csi(VtKind kind) {
    Table128 t = SequenceTable();
    Parameters(t);
    bool vt2 = kind != VtKind::Vt102;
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
    switch (kind) {
    case VtKind::Vt102:
        t.e['c'] = kActDa102;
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

struct AllTables {
    Table256 ground[6];
    Table128 escape[6], csi[6], priv[6], designate[6];
    Table128 lineAttr;
    VtTables sets[6];

    AllTables() {
        lineAttr = LineAttr();
        for (int i = 0; i < 6; ++i) {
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
    }
};

}  // namespace

const VtTables& TablesFor(VtKind kind) {
    static const AllTables tables;
    return tables.sets[(int)kind];
}

}  // namespace Halyard
