/*
 * Builds the byte-to-action tables that drive the terminal emulations and hands them out by kind.
 * Builder functions fill fixed-size tables in layers: a default for every byte first, then the
 * entries of the family, then those of one kind, so a later assignment replaces an earlier one. A
 * single AllTables object holds the results together with the VtTables records that point into
 * them. It is built on the first call of TablesFor or AnsiPrivateTable and is not changed
 * afterwards, so callers share the same pointers.
 */
#include "halyard/emulation/vt_tables.h"

#include <cstring>
#include <initializer_list>

namespace Halyard {

namespace {

// Indexed by a character as an unsigned number, so that a char literal
// names its entry.
struct Table256 {
    uint8_t e[256];
    uint8_t& operator[](unsigned char c) { return e[c]; }
};
// Covers 7-bit input only: operator[] does no range check, so an index of 0x80 or more reads past
// the end.
struct Table128 {
    uint8_t e[128];
    uint8_t& operator[](unsigned char c) { return e[c]; }
};

// Inside a sequence the C0 controls act, abandon it, or are ignored.
Table128 SequenceTable() {
    Table128 t;
    // The array starts uninitialised, so this fill is what gives a defined action to every byte
    // that a builder leaves out. An unknown final therefore ends its sequence.
    memset(t.e, kActAbandon, sizeof t.e);
    t.e[0x00] = kActIgnore;
    t.e[0x08] = kActBackspace;
    t.e[0x09] = kActTab;
    t.e[0x0A] = t.e[0x0B] = t.e[0x0C] = kActLineFeed;
    t.e[0x0D] = kActReturn;
    // An ESC within a sequence maps to the same action as in the ground state, so a new sequence
    // can begin there.
    t.e[0x1B] = kActEscape;
    return t;
}

// Layers the ground state: print everything, ignore the C0 controls, then name those that act.
// Bytes from 0x80 up stay printable except for the kinds given 8-bit controls below.
Table256 Ground(VtKind kind) {
    Table256 t;
    memset(t.e, kActPrint, sizeof t.e);
    for (int c = 0; c < 0x20; ++c)
        t.e[c] = kActIgnore;
    // Xterm prints DEL. Linux does too, although this line sets it to ignore, because the Linux
    // block below overwrites the entry.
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
    // These entries must come after the C0 loop, which would reset them to ignore. The second
    // range stops at 0x1A so that 0x1B keeps kActEscape.
    if (kind == VtKind::Linux) {
        for (int c : {0x01, 0x02, 0x03, 0x04, 0x06, 0x7F})
            t.e[c] = kActPrint;
        for (int c = 0x10; c <= 0x1A; ++c)
            t.e[c] = kActPrint;
    }
    // The 8-bit forms mirror ESC sequences: 0x84 gives the same action as ESC D, and 0x9B the same
    // as ESC [. Linux is left out, so there these bytes print.
    if (kind == VtKind::Vt220 || kind == VtKind::Vt320 || kind == VtKind::Xterm) {
        bool v320 = kind == VtKind::Vt320;
        t.e[0x84] = kActIndex;
        t.e[0x85] = kActNextLine;
        t.e[0x88] = kActTabSet;
        t.e[0x8D] = kActReverseIndex;
        // The VT320 variant lies 10 above the named code, as in Escape: kActSs2 is 49, so the
        // entry becomes 59. Both places must use the same offset.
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
    // The shifted codes run from 51 (kActDcs + 10) to 60 (kActSs3 + 10). They have no enumerators
    // of their own, so that range has to stay free in the header.
    int shift = kind == VtKind::Vt320 ? 10 : 0;   // VT320 has its own codes for the VT2 family
    t['7'] = kActSaveCursor;
    t['8'] = kActRestoreCursor;
    t['='] = kActKeypadApp;
    t['>'] = kActKeypadNum;
    t['<'] = kActLeaveVt52;
    t['['] = kActCsi;
    // A VT102 has no G2 and G3: their designations are read and never invoked.
    t['('] = t[')'] = t['*'] = t['+'] = kActDesignate;
    t['#'] = kActLineAttr;
    t['D'] = kActIndex;
    t['E'] = kActNextLine;
    t['H'] = kActTabSet;
    t['M'] = kActReverseIndex;
    t[']'] = kActOsc;
    t['&'] = kActHostLine;
    // Linux and Xterm fall into the last branch and share the VT220 code, just as 'c' does in Csi.
    t['Z'] = kind == VtKind::Vt102 ? kActDa102 : kind == VtKind::Vt320 ? kActDa320 : kActDa220;
    if (vt2) {
        t['-'] = t['.'] = t['/'] = kActDesignate;   // the 96-character sets of G1-G3
        t['c'] = kActFullReset;
        t['N'] = kActSs2 + shift;
        t['O'] = kActSs3 + shift;
        t['~'] = kActLs1r + shift;
        t['n'] = kActLs2 + shift;
        t['}'] = kActLs2r + shift;
        t['o'] = kActLs3 + shift;
        t['|'] = kActLs3r + shift;
        t[' '] = kActControls + shift;
        t['P'] = kActDcs + shift;
        t['\\'] = kActSt + shift;
    } else {
        t[' '] = kActSkipOne;   // S7C1T/S8C1T: read to their end, a VT102 has no 8-bit controls
    }
    return t;
}

// Starts from SequenceTable rather than Escape because the letters differ in meaning: 'D' moves
// the cursor left here but is an index in the ANSI-style set. '[' stays at abandon, so this kind
// never enters a CSI sequence.
Table128 Vt52Escape() {
    Table128 t = SequenceTable();
    t['A'] = kActCuu;
    t['B'] = kActCud;
    t['C'] = kActCuf;
    t['D'] = kActCub;
    t['F'] = kActShiftOut;
    t['G'] = kActShiftIn;
    t['H'] = kActCup;
    t['I'] = kActReverseIndex;
    t['J'] = kActEd;
    t['K'] = kActEl;
    t['Y'] = kActVt52Address;
    t['Z'] = kActVt52Identify;
    t['='] = kActKeypadApp;
    t['>'] = kActKeypadNum;
    t['<'] = kActLeaveVt52;
    return t;
}

// Adds digits and ';' to a table that reads numeric parameters. Without them the first digit would
// hit the abandon default.
void Parameters(Table128& t) {
    for (int c = '0'; c <= '9'; ++c)
        t.e[c] = kActDigit;
    t[';'] = kActSeparator;
}

// The cursor, editing, mode and report finals every CSI table has.
Table128 CommonCsi() {
    // The control characters come from SequenceTable, so a line feed or backspace in the middle of
    // a CSI sequence still acts.
    Table128 t = SequenceTable();
    Parameters(t);
    t['@'] = kActIch;
    t['A'] = kActCuu;
    t['B'] = kActCud;
    t['C'] = kActCuf;
    t['D'] = kActCub;
    t['G'] = kActCha;
    t['H'] = kActCup;
    t['f'] = kActCupF;
    t['J'] = kActEd;
    t['K'] = kActEl;
    t['L'] = kActIl;
    t['M'] = kActDl;
    t['P'] = kActDch;
    t['g'] = kActTbc;
    t['h'] = t['l'] = kActMode;
    t['i'] = kActMc;
    t['n'] = kActDsr;
    t['r'] = kActStbm;
    t['?'] = kActPrivate;
    return t;
}

// Adds to CommonCsi what differs between kinds. It must not be called for Vt52, which would take
// the default branch and get VT220 answers.
Table128 Csi(VtKind kind) {
    Table128 t = CommonCsi();
    t[':'] = kActSubSeparator;   // the colour forms of SGR carry sub-parameters
    bool vt2 = kind != VtKind::Vt102;
    switch (kind) {
    case VtKind::Vt102:
        t['c'] = kActDa102;
        t['>'] = kActDa2;   // read to its end and left unanswered
        t['m'] = kActSgr;
        t['x'] = kActReqTParm;
        t['!'] = t['"'] = kActSkipOne;   // DECSTR, DECSCA, DECSCL: read to their end and ignored
        break;
    case VtKind::Vt320:
        t['c'] = kActDa320;
        t['>'] = kActDa2Vt320;
        t['m'] = kActSgr320;
        t['"'] = kActQuote320;
        t['$'] = kActDollar;
        break;
    // Vt220, Linux and Xterm share this branch; only the '>' report tells Xterm apart.
    default:
        t['c'] = kActDa220;
        t['>'] = kind == VtKind::Xterm ? kActDa2Xterm : kActDa2;
        t['m'] = kActSgr220;
        t['"'] = kActQuote;
        break;
    }
    // Runs after the switch, so its '!' entry applies to every kind but VT102, which keeps the
    // kActSkipOne set above. Several finals reuse existing actions: 'e' acts as 'B', 'a' as 'C'
    // and '`' as 'G'.
    if (vt2) {
        t['e'] = kActCud;
        t['a'] = kActCuf;
        t['`'] = kActCha;
        t['d'] = kActVpa;
        t['X'] = kActEch;
        t['Z'] = kActCbt;
        t['!'] = kActBang;
        t['\''] = kActSkipOne;
        t['{'] = kActSkipOneBrace;
    }
    if (kind == VtKind::Xterm) {
        t['S'] = kActSu;
        t['T'] = kActSd;
    }
    return t;
}

// The table for sequences after ESC [ ?. It has no ':' entry, so a sub-parameter separator
// abandons the sequence here, unlike in Csi.
Table128 Private(VtKind kind) {
    Table128 t = SequenceTable();
    Parameters(t);
    t['h'] = t['l'] = kActPrivMode;
    t['i'] = kActPrivMc;
    if (kind == VtKind::Vt102) {
        t['n'] = kActPrivDsr102;
    } else {
        t['J'] = kActPrivEd;
        t['K'] = kActPrivEl;
        t['n'] = kActPrivDsr;
    }
    return t;
}

// The byte that names a character set after an introducer such as ESC (. Any printable byte not
// listed abandons the sequence, so new sets need an entry here as well as support in the action.
Table128 Designate(VtKind kind) {
    Table128 t = SequenceTable();
    for (int c : {'0', '1', '2', 'A', 'B'})
        t.e[c] = kActDesignation;
    if (kind != VtKind::Vt102)
        for (int c : {'6', '<', 'E', 'K'})
            t.e[c] = kActDesignation;
    return t;
}

// The byte after ESC #. One table serves every kind that has the sequence, as it doesn't depend on
// the kind.
Table128 LineAttr() {
    Table128 t = SequenceTable();
    t['3'] = t['4'] = kActDoubleHeight;
    t['5'] = kActSingleWidth;
    t['6'] = kActDoubleWidth;
    t['8'] = kActAlign;
    return t;
}

Table256 AnsiGround() {
    Table256 t;
    // Unlike Ground, no loop ignores the C0 range: a control without an entry below, such as 0x0E
    // or 0x01, is printed.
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

// Has no entries for '(' or '#', so it never yields kActDesignate or kActLineAttr. That is why the
// ANSI record can leave those two tables null.
Table128 AnsiEscape() {
    Table128 t = SequenceTable();
    t['7'] = kActSaveCursor;
    t['8'] = kActRestoreCursor;
    t['D'] = kActIndex;
    t['E'] = kActNextLine;
    t['H'] = kActTabSet;
    t['M'] = kActReverseIndex;
    t['['] = kActCsi;
    t[']'] = kActOsc;
    t['&'] = kActHostLine;
    t['m'] = kActAnsiSgr;
    return t;
}

Table128 AnsiCsi() {
    Table128 t = CommonCsi();
    // Replaces the shared 'J' entry, as 'g' below replaces the tab clear of CommonCsi. These lines
    // must follow the CommonCsi call.
    t['J'] = kActAnsiEd;
    t['X'] = kActEch;
    t['Z'] = kActCbt;
    t['S'] = kActSu;
    t['T'] = t['^'] = kActSd;
    t['g'] = kActAnsiPrintCode;
    t['s'] = kActAnsiSaveCursor;
    t['u'] = kActAnsiRestoreCursor;
    t['m'] = kActAnsiSgr;
    // Leads to the table from AnsiEquals, which has no slot in VtTables and is fetched through
    // AnsiPrivateTable.
    t['='] = kActAnsiPrivate;
    return t;
}

Table128 AnsiPrivate() {
    Table128 t = SequenceTable();
    Parameters(t);
    t['h'] = t['l'] = kActPrivMode;
    t['i'] = kActPrivMc;
    return t;
}

// ESC [ = : every final but F and G is taken and ignored; ESC does not restart here.
Table128 AnsiEquals() {
    Table128 t = SequenceTable();
    Parameters(t);
    t.e[0x1B] = kActAbandon;
    // Codes 134 to 146 are computed, one per letter: 'A' gives 134 and 'M' gives 146. 'F' gives
    // 139 and 'G' 140, the very values of the two enumerators assigned next, so the three must be
    // renumbered together.
    for (int c = 'A'; c <= 'M'; ++c)
        t.e[c] = (uint8_t)(134 + (c - 'A'));
    t['F'] = kActAnsiForeground;
    t['G'] = kActAnsiBackground;
    return t;
}

// Vertical tab and form feed move the cursor up and right here instead of feeding a line.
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
    // Several bytes share one action, and RunWyse tells them apart by the byte it is passed. On a
    // Wyse 60, 0x18 stays ignored.
    t.e[0x12] = t.e[0x14] = kActWysePrintControl;
    if (!wyse60)
        t.e[0x18] = kActWysePrintControl;
    t.e[0x1A] = kActWyseClear;
    t.e[0x1B] = kActEscape;
    t.e[0x1E] = kActWyseHome;
    return t;
}

// Shares SequenceTable with the VT kinds but gives most letters another meaning: '(' switches
// write protection rather than designating a set. Actions that do the same work, such as kActIl
// and kActDch, are reused.
Table128 WyseEscape(bool wyse60) {
    Table128 t = SequenceTable();
    t[' '] = wyse60 ? kActWyseId60 : kActWyseId50;
    t['&'] = kActWyseProtectOn;
    t['\''] = kActWyseProtectOff;
    t['('] = kActWyseWriteProtectOff;
    t[')'] = kActWyseWriteProtectOn;
    t['*'] = t['+'] = kActWyseClearAll;
    t[':'] = t[';'] = kActWyseClear;
    t['0'] = kActWyseClearTabs;
    t['1'] = kActTabSet;
    t['2'] = kActWyseClearTab;
    t['='] = kActWyseAddress;
    t['?'] = kActWyseReadCursor;
    t['A'] = kActWyseAttribute;
    t['E'] = kActIl;
    t['F'] = kActWyseLabel;
    t['G'] = wyse60 ? kActWyseEmbedded60 : kActWyseEmbedded50;
    t['H'] = kActWyseGraphics;
    t['I'] = kActWyseBackTab;
    t['O'] = t['X'] = kActWyseIgnore;
    t['u'] = kActWyseIgnore2;
    t['P'] = kActWysePrintScreen;
    t['Q'] = kActWyseInsertChar;
    t['R'] = kActDl;
    t['T'] = t['t'] = kActWyseEraseEol;
    t['W'] = kActDch;
    t['Y'] = t['y'] = kActWyseEraseEos;
    t[']'] = kActOsc;
    t['`'] = kActWyseFeature;
    t['a'] = kActWyseDecimalAddress;
    t['c'] = kActWyseBox;
    t['e'] = kActWyseHostLine;
    t['i'] = kActTab;
    t['j'] = kActReverseIndex;
    t['q'] = kActWyseInsertOn;
    t['r'] = kActWyseInsertOff;
    t['{'] = kActWyseHome;
    // On a Wyse 50 these finals keep the abandon default.
    if (wyse60) {
        t['d'] = kActWysePrintOn;
        t['w'] = kActWysePage;
        t['-'] = kActWysePageAddress;
        t['z'] = kActWyseProgram;
        t['Z'] = kActWyseProgramKey;
        t['~'] = kActWyseSkipOne;
    }
    return t;
}

// Every control without an entry prints, ESC included. No entry yields kActEscape, which is why
// this kind can have a null escape table.
Table256 DumbGround() {
    Table256 t;
    memset(t.e, kActPrint, sizeof t.e);
    t.e[0x08] = kActBackspace;
    t.e[0x09] = kActTab;
    t.e[0x0A] = t.e[0x0B] = t.e[0x0C] = kActLineFeed;
    t.e[0x0D] = kActReturn;
    return t;
}

// Counts the leading VtKind values, Vt102 to Vt52, that index the arrays. Ansi is number 6 and
// must not be used as an index.
const int kVtKinds = 6;

// The VtTables members point into the arrays of the same object, so a copy would still refer to
// the original's tables. It is built in place and kept as one static.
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
                // VT52 has no CSI, private, designation or line attribute sequences, and its two
                // tables yield no action that would lead to one.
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
    // A function-local static is initialised once, even when threads race to the first call, and
    // lives until the program exits.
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
    // The cast is in range only because the kinds from Ansi on have their own cases. A kind added
    // after Vt52 needs a case too, or it would index past sets.
    default: return tables.sets[(int)kind];
    }
}

const uint8_t* AnsiPrivateTable() { return Tables().ansiEquals.e; }

}  // namespace Halyard
