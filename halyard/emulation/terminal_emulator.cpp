/*
 * Turns the bytes received from the host into screen operations, mode changes and replies.
 * ProcessData gives runs of text, whole UTF-8 characters and colour changes a short cut; other
 * bytes go to Byte, which looks up an action in the table of the current state and hands it to
 * Run. Run either moves the parser to another state and returns, or acts and goes back to the
 * ground state. Sequences that need a further byte set more_, which takes precedence over the
 * tables until MoreByte has dealt with it. Actions that move the cursor or edit cells generally
 * call FlushPending first.
 */
#include "halyard/emulation/terminal_emulator.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "halyard/emulation/line_feeds_ahead.h"
#include "halyard/screen/char_width.h"

namespace Halyard {

namespace {

// Columns from here on have no tab stop: SetTabStop ignores them and IsTabStop answers false.
const int kTabColumns = 32000;

// Used to build the numeric parts of the cursor position reports.
std::string Number(int n) { return std::to_string(n); }

// The entry of the fixed part of the 256-colour palette (the 6x6x6 cube and
// the grey ramp) nearest to a 24-bit colour; the first 16 are user-set.
int NearestPaletteColour(int r, int g, int b) {
    // The six intensities a cube axis can take. The thresholds in level lie midway between
    // neighbours, so 100 gives level 1 (95) and 116 gives level 2 (135).
    static const int kLevels[6] = {0, 95, 135, 175, 215, 255};
    // The nearest level; halfway between two, the lower.
    auto level = [](int v) { return v <= 47 ? 0 : v <= 115 ? 1 : v <= 155 ? 2 : v <= 195 ? 3 : v <= 235 ? 4 : 5; };
    // Squared distances are enough, as they are only compared with each other; the largest, 3 *
    // 255 * 255, fits easily in an int.
    auto distance = [&](int cr, int cg, int cb) {
        return (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b);
    };
    int lr = level(r), lg = level(g), lb = level(b);
    // Red counts in steps of 36, green in steps of 6 and blue in steps of 1. For (255, 135, 0) the
    // levels are 5, 2 and 0, which gives 16 + 180 + 12 = 208.
    int cube = 16 + 36 * lr + 6 * lg + lb;
    int cubeDistance = distance(kLevels[lr], kLevels[lg], kLevels[lb]);
    // The ramp runs 8, 18, ... 238, and subtracting 3 before the division rounds the average to
    // the nearest entry: 128 gives step 12, which is grey 128, while 13 gives step 1, which is 18.
    // The clamp keeps near-black and near-white within the 24 entries.
    int step = std::min(std::max(((r + g + b) / 3 - 3) / 10, 0), 23);
    int grey = 8 + 10 * step;
    // The comparison is strict, so a tie goes to the cube: black and white, which the cube holds
    // exactly, become 16 and 231.
    return distance(grey, grey, grey) < cubeDistance ? 232 + step : cube;
}

}  // namespace

// The tab stop table gets its size here and keeps it; Reset only refills it. The two configured
// flags remember what kind_ cannot tell, since SCOANSI shares its kind with ANSI.
TerminalEmulator::TerminalEmulator(TermScreen* screen, ITermSessionSite* site, const EmulatorOptions& options)
    : screen_(screen), site_(site), options_(options), tabStops_(kTabColumns, 0), ansiPrivate_(AnsiPrivateTable()),
      scoAnsiConfigured_(options.emulation == "SCOANSI"), dumbConfigured_(options.emulation == "Dumb") {
    // A restore that arrives before any save must bring back the configured wrapping, so the saved
    // state is seeded with it.
    saved_.autoWrap = options.lineWrap;
    // The tables are chosen before Reset, because Reset puts the parser back into their ground
    // state.
    SetEmulation(options.emulation);
    Reset();
}

TerminalEmulator::~TerminalEmulator() = default;

// Picks the parser tables for a configured name; a name not listed becomes a VT102. Leaving VT52
// mode calls this again to get the configured tables back, so it must leave modes, character sets
// and colours as they are.
void TerminalEmulator::SetEmulation(const std::string& name) {
    if (name == "WYSE50")
        kind_ = VtKind::Wyse50;
    else if (name == "WYSE60")
        kind_ = VtKind::Wyse60;
    else if (name == "ANSI" || name == "SCOANSI")
        kind_ = VtKind::Ansi;
    else if (name == "Linux")
        kind_ = VtKind::Linux;
    else if (name == "VT220")
        kind_ = VtKind::Vt220;
    else if (name == "VT320")
        kind_ = VtKind::Vt320;
    else if (name == "Xterm")
        kind_ = VtKind::Xterm;
    else if (name == "Dumb")
        kind_ = VtKind::Dumb;
    else
        kind_ = VtKind::Vt102;
    // A state the emulation lacks keeps its table: none of its actions leads there.
    const VtTables& chosen = TablesFor(kind_);
    // Pointers to members let one loop treat the six state tables alike. A null entry stands for a
    // state the emulation lacks.
    const uint8_t* VtTables::*states[] = {&VtTables::ground, &VtTables::escape, &VtTables::csi,
                                           &VtTables::priv, &VtTables::designate, &VtTables::lineAttr};
    for (auto state : states)
        if (chosen.*state || !(tables_.*state))
            tables_.*state = chosen.*state;
    ToGround();
}

// Puts modes, parser, strings, printing, tab stops, prefixes and colours back to their starting
// values. The text on the screen and the history stay; ResetTerminal clears those as well.
void TerminalEmulator::Reset() {
    ResetModes();
    ToGround();
    ClearParameters();
    more_ = More::None;
    dcsState_ = keyNumber_ = 0;
    hexHigh_ = -1;
    keyString_.clear();
    EndOsc();
    hostLine_ = false;
    hostLineText_.clear();
    passThrough_ = false;
    // Ends an open print job even when bufferPassThrough would have kept it for the next printer
    // sequence.
    StopPrinting();
    mouseMode_ = 0;
    // Stops a host has set anywhere in the table are dropped before the default ones are laid at
    // columns 8, 16, 24 and so on, counted from zero.
    std::fill(tabStops_.begin(), tabStops_.end(), 0);
    for (int c = 8; c < kTabColumns; c += 8)
        tabStops_[c] = 1;
    SetPrefixes(false);
    screen_->SetForeground(-1);
    screen_->SetBackground(-1);
    std::fill(pageAttributes_, pageAttributes_ + 8, 0);
}

// The softer reset, which also serves the sequence ending in "!p" and ESC c when hardResetOnEscC
// is off. Modes with an option return to the configured value, not to a fixed one. Tab stops,
// colours, reply prefixes and the parser state are not touched.
void TerminalEmulator::ResetModes() {
    insertMode_ = false;
    originMode_ = false;
    autoWrap_ = options_.lineWrap;
    keypadMode_ = options_.keypadMode;
    cursorKeyMode_ = options_.cursorKeyMode;
    newlineMode_ = options_.newlineMode;
    screen_->SetScrollRegion(0, screen_->GetRows() - 1);
    // What is pending is flushed before the cursor leaves it, with the repaint deferred.
    // insertMode_ is already off here, hence the plain false.
    screen_->Flush(false, true);
    screen_->SetCursorRow(0);
    screen_->SetCursorColumn(0, true);
    screen_->SetReverseScreen(false);
    attributes_ = 0;
    designateTarget_ = 0;
    designate96_ = false;
    nrcMode_ = false;
    // A null entry in g_ means that bytes are not mapped and go to the transformer; TakeText and
    // PrintChar both depend on that.
    g_[0] = CharsetForFinal(options_.defaultScs);
    g_[1] = g_[2] = g_[3] = kSpecialGraphics;
    // Both halves start on G0, so bytes from 0x80 up use the same set as ASCII until a locking
    // shift says otherwise.
    gl_ = gr_ = 0;
    singleShift2_ = singleShift3_ = false;
    screen_->SetCursorVisible(true);
}

// Chooses between the one-byte introducers 0x9B and 0x8F and their two-byte forms ESC [ and ESC O.
// MapKey and the replies built on csiPrefix_ follow the choice at once; replies written out with
// ESC keep the 7-bit form.
void TerminalEmulator::SetPrefixes(bool eightBit) {
    eightBit_ = eightBit;
    csiPrefix_ = eightBit ? "\x9b" : "\033[";
    ss3Prefix_ = eightBit ? "\x8f" : "\033O";
}

// Afterwards paramIndex_ is 0 and params_[0] is 0, so a sequence without numbers looks the same as
// one with a single 0.
void TerminalEmulator::ClearParameters() {
    paramIndex_ = 0;
    subParameters_ = 0;
    std::fill(params_, params_ + kMaxParameters, 0);
}

void TerminalEmulator::ProcessData(const uint8_t* data, size_t length) {
    // While output is suspended a given text is not read at all.
    if (site_->IsOutputSuspended())
        return;
    // What a sequence left uncommitted is read again with this text, as the
    // session's receive buffer keeps it.
    std::string joined;
    // joined is declared outside this block because data and the reader point into it until the
    // end of the method.
    if (!carry_.empty()) {
        joined = carry_ + std::string((const char*)data, length);
        data = (const uint8_t*)joined.data();
        length = joined.size();
    }
    DataReader reader(data, length, options_.strip8thBit);
    ProcessData(reader);
    // Keeps the uncommitted tail for the next call: with 10 bytes read and 7 committed, the last 3
    // are put in front of the next block. data points at the caller's bytes or at joined, never
    // into carry_, so the assignment does not overwrite its own source.
    carry_.assign((const char*)data + reader.Committed(), length - reader.Committed());
}

// Parses until the reader is empty, the print job has taken everything or a sequence turns out to
// be incomplete. Progress is committed step by step, so whatever is still uncommitted on return is
// what the caller must offer again.
void TerminalEmulator::ProcessData(DataReader& reader) {
    if (site_->IsOutputSuspended())
        return;
    // At most three bells ring for one block; Run counts them down and swallows the rest.
    bellBudget_ = 3;
    jumpCount_ = 0;
    reader_ = &reader;
    // The transformer is asked once for the block. Stripping the 8th bit destroys UTF-8 lead
    // bytes, so it rules the direct UTF-8 path out.
    bool asciiDirect = site_->GetTransformer()->KeepsAscii();
    bool utf8Direct = !options_.strip8thBit && site_->GetTransformer()->KeepsUtf8();
    uint8_t byte;
    while (reader.Read(&byte)) {
        if (passThrough_ && printer_) {
            // The print job takes the data up to the end of the printer-controller sequence.
            reader.Unread();
            // The byte just read belongs to the print data too, which is why it was unread before
            // Rest is taken.
            size_t length, consumed = 0;
            const uint8_t* rest = reader.Rest(&length);
            bool printing = printer_->AcceptData(rest, length, &consumed);
            // When the job goes on it has taken all of the data. When it has ended, only the
            // consumed bytes are skipped, and what follows them is parsed as terminal data again.
            reader.Skip(printing ? length : consumed);
            reader.Commit();
            if (printing)
                break;
            passThrough_ = false;
            // With bufferPassThrough the job stays open, so that StartPassThroughPrinting can
            // carry on with it.
            if (!options_.bufferPassThrough)
                StopPrinting();
            continue;
        }
        // Runs of plain text in the ground state go straight to the screen.
        bool plain = AtPlainGround();
        size_t taken;
        if (plain && (taken = TakeText(reader, asciiDirect, utf8Direct)) > 0) {
            // TakeText counts the byte already read, so a run of 10 bytes leaves 9 to skip.
            reader.Skip(taken - 1);
            PrintText();
        } else if (plain && utf8Direct && byte >= 0x80 && !g_[gr_] && table_[byte] == kActPrint &&
                   PrintUtf8(reader, byte)) {
        } else if (plain && byte == 0x1B && table_[byte] == kActEscape && ColourChange(reader)) {
        } else {
            // The general path, for whatever the short cuts turn down. The short cuts consume
            // nothing when they decline, so the parser sees the same bytes.
            Byte(byte);
            if (incomplete_) {
                // Parsed again from its first uncommitted byte when more arrives.
                incomplete_ = false;
                break;
            }
        }
        // A block may end in the middle of an ordinary sequence: its bytes are committed here, and
        // table_, params_ and more_ carry the parse into the next block. Only a sequence that sets
        // incomplete_ is read a second time.
        reader.Commit();
    }
    // Outside this call there is no data to look ahead in; DoLineFeed tests the pointer for that.
    reader_ = nullptr;
    // An unfinished character stays with the transformer for the next block.
    screen_->Flush(insertMode_, false);
}

// No sequence, string or shift is under way: a byte is text or starts a control.
bool TerminalEmulator::AtPlainGround() const {
    // Each of these conditions would give the next byte another meaning than plain text.
    // kAttrFontShift is among them because SGR 12 moves even printable bytes to the upper half,
    // which the short cuts do not do; the control font alone affects just the controls.
    return more_ == More::None && table_ == tables_.ground && !pendingMultibyte_ && !singleShift2_ &&
           !singleShift3_ && !dcsState_ && !oscState_ && !hostLine_ && !(attributes_ & kAttrFontShift);
}

// The run of text that starts at the byte just read (unread bytes after it
// included): printable ASCII while the transformer keeps it, and whole UTF-8
// characters of one or two columns while it keeps UTF-8, none of them mapped
// by a character set. The bytes taken, 0 for none.
size_t TerminalEmulator::TakeText(DataReader& reader, bool ascii, bool utf8) {
    size_t length;
    const uint8_t* rest = reader.Rest(&length);
    // The byte read is the one before the rest, as it arrived.
    const uint8_t* data = rest - 1;
    // From here the length includes the byte already read.
    ++length;
    const uint8_t mask = options_.strip8thBit ? 0x7F : 0xFF;
    // ASCII is looked up through GL and higher bytes through GR, so a mapped set on one side stops
    // that kind of text alone.
    const bool asciiText = ascii && !g_[gl_];
    const bool utf8Text = utf8 && !g_[gr_];
    auto printable = [&](uint8_t b) { return b >= 0x20 && b < 0x7F && table_[b] == kActPrint; };
    int n = 0;
    size_t at = 0;
    run_.wide = false;
    // A run ends when run_ is full as well; the remaining text is taken up by the next turn of the
    // loop in ProcessData.
    while (at < length && n < TextRun::kRoom) {
        uint8_t b = data[at] & mask;
        if (b < 0x80) {
            if (!asciiText || !printable(b))
                break;
            // ASCII mostly comes in runs.
            do {
                if (run_.wide)
                    run_.widths[n] = 1;
                run_.text[n++] = b;
                // At the end of the data b becomes 0, which is not printable and so ends the inner
                // loop.
                b = ++at < length ? data[at] & mask : 0;
            } while (n < TextRun::kRoom && printable(b));
            continue;
        }
        // Bytes from 0x80 to 0xC1 cannot start a valid UTF-8 character, so they are left to the
        // slower path.
        if (!utf8Text || b < 0xC2 || table_[b] != kActPrint)
            break;
        size_t size = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        uint32_t ch;
        // A character cut off by the end of the block ends the run before it, and its bytes stay
        // unread here.
        if (length - at < size || DecodeUtf8(data + at, size, &ch) != 1)
            break;
        int w = CharWidth(ch);
        if (w < 1)
            break;   // combining marks and controls go one at a time
        // While all characters take one column the widths are not stored, which spares PrintText
        // from adding them up. Two letters followed by a double-width character end up with the
        // widths 1, 1, 2.
        if (w > 1 && !run_.wide) {
            // The widths are kept from the first wide character on.
            std::fill(run_.widths, run_.widths + n, 1);
            run_.wide = true;
        }
        if (run_.wide)
            run_.widths[n] = (uint8_t)w;
        run_.text[n++] = ch;
        at += size;
    }
    run_.count = n;
    // This counts bytes, while run_.count counts characters; the two differ as soon as the run
    // holds UTF-8.
    return at;
}

// A character whose whole UTF-8 sequence has arrived is decoded here, as the
// transformer would, without feeding it a byte at a time; false leaves the
// lead byte unread for the transformer to judge.
bool TerminalEmulator::PrintUtf8(DataReader& reader, uint8_t lead) {
    // ProcessData gets here after TakeText has declined, so what is printed this way are
    // characters without a column of their own, such as combining marks.
    size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    size_t length;
    const uint8_t* rest = reader.Rest(&length);
    // length leaves out the lead byte, hence the size - 1. An incomplete character goes to the
    // transformer, which holds it until the next block.
    if (lead < 0xC2 || length < size - 1)
        return false;
    uint8_t sequence[4] = {lead};
    std::copy(rest, rest + size - 1, sequence + 1);
    uint32_t ch;
    if (DecodeUtf8(sequence, size, &ch) != 1)
        return false;
    reader.Skip(size - 1);
    PrintCodePoint(ch, attributes_);
    return true;
}

// A colour change (ESC [ digits and semicolons, then the SGR final) whose
// whole sequence has arrived runs at once instead of a byte at a time
// through the parser; false leaves the ESC unread for it.
bool TerminalEmulator::ColourChange(DataReader& reader) {
    // The short cut holds only where ESC [ really opens a control sequence in the current tables.
    if (!tables_.escape || !tables_.csi || tables_.escape[uint8_t('[')] != kActCsi)
        return false;
    size_t length;
    const uint8_t* rest = reader.Rest(&length);
    if (length < 2 || rest[0] != '[')
        return false;
    // The parameters are read as they are found: in the ground state none
    // are in use, and the next sequence clears them.
    ClearParameters();
    // Starts after the "[". The scan stops after 64 bytes, at a byte with the high bit set or at
    // the first byte that is neither digit nor separator, so colons, controls and intermediates go
    // to the parser.
    size_t end = 1;
    uint8_t action = kActIgnore;
    for (; end < length && end < 64 && rest[end] < 0x80; ++end) {
        action = tables_.csi[rest[end]];
        if (action != kActDigit && action != kActSeparator)
            break;
        Parameter(action, rest[end]);
    }
    if (end >= length || end >= 64 || rest[end] >= 0x80)
        return false;
    // Any other final byte is left to the parser, which reads the sequence again from its ESC.
    if (action != kActSgr && action != kActSgr220 && action != kActSgr320 && action != kActAnsiSgr)
        return false;
    // The cells written so far keep their colours, so outside insert mode
    // they are reported with the ones that follow, not at each change.
    if (insertMode_)
        FlushPending();
    // Run tells private from plain sequences by table_, so the state must be the one the parser
    // would have reached. Run returns to the ground state itself.
    table_ = tables_.csi;
    Run(action, rest[end]);
    // Skips the "[", the parameters and the final byte. For ESC [1;31m the final is at index 5, so
    // 6 bytes go.
    reader.Skip(end + 1);
    return true;
}

// Builds the parameter list a byte at a time. For "1;31" the first digit makes params_[0] 1, the
// separator opens params_[1] at 0, and the next digits make it 3 and then 31.
inline void TerminalEmulator::Parameter(uint8_t action, uint8_t byte) {
    if (action == kActDigit) {
        int& p = params_[std::min(paramIndex_, kMaxParameters - 1)];
        p = p > (INT_MAX - 9) / 10 ? INT_MAX : p * 10 + (byte - '0');   // saturates
        return;
    }
    // Past the limit the index stays on the last slot, which starts again from 0, so the last of
    // the surplus parameters is the one kept.
    if (paramIndex_ < kMaxParameters - 1)
        ++paramIndex_;
    params_[paramIndex_] = 0;
    // Bit n tells that parameter n followed a colon. It is cleared as well as set, because the
    // last slot can be reused. The shift requires kMaxParameters to be no more than 32.
    if (action == kActSubSeparator)
        subParameters_ |= 1u << paramIndex_;
    else
        subParameters_ &= ~(1u << paramIndex_);
}

// Strings come first, then sequences waiting for a further byte, and the state tables last,
// because the same byte can mean something else in each.
void TerminalEmulator::Byte(uint8_t byte) {
    if (StringByte(byte))
        return;
    if (more_ != More::None) {
        MoreByte(byte);
        return;
    }
    if (pendingMultibyte_ && byte < 0x20) {
        // A control ends an unfinished character instead of being swallowed by it.
        site_->GetTransformer()->ClearInput();
        pendingMultibyte_ = false;
    }
    // Inside a sequence bytes from 0x80 up are ignored. While a multibyte character is open they
    // are printed, so that a trailing byte such as 0x9B is not taken for a control.
    uint8_t action;
    if (table_ != tables_.ground && byte >= 0x80)
        action = kActIgnore;
    else if (pendingMultibyte_)
        action = kActPrint;
    else
        action = table_[byte];
    // DEL is a sign of a 96-character set.
    if (byte == 0x7F && table_ == tables_.ground &&
        (singleShift2_ ? g_[2] : singleShift3_ ? g_[3] : g_[gl_]) == kLatin1Supplemental)
        action = kActPrint;
    // What has been written is flushed before a control can move the cursor.
    if (action != kActPrint && byte < 0x20)
        FlushPending();
    if ((action == kActLineFeed || action == kActReturn) && options_.dumbIgnoresCrlf && dumbConfigured_)
        action = kActPrint;
    // Run ends in the ground state after these controls, which would cut the sequence short. A
    // backspace inside ESC [5A moves the cursor, and the A still completes the sequence.
    const uint8_t* within = table_;
    Run(action, byte);
    // Cursor controls inside a sequence act and the sequence goes on.
    if (within != tables_.ground && byte < 0x20 &&
        (action == kActBackspace || action == kActReturn || action == kActTab || action == kActLineFeed))
        table_ = within;
}

// Finishes the text written so far. The transformer's input goes too, so a half-received character
// does not join up with what comes after the cursor has moved.
void TerminalEmulator::FlushPending() {
    // With more line feeds ahead than the screen has rows, repaints wait.
    bool defer = options_.jumpScroll && options_.minimizeDrawing && pendingLineFeeds_ > screen_->GetRows();
    screen_->Flush(insertMode_, defer);
    site_->GetTransformer()->ClearInput();
}

// The row is marked, flushed and logged before LineFeed, while the cursor is still on it. The mark
// is what later lets a backspace in column 0 step back to the end of this row.
void TerminalEmulator::WrapLine() {
    screen_->MarkCursorRowWrapped();
    FlushPending();
    site_->LogCurrentLine();
    site_->AutoPrintByte('\n');
    screen_->SetCursorColumn(0, true);
    screen_->LineFeed();
}

void TerminalEmulator::DoLineFeed() {
    FlushPending();
    if (site_->IsOutputHeld())
        return;
    // The data is looked at again once the rows of the last jump are used up.
    if (jumpCount_ == 0 && reader_) {
        reader_->Commit();
        CountPendingLineFeeds();
    }
    if (!passThrough_)
        site_->AutoPrintByte('\n');
    site_->LogCurrentLine();
    // After a jump the cursor stands higher up, so this moves it down without scrolling.
    screen_->LineFeed();
    if (newlineMode_)
        screen_->SetCursorColumn(0, true);
    // jumpCount_ holds the line feeds already paid for by a scroll, pendingLineFeeds_ all those
    // known to be ahead; each line feed uses up one of both.
    if (jumpCount_ > 0)
        --jumpCount_;
    if (pendingLineFeeds_ > 0)
        --pendingLineFeeds_;
}

// Jump scroll: the line feeds already in the received data scroll the
// screen at once, so the next ones only move the cursor.
void TerminalEmulator::CountPendingLineFeeds() {
    int rows = screen_->GetRows();
    int r = screen_->GetCursorRow();
    // Jumping is right only when the next line feed would scroll the whole screen: the region
    // covers every row and the cursor is on the last one.
    if (passThrough_ || !options_.jumpScroll || screen_->GetScrollTop() != 0 ||
        screen_->GetScrollBottom() != rows - 1 || r != rows - 1)
        return;
    if (pendingLineFeeds_ == 0) {
        size_t length;
        const uint8_t* data = reader_->Rest(&length);
        // Held in locals: the data may alias the options.
        const uint8_t mask = options_.strip8thBit ? 0x7F : 0xFF;
        // Whether 0x9B starts a sequence depends on the emulation, so the ground table is asked.
        const bool csi8 = tables_.ground[0x9B] == kActCsi;
        pendingLineFeeds_ = CountLineFeedsAhead(data, length, mask, csi8);
    }
    // The line feed being handled is not in the count, as the data starts after it. With 24 rows,
    // the cursor on row 23 and 10 more ahead, the screen scrolls by 10 and the cursor goes to row
    // 13; ten line feeds bring it back to 23 and the eleventh scrolls normally. A count of 100 is
    // limited to 23, and the rest is used for the next jump.
    int k = std::min(pendingLineFeeds_, r);
    if (k <= 0)
        return;
    screen_->ScrollUp(k);
    screen_->SetCursorRow(r - k);
    jumpCount_ = k;
}

// Prints one byte through the font shifts, the character sets and the transformer. False means
// that the transformer needs more bytes; Run records this in pendingMultibyte_, so the next byte
// is printed too.
bool TerminalEmulator::PrintChar(uint8_t byte) {
    if (options_.symbolicNames && (byte < 0x20 || byte == 0x7F)) {
        static const char* const kNames[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",
                                             "BT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                             "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
        // The name goes out a character at a time and wraps at the margin whatever autoWrap_ says.
        // Character sets and attributes are not applied to it.
        std::string name = std::string("<") + (byte == 0x7F ? "DEL" : kNames[byte]) + ">";
        for (char c : name) {
            if (screen_->GetCursorColumn() >= screen_->GetColumns())
                WrapLine();
            screen_->PutChar((uint8_t)c, 0, false);
        }
        return true;
    }
    // A copy, so that the special graphics bit set below applies to this character and does not
    // stay in attributes_.
    uint16_t attr = attributes_;
    // The SCO and Linux control-character font (SGR 11): controls look up the
    // upper half; with SGR 12 every byte but space does.
    bool graphicSpace = false;
    // With SGR 12 the byte 0x41 becomes 0xC1, and one from the upper half wraps round to the
    // lower. A space keeps its code, but takes the graphics attribute if GL is the special
    // graphics set.
    if ((attributes_ & kAttrControlFont) && (attributes_ & kAttrFontShift)) {
        if (byte != ' ')
            byte = (uint8_t)(byte + 0x80);
        else
            graphicSpace = g_[gl_] == kSpecialGraphics;
    } else if ((attributes_ & kAttrControlFont) && byte < 0x20) {
        // With SGR 11 alone, 0x01 becomes 0x81 and printable bytes stay as they are.
        byte = (uint8_t)(byte + 0x80);
    }
    const CharacterSet* set;
    if (singleShift2_ || singleShift3_) {
        // A single shift holds for one byte and then gives way to GL and GR again; G2 goes first
        // if both flags are set.
        set = g_[singleShift2_ ? 2 : 3];
        singleShift2_ = singleShift3_ = false;
    } else {
        set = byte < 0x80 ? g_[gl_] : g_[gr_];
    }
    uint32_t ch = 0;
    bool mapped = false;
    if (graphicSpace) {
        ch = ' ';
        attr |= kAttrSpecialGraphics;
        mapped = true;
    } else if (set == kSpecialGraphics) {
        // The code is not translated here; the attribute tells the screen to treat it as a
        // graphic.
        ch = byte & 0x7F;
        attr |= kAttrSpecialGraphics;
        mapped = true;
    } else if (set) {
        // The maps cover 7 bits, so 0xE9 through GR looks up entry 0x69.
        ch = set->map[byte & 0x7F];
        mapped = true;
    }
    IEncodingTransformer* transformer = site_->GetTransformer();
    if (!mapped) {
        // A byte that does not fit what the transformer holds drops the old input and is tried
        // again as the start of a new character.
        if (!transformer->AddByte(byte)) {
            transformer->ClearInput();
            transformer->AddByte(byte);
        }
        if (!transformer->Decode(&ch))
            return false;
    }
    transformer->ClearInput();
    PrintCodePoint(ch, attr);
    return true;
}

void TerminalEmulator::PrintCodePoint(uint32_t ch, uint16_t attr) {
    int w = std::max(CharWidth(ch), 0);
    int columns = screen_->GetColumns();
    int c = screen_->GetCursorColumn();
    // The character's last cell must lie inside the margin. With 80 columns a single-width one
    // fits at column 79 but not at 80, and a double-width one no longer fits at 79.
    if (c + w - (w > 0 ? 1 : 0) >= columns) {
        if (insertMode_ || !autoWrap_) {
            FlushPending();
            // Without wrapping the character goes over the last cells of the row: column 79 of 80
            // for a single-width one, 78 for a double-width one.
            screen_->SetCursorColumn(std::max(columns - std::max(w, 1), 0), true);
        } else {
            WrapLine();
        }
    }
    screen_->PutChar(ch, attr, insertMode_);
    // A cursor column equal to the column count means the row is full and the wrap is still to
    // come. Usually the next character brings it about; emulations that wrap at once do it here.
    if (screen_->GetCursorColumn() == columns && ImmediateWrap())
        WrapLine();
}

// Wyse terminals, and SCO ANSI when not inserting, wrap as soon as the last column is written.
bool TerminalEmulator::ImmediateWrap() const {
    if (!autoWrap_)
        return false;
    return IsWyse() || (!insertMode_ && (options_.scoLineWrap || scoAnsiConfigured_));
}

// The characters that fit before the margin go into the row in one step;
// one that does not is printed alone, wrapping as it needs.
void TerminalEmulator::PrintText() {
    int columns = screen_->GetColumns();
    for (int i = 0; i < run_.count;) {
        // No room is left when the cursor waits past the last column.
        int room = columns - screen_->GetCursorColumn();
        int n = 0;
        if (!run_.wide) {
            n = std::max(0, std::min(run_.count - i, room));
        } else {
            // Adds characters while the whole width still fits, so a double-width one is not split
            // at the margin.
            for (int used = 0; i + n < run_.count && used + run_.widths[i + n] <= room;)
                used += run_.widths[i + n++];
        }
        if (n == 0) {
            // Taking one character here guarantees progress. With 80 columns and the cursor at 75,
            // ten letters go as 5 in one step, one that wraps, and the other 4 in one step.
            PrintCodePoint(run_.text[i++], attributes_);
            continue;
        }
        // Null widths tell the screen that each character takes one column.
        screen_->PutText(run_.text + i, run_.wide ? run_.widths + i : nullptr, n, attributes_, insertMode_);
        i += n;
        if (screen_->GetCursorColumn() == columns && ImmediateWrap())
            WrapLine();
    }
}

void TerminalEmulator::ResetTerminal() {
    site_->ResetPalette();
    Reset();
    screen_->ClearScreen();
    screen_->ClearHistory();
}

// An open job is carried on when bufferPassThrough is set; otherwise each start makes a new one.
void TerminalEmulator::StartPassThroughPrinting() {
    passThrough_ = true;
    if (printer_ && options_.bufferPassThrough)
        return;
    // The old job is finished before the new one is made.
    printer_.reset();
    printer_.reset(site_->CreatePrinterStream());
    site_->UpdatePrintCommands();
}

void TerminalEmulator::StopPrinting() {
    if (!printer_)
        return;
    printer_.reset();   // finishes the print job
    site_->UpdatePrintCommands();
}

void TerminalEmulator::CheckPrintDone() {
    if (printer_ && printer_->IsDone())
        StopPrinting();
}

// In origin mode the host counts rows from the top of the scrolling region.
int TerminalEmulator::ReportedRow(int row) const {
    // With the region's top at row 4 and the cursor on row 6, both from zero, origin mode reports
    // 3 and otherwise 7 is reported.
    return (originMode_ ? row - screen_->GetScrollTop() : row) + 1;
}

void TerminalEmulator::SetTabStop(long column, bool on) {
    if (column >= 0 && column < (long)tabStops_.size())
        tabStops_[(size_t)column] = on ? 1 : 0;
}

bool TerminalEmulator::IsTabStop(long column) const {
    return column >= 0 && column < (long)tabStops_.size() && tabStops_[(size_t)column];
}

// There is one saved state, so a later save replaces an earlier one, and private modes 1048 and
// 1049 share it with the plain save sequence. The character sets are kept, but not which of them
// gl_ and gr_ select.
void TerminalEmulator::SaveCursorState() {
    FlushPending();
    screen_->SaveCursor();
    saved_.attributes = attributes_;
    saved_.originMode = originMode_;
    saved_.autoWrap = autoWrap_;
    std::copy(g_, g_ + 4, saved_.g);
    screen_->SaveColors();
}

// The saved state is not used up, so it can be restored repeatedly.
void TerminalEmulator::RestoreCursorState() {
    FlushPending();
    screen_->RestoreCursor();
    attributes_ = saved_.attributes;
    originMode_ = saved_.originMode;
    autoWrap_ = saved_.autoWrap;
    std::copy(saved_.g, saved_.g + 4, g_);
    screen_->RestoreColors();
}

// Rows and columns count from zero here; callers subtract one from the host's numbers.
void TerminalEmulator::CursorTo(int row, int column) {
    FlushPending();
    screen_->SetCursorRow(row);
    screen_->SetCursorColumn(column, true);
}

// A break ends the sequence, because ToGround follows the switch. A return keeps table_ or more_
// for the next byte, so a new action that changes either of them must return.
void TerminalEmulator::Run(uint8_t action, uint8_t byte) {
    int row = screen_->GetCursorRow();
    switch (action) {
    case kActBell:
        if (bellBudget_ > 0) {
            --bellBudget_;
            site_->Bell();
        }
        break;
    case kActBackspace: {
        FlushPending();
        int col = screen_->GetCursorColumn();
        // On a row that continues a wrapped one, backspace goes to the last column of the row
        // before.
        if (col == 0 && row > 0 && screen_->GetRow(row - 1)->IsWrapped()) {
            screen_->SetCursorRow(row - 1);
            screen_->SetCursorColumn(screen_->GetColumns() - 1, true);
        } else if (col >= screen_->GetColumns()) {
            // With the wrap still to come in an 80-column row the cursor is at 80 and the last
            // character at 79, so one step back is 78.
            screen_->SetCursorColumn(screen_->GetColumns() - 2, true);
        } else {
            screen_->SetCursorColumn(col - 1, true);
        }
        break;
    }
    case kActReturn:
        FlushPending();
        screen_->SetCursorColumn(0, true);
        if (options_.crToCrlf)
            DoLineFeed();
        break;
    case kActPrint:
        pendingMultibyte_ = !PrintChar(byte);
        break;
    case kActEnquiry:
        if (options_.useAnswerback)
            Reply(options_.answerback);   // only the configured text, never host data
        break;
    case kActEscape:
        // ESC starts afresh with empty parameters, whichever table found it.
        FlushPending();
        table_ = tables_.escape;
        ClearParameters();
        return;
    case kActTab: {
        if (options_.displayTab) {
            for (char c : options_.displayTabString)
                PrintChar((uint8_t)c);
            break;
        }
        FlushPending();
        int last = screen_->GetColumns() - 1;
        // A cursor waiting past the margin counts as being in the last column. The loop moves at
        // least one column, so a tab on a stop goes to the next: from 3 to 8, from 8 to 16, and
        // from 75 to 79 in an 80-column row.
        int col = std::min(screen_->GetCursorColumn(), last);
        do
            ++col;
        while (col < last && !IsTabStop(col));
        screen_->SetCursorColumn(std::min(col, last), true);
        break;
    }
    case kActLineFeed:
        DoLineFeed();
        break;
    case kActShiftOut:
        if (!options_.ignoreShiftOut)
            gl_ = 1;
        break;
    case kActShiftIn:
        if (!options_.ignoreShiftOut)
            gl_ = 0;
        break;
    case kActLeaveVt52:
        SetEmulation(options_.emulation);
        break;
    case kActKeypadApp:
    case kActKeypadNum:
        if (options_.enableKeypadSwitching)
            keypadMode_ = action == kActKeypadApp;
        break;
    case kActSaveCursor:
        SaveCursorState();
        break;
    case kActRestoreCursor:
        RestoreCursorState();
        break;
    case kActCsi:
        FlushPending();
        // An emulation without control sequences treats the following bytes as ordinary input.
        table_ = tables_.csi ? tables_.csi : tables_.ground;
        ClearParameters();
        return;
    case kActOsc:
        more_ = More::OscIntro;
        return;
    case kActHostLine:
        hostLine_ = true;
        hostLineText_.clear();
        break;
    case kActDesignate:
        // "(" selects G0, ")" and "-" G1, "*" and "." G2, and the remaining introducers G3. The
        // target is kept until the final byte names the set.
        designateTarget_ = byte == '(' ? 0 : (byte == ')' || byte == '-') ? 1 : (byte == '*' || byte == '.') ? 2 : 3;
        designate96_ = byte == '-' || byte == '.' || byte == '/';
        table_ = tables_.designate;
        return;
    case kActDesignation:
        // "A" is the British set on a VT102 and, in NRC mode, on the later
        // terminals; otherwise (and for every 96-character set) ISO Latin-1.
        if (byte == 'A' && (designate96_ || (kind_ != VtKind::Vt102 && !nrcMode_)))
            g_[designateTarget_] = kLatin1Supplemental;
        else if (!designate96_)
            g_[designateTarget_] = CharsetForFinal((char)byte);
        break;
    case kActLineAttr:
        table_ = tables_.lineAttr;
        return;
    case kActTabSet:
        FlushPending();
        SetTabStop(screen_->GetCursorColumn(), true);
        break;
    case kActIndex:
        // Unlike DoLineFeed, this neither logs nor auto-prints the line, and it ignores newline
        // mode.
        FlushPending();
        screen_->LineFeed();
        break;
    case kActNextLine:
        FlushPending();
        screen_->SetCursorColumn(0, true);
        screen_->LineFeed();
        break;
    case kActReverseIndex:
        FlushPending();
        screen_->ReverseIndex();
        break;
    case kActFullReset:
        if (options_.hardResetOnEscC) {
            ResetTerminal();
        } else {
            ResetModes();
            screen_->EraseInDisplay(2, true);
        }
        break;
    case kActDcs:
    case kActDcs + 10:
        dcsState_ = 1;
        dcsParamIndex_ = 0;
        std::fill(dcsParams_, dcsParams_ + kMaxParameters, 0);
        break;
    case kActSt:
    case kActSt + 10:
        break;   // a string terminator outside a string
    case kActLs1r: case kActLs1r + 10: gr_ = 1; break;
    case kActLs2: case kActLs2 + 10: gl_ = 2; break;
    case kActLs2r: case kActLs2r + 10: gr_ = 2; break;
    case kActLs3: case kActLs3 + 10: gl_ = 3; break;
    case kActLs3r: case kActLs3r + 10: gr_ = 3; break;
    case kActControls:
    case kActControls + 10:
        more_ = More::Controls;
        return;
    case kActSs2: case kActSs2 + 10: singleShift2_ = true; break;
    case kActSs3: case kActSs3 + 10: singleShift3_ = true; break;
    case kActVt52Address:
        more_ = More::Vt52Row;
        return;
    case kActAlign: {
        FlushPending();
        // Each row is flushed before the cursor moves on to the next one. The fill uses no
        // attributes and does not insert.
        for (int r = 0; r < screen_->GetRows(); ++r) {
            screen_->SetCursorRow(r);
            screen_->SetCursorColumn(0, true);
            for (int c = 0; c < screen_->GetColumns(); ++c)
                screen_->PutChar('E', 0, false);
            screen_->Flush(false, false);
        }
        CursorTo(0, 0);
        break;
    }
    case kActDoubleHeight:
        screen_->SetCursorLineSize(byte == '3' ? 2 : 3);
        break;
    case kActSingleWidth:
        screen_->SetCursorLineSize(0);
        break;
    case kActDoubleWidth:
        screen_->SetCursorLineSize(1);
        break;
    case kActDigit:
    case kActSeparator:
    case kActSubSeparator:
        Parameter(action, byte);
        return;
    case kActPrivate:
        table_ = tables_.priv;
        ClearParameters();
        return;
    // An ignored byte leaves the sequence open, while kActAbandon gives it up and returns to the
    // ground state.
    case kActIgnore:
        return;
    case kActAbandon:
        break;
    case kActAnsiPrivate:
        FlushPending();
        table_ = ansiPrivate_;
        ClearParameters();
        return;
    default:
        // The ANSI and Wyse handlers go first and return true for what they have dealt with;
        // anything else falls through to the common handlers.
        if ((kind_ == VtKind::Ansi && RunAnsi(action, byte)) || (IsWyse() && RunWyse(action, byte))) {
            if (incomplete_ || more_ != More::None)
                return;
            break;
        }
        // The same final byte can mean different things after "?", and the table in use is what
        // remembers that prefix.
        if (table_ == tables_.priv)
            RunPrivate(action, byte);
        else
            RunCsi(action, byte);
        if (more_ != More::None)
            return;
        break;
    }
    ToGround();
}

// Runs the control sequences without a private prefix. Those that need another byte just set
// more_; Run then leaves the state and the parameters as they are for MoreByte.
void TerminalEmulator::RunCsi(uint8_t action, uint8_t byte) {
    int row = screen_->GetCursorRow();
    int rows = screen_->GetRows();
    int top = screen_->GetScrollTop(), bottom = screen_->GetScrollBottom();
    int n = N();
    long col = screen_->GetCursorColumn();
    switch (action) {
    case kActIch:
        FlushPending();
        screen_->InsertChars(std::min(n, (int)screen_->GetMaxColumns()));
        break;
    case kActCuu:
        // The top margin stops the cursor only if it starts at or below it. With the margin at row
        // 5, ten rows up from row 7 ends at 5, and from row 3 at 0. Limiting the column also
        // cancels a waiting wrap.
        CursorTo(std::max<long>((long)row - n, row >= top ? top : 0), (int)std::min<long>(col, screen_->GetColumns() - 1));
        break;
    case kActCud:
        // The mirror image: the bottom margin holds a cursor at or above it, and from below it the
        // last row is the limit.
        CursorTo((int)std::min<long>((long)row + n, row <= bottom ? bottom : rows - 1),
                 (int)std::min<long>(col, screen_->GetColumns() - 1));
        break;
    case kActCuf:
        CursorTo(row, (int)std::min<long>(std::min<long>(col, screen_->GetColumns() - 1) + n, screen_->GetColumns() - 1));
        break;
    case kActCub:
        // A waiting wrap counts as the last column, so one step left from 80 gives 78 in an
        // 80-column row.
        if (col >= screen_->GetColumns())
            --col;
        CursorTo(row, (int)std::max<long>(col - n, 0));
        break;
    case kActCha:
        CursorTo(row, std::min(n, 32767) - 1);
        break;
    case kActCup:
    case kActCupF: {
        // In origin mode rows count from the top margin: row 3 with the margin at 4 becomes 7,
        // which is row 6 from zero.
        int r = n + (originMode_ ? top : 0);
        int c = Param(1) == 0 ? 1 : Param(1);
        CursorTo(std::min(r, rows + top) - 1, std::min(c, 32767) - 1);
        break;
    }
    case kActVpa:
        CursorTo(std::min(n + (originMode_ ? top : 0), rows + top) - 1, (int)std::min<long>(col, screen_->GetColumns() - 1));
        break;
    case kActEd:
        FlushPending();
        if (params_[0] == 9999)
            break;   // reserved for the display's own clear
        screen_->EraseInDisplay(params_[0], true);
        break;
    case kActEl:
        FlushPending();
        screen_->EraseInLine(params_[0], true);
        break;
    case kActIl:
        FlushPending();
        screen_->InsertLines(std::min(n, rows));
        break;
    case kActDl:
        FlushPending();
        screen_->DeleteLines(std::min(n, rows));
        // Deleting lines returns the cursor to the first column; inserting them leaves the column
        // alone.
        screen_->SetCursorColumn(0, true);
        break;
    case kActDch:
        FlushPending();
        screen_->DeleteChars(std::min(n, (int)screen_->GetMaxColumns()));
        break;
    case kActEch:
        FlushPending();
        screen_->EraseChars(n, true);
        break;
    case kActCbt: {
        FlushPending();
        int c = (int)std::min<long>(col, screen_->GetColumns() - 1);
        // Goes back one stop a turn and ends at column 0 when there are none left: with the
        // default stops, column 20 goes to 16 and then to 8.
        for (int i = 0; i < n && c > 0; ++i) {
            --c;
            while (c > 0 && !IsTabStop(c))
                --c;
        }
        screen_->SetCursorColumn(c, true);
        break;
    }
    case kActSu:
        FlushPending();
        screen_->ScrollUp(std::min(n, rows));
        break;
    case kActSd:
        FlushPending();
        for (int i = 0; i < std::min(n, rows); ++i)
            screen_->ScrollDown();
        break;
    case kActVt52Identify:
        Reply("\033[?1;2c");
        break;
    case kActDa102:
        if (params_[0] == 0)
            Reply("\033[?1;2c");
        break;
    case kActDa220:
    case kActDa320:
        if (params_[0] == 0)
            Reply(csiPrefix_ + "?62;1;2;6;7;8;9c");
        break;
    case kActDa2:
    case kActDa2Xterm:
    case kActDa2Vt320:
        // The reply waits until MoreByte sees the final "c"; moreDigits_ chooses which of the two
        // identifications is sent.
        more_ = More::SecondaryDa;
        moreDigits_ = action == kActDa2Xterm;
        break;
    case kActTbc:
        FlushPending();
        // 0 clears the stop at the cursor. 3 clears those within the present width, so stops
        // further right are there again if the screen is widened.
        if (params_[0] == 0)
            SetTabStop(col, false);
        else if (params_[0] == 3)
            std::fill(tabStops_.begin(), tabStops_.begin() + std::min<int>(screen_->GetColumns(), kTabColumns), 0);
        break;
    case kActMode:
        if (params_[0] == 4)
            insertMode_ = byte == 'h';
        else if (params_[0] == 20)
            newlineMode_ = byte == 'h';
        break;
    case kActMc:
        if (options_.disablePassThrough)
            break;
        if (params_[0] == 0) {
            FlushPending();
            site_->PrintScreen();
        } else if (params_[0] == 4) {
            // While a job is open ProcessData hands it the bytes unparsed, so this is reached when
            // no printer is taking them.
            passThrough_ = false;
        } else if (params_[0] == 5) {
            StartPassThroughPrinting();
        }
        break;
    case kActSgr:
    case kActSgr220:
    case kActSgr320:
        Sgr();
        break;
    case kActDsr:
        if (params_[0] == 5)
            Reply(csiPrefix_ + "0n");
        else if (params_[0] == 6)
            Reply(csiPrefix_ + Number(ReportedRow(row)) + ";" + Number((int)col + 1) + "R");
        else if (params_[0] == 26)
            Reply(csiPrefix_ + "0;3;0n");
        break;
    case kActStbm: {
        int t = n;
        // A missing or zero bottom means the last row.
        int b = Param(1) == 0 ? rows : Param(1);
        screen_->SetScrollRegion(t - 1, b - 1);
        // The top is read back from the screen, because the local top was taken before the region
        // changed.
        CursorTo(originMode_ ? screen_->GetScrollTop() : 0, 0);
        break;
    }
    case kActReqTParm:
        // The first number of the reply is the request plus 2, written as a digit: 0 gives "2" and
        // 1 gives "3".
        if (params_[0] <= 1)
            Reply(csiPrefix_ + std::string(1, (char)(50 + params_[0])) + ";1;1;120;120;1;0x");
        break;
    case kActBang:
        more_ = More::Bang;
        break;
    case kActQuote:
    case kActQuote320:
        more_ = More::Quote;
        break;
    case kActDollar:
        more_ = More::Dollar;
        break;
    case kActSkipOne:
    case kActSkipOneBrace:
        more_ = More::Skip;
        break;
    default:
        break;
    }
}

// The colour of an extended colour SGR (38 or 48) at i: -1 where the form is
// unknown; i is left on its last number, so that none of its numbers is
// taken for an attribute.
int TerminalEmulator::SgrColour(int& i) const {
    auto rgb = [](int r, int g, int b) {
        // Each component is limited to 255 before the nearest entry is looked up.
        return NearestPaletteColour(std::min(r, 255), std::min(g, 255), std::min(b, 255));
    };
    int kind = Param(i + 1);
    if (IsSubParameter(i + 1)) {
        int last = i + 1;
        while (IsSubParameter(last + 1))
            ++last;
        // 38:2:r:g:b gives 3 values and the form with a colour space 4. Reading the last three
        // finds the components in both.
        int values = last - (i + 1);   // after the kind; 38:2:r:g:b or 38:2:space:r:g:b
        int colour = -1;
        if (kind == 5 && values >= 1)
            colour = std::min(Param(i + 2), 255);
        else if (kind == 2 && values >= 3)
            colour = rgb(Param(last - 2), Param(last - 1), Param(last));
        i = last;
        return colour;
    }
    // The semicolon form has a fixed length: four numbers follow 38 or 48 for a direct colour and
    // two otherwise. After 48;5;200 i rests on the 200, and the loop in Sgr goes on with the
    // number behind it.
    if (kind == 2) {
        int colour = rgb(Param(i + 2), Param(i + 3), Param(i + 4));
        i += 4;
        return colour;
    }
    int colour = std::min(Param(i + 2), 32767);
    i += 2;
    return colour;
}

// Applies the parameters from left to right, so later ones win. ansi selects the variant in which
// 38 and 48 carry no colour and 10 and 12 switch the shifted font.
void TerminalEmulator::Sgr(bool ansi) {
    for (int i = 0; i <= paramIndex_ && i < kMaxParameters; ++i) {
        int p = params_[i];
        if (IsSubParameter(i))
            continue;   // sub-parameters of an attribute that has none here
        if (ansi && (p == 38 || p == 48))
            continue;
        if (ansi && (p == 10 || p == 12)) {
            attributes_ &= ~(kAttrControlFont | kAttrFontShift);
            if (p == 12)
                attributes_ |= kAttrControlFont | kAttrFontShift;
            continue;
        }
        if (p == 0) {
            // Clears the five attributes set by 1, 4, 5, 7 and 8. The protected and font bits live
            // in the same word and must survive.
            attributes_ &= ~0x1F;
            if (options_.sgrZeroResetsColor && !scoAnsiConfigured_) {
                screen_->SetForeground(-1);
                screen_->SetBackground(-1);
            }
        } else if (p == 1 || p == 4 || p == 5 || p == 7 || p == 8) {
            static const uint16_t bits[] = {0, 0x01, 0, 0, 0x02, 0x04, 0, 0x08, 0x10};
            attributes_ |= bits[p];
        } else if (p == 22 || p == 24 || p == 25 || p == 27 || p == 28) {
            // Indexed from 22, so each entry undoes the attribute whose number is 20 lower; 22
            // itself undoes 1.
            static const uint16_t bits[] = {0x01, 0, 0x02, 0x04, 0, 0x08, 0x10};
            attributes_ &= ~bits[p - 22];
        } else if (p == 10) {
            attributes_ &= ~kAttrControlFont;
        } else if (p == 11) {
            attributes_ |= kAttrControlFont;
        } else if (p >= 30 && p <= 37) {
            screen_->SetForeground(p - 30);
        } else if (p >= 40 && p <= 47) {
            screen_->SetBackground(p - 40);
        } else if (p >= 90 && p <= 97) {
            // The bright colours follow the first eight in the palette: 90 is entry 8 and 97 is
            // entry 15.
            screen_->SetForeground(p - 90 + 8);
        } else if (p >= 100 && p <= 107) {
            screen_->SetBackground(p - 100 + 8);
        } else if (p == 38 || p == 48) {
            // This moves i past the colour's own numbers, even when the form is unknown.
            int index = SgrColour(i);
            if (index < 0)
                continue;
            if (p == 38)
                screen_->SetForeground(index);
            else
                screen_->SetBackground(index);
        } else if (p == 39) {
            screen_->SetForeground(-1);
        } else if (p == 49) {
            screen_->SetBackground(-1);
        }
    }
}

// Runs the sequences with a private prefix. The erases pass false where RunCsi passes true, which
// is what sets them apart for the screen.
void TerminalEmulator::RunPrivate(uint8_t action, uint8_t byte) {
    int row = screen_->GetCursorRow();
    switch (action) {
    case kActPrivMode:
        // One sequence may carry several modes; they are set in the order given.
        for (int i = 0; i <= paramIndex_ && i < kMaxParameters; ++i)
            SetPrivateMode(params_[i], byte == 'h');
        break;
    case kActPrivEd:
        FlushPending();
        screen_->EraseInDisplay(params_[0] == 9999 ? -1 : params_[0], false);
        break;
    case kActPrivEl:
        FlushPending();
        screen_->EraseInLine(params_[0], false);
        break;
    case kActPrivDsr:
        if (params_[0] == 6)
            Reply(csiPrefix_ + Number(ReportedRow(row)) + ";" + Number(screen_->GetCursorColumn() + 1) + "R");
        else if (params_[0] == 15)
            Reply(csiPrefix_ + "?10n");
        else if (params_[0] == 25)
            Reply(csiPrefix_ + "?21n");
        else if (params_[0] == 26)
            Reply(csiPrefix_ + "?27;1;0;0n");
        break;
    case kActPrivMc:
        if (options_.disablePassThrough)
            break;
        if (params_[0] == 1) {
            FlushPending();
            site_->PrintCursorLine();
        } else if (params_[0] == 4) {
            site_->StopAutoPrint();
        } else if (params_[0] == 5) {
            site_->StartAutoPrint();
        }
        break;
    case kActPrivDsr102:
        if (paramIndex_ == 0 && params_[0] == 15)
            Reply("\033[?13n");   // the application reports no printer
        break;
    default:
        break;
    }
}

void TerminalEmulator::SetPrivateMode(int mode, bool on) {
    switch (mode) {
    case 1:
        if (options_.enableCursorKeySwitching)
            cursorKeyMode_ = on;
        break;
    case 2:
        if (!on) {
            // Only the tables change. kind_ and the options stay, so leaving VT52 mode can choose
            // the configured emulation again.
            tables_ = TablesFor(VtKind::Vt52);
            ToGround();
        }
        break;
    case 3:
        if (!options_.enableColumnSwitching)
            break;
        FlushPending();
        // The screen is cleared, the region opened and the cursor sent home before the site
        // changes the width, even if the width is already right.
        screen_->EraseInDisplay(2, true);
        screen_->SetScrollRegion(0, screen_->GetRows() - 1);
        CursorTo(0, 0);
        site_->SetColumns(on ? 132 : 80);
        break;
    case 5:
        screen_->SetReverseScreen(on);
        break;
    case 42:
        if (kind_ != VtKind::Vt102)
            nrcMode_ = on;
        break;
    case 6:
        originMode_ = on;
        // The origin moves with the mode, so the cursor goes to the new home position.
        CursorTo(on ? screen_->GetScrollTop() : 0, 0);
        break;
    case 7:
        if (options_.enableLineWrapSwitching)
            autoWrap_ = on;
        break;
    case 9:
    case 1000:
    case 1002:
        // One mode is in force at a time; switching any of the three off ends mouse reporting
        // whichever was on.
        mouseMode_ = on ? mode : 0;
        break;
    case 25:
        screen_->SetCursorVisible(on);
        break;
    case 47:
    case 1047:
        if (!options_.enableAlternateScreen)
            break;
        FlushPending();
        if (on) {
            screen_->EnterAlternateScreen();
        } else {
            // The alternate screen is erased before it is left. The test keeps a stray reset from
            // erasing the main screen instead.
            if (mode == 1047 && screen_->IsAlternateScreen())
                screen_->EraseInDisplay(2, true);
            screen_->LeaveAlternateScreen();
        }
        break;
    case 1048:
        if (!options_.enableAlternateScreen)
            break;
        if (on)
            SaveCursorState();
        else
            RestoreCursorState();
        break;
    case 1049:
        if (!options_.enableAlternateScreen)
            break;
        FlushPending();
        if (on) {
            // The order matters: the cursor is saved while the main screen is still shown, and on
            // the way back it is restored once the main screen has returned.
            SaveCursorState();
            screen_->EnterAlternateScreen();
        } else {
            if (screen_->IsAlternateScreen())
                screen_->EraseInDisplay(2, true);
            screen_->LeaveAlternateScreen();
            RestoreCursorState();
        }
        break;
    default:
        break;
    }
}

// Handles the byte a sequence was waiting for. more_ is cleared first, so a case that needs yet
// another byte sets it again and returns; the others end in the ground state.
void TerminalEmulator::MoreByte(uint8_t byte) {
    More more = more_;
    more_ = More::None;
    switch (more) {
    case More::Controls:
        if (byte == 'F' || byte == 'G')
            SetPrefixes(byte == 'G');
        break;
    case More::Bang:
        if (byte == 'p')
            ResetModes();
        break;
    case More::Quote:
        // 62 alone, 62;0 and 62;2 select 8-bit prefixes, 62;1 the 7-bit ones. The "q" form sets
        // the protected attribute for 1 and clears it for any other number.
        if (byte == 'p' && params_[0] == 62)
            SetPrefixes(Param(1) == 0 || Param(1) == 2);
        else if (byte == 'q')
            attributes_ = params_[0] == 1 ? (attributes_ | kAttrProtected) : (attributes_ & ~kAttrProtected);
        break;
    case More::Dollar:
        FlushPending();
        if (byte == '}') {
            site_->SetActiveStatusDisplay(params_[0] != 0);   // DECSASD
        } else if (params_[0] == 0) {                          // DECSSDT
            site_->DisableStatusLine();
        } else {
            site_->EnableStatusLine();
            if (params_[0] == 1)
                site_->SetStatusLineIndicator();
            else
                site_->SetStatusLineHostWritable();
        }
        break;
    case More::Skip:
        break;
    case More::SecondaryDa:
        // Digits before the final byte are skipped without being kept.
        if (byte >= '0' && byte <= '9') {
            more_ = More::SecondaryDa;
            return;
        }
        if (byte == 'c' && kind_ != VtKind::Vt102)   // a VT102 has no secondary DA
            Reply(csiPrefix_ + (moreDigits_ ? ">1;136;0c" : ">1;10;0c"));
        break;
    case More::Vt52Row:
        // VT52 addresses are sent with 32 added, so a space means row 0 and "#" (35) row 3. The
        // row is kept until the column byte arrives.
        vt52Row_ = byte - 32;
        more_ = More::Vt52Column;
        return;
    case More::Vt52Column:
        CursorTo(vt52Row_, byte - 32);
        break;
    case More::OscIntro:
        OscIntro(byte);
        if (more_ != More::None)
            return;
        break;
    case More::OscSecond:
        OscSecond(byte);
        break;
    case More::None:
        break;
    }
    ToGround();
}

}  // namespace Halyard
