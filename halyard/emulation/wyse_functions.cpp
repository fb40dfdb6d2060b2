// The control functions of the Wyse 50 and Wyse 60 emulations. Their
// arguments are raw bytes that each action reads itself; when one has not
// arrived the sequence is parsed again, from its final, with the next data.
#include <algorithm>
#include <cstring>

#include "halyard/emulation/terminal_emulator.h"
#include "halyard/screen/term_row.h"

namespace Halyard {

namespace {

// Flags that lie above the key code, so they can be combined with it by OR and leave its low byte
// intact.
const uint32_t kKeyExtendedBit = 0x02000000u;
const uint32_t kKeyShiftModifier = 0x08000000u;
// A text argument that never ends is dropped after this many bytes, so the
// host cannot hold the receive buffer with it.
const size_t kMaxWyseText = 4096;

// The key a programmed text's first character selects; 0 for none.
uint32_t WyseKeyCode(uint8_t c) {
    // The codes are Windows virtual keys, with F1 at 0x70. 'B' is two past '@' and gives 0x72, F3;
    // 'a' gives 0x71 with the shift flag, Shift+F2.
    if (c >= '@' && c <= 'O')
        return 0x70u + (c - '@');                          // F1-F16
    if (c >= 0x60 && c <= 'o')
        return (0x70u + (c - 0x60)) | kKeyShiftModifier;    // Shift+F1-F16
    struct Entry { char selector; uint32_t key; };
    static const Entry kKeys[] = {
        {' ', 0x1B}, {'%', 0x1B | kKeyShiftModifier},
        {'!', 0x09}, {'&', 0x09 | kKeyShiftModifier},
        {'"', 0x08}, {'\'', 0x08 | kKeyShiftModifier},
        {'$', 0x0D}, {')', 0x0D | kKeyShiftModifier},
        {'#', 0x2E | kKeyExtendedBit}, {'(', 0x2E | kKeyShiftModifier},
        {'*', 0x24}, {'/', 0x24 | kKeyShiftModifier},
        {'+', 0x26}, {'0', 0x26 | kKeyShiftModifier},
        {',', 0x28}, {'1', 0x28 | kKeyShiftModifier},
        {'-', 0x25}, {'2', 0x25 | kKeyShiftModifier},
        {'.', 0x27}, {'3', 0x27 | kKeyShiftModifier},
        {'s', 0x0D | kKeyExtendedBit}, {'4', 0x0D | kKeyExtendedBit | kKeyShiftModifier},
        {'q', 0x2D}, {'p', 0x2D | kKeyShiftModifier},
        {'r', 0x22}, {'w', 0x21},
    };
    for (const Entry& e : kKeys)
        if ((uint8_t)e.selector == c)
            return e.key;
    return 0;
}

}  // namespace

// Reads the next argument byte. On failure it sets incomplete_, which is what tells a waiting
// sequence from a finished one, as the action returns true in both cases. An action must therefore
// read its arguments before it changes anything, or the repeated parse would apply the change
// twice.
bool TerminalEmulator::Arg(uint8_t* byte) {
    if (reader_ && reader_->Read(byte))
        return true;
    incomplete_ = true;
    return false;
}

// Bytes up to one of `enders`; at most `keep` of them are kept.
TerminalEmulator::TextEnd TerminalEmulator::ArgText(const char* enders, size_t keep, std::string* text,
                                                    uint8_t* ender) {
    // A repeated parse reads the text from its start, so nothing is carried over from the earlier
    // attempt.
    text->clear();
    for (size_t n = 0;; ++n) {
        // The ender has to be among the first 4096 bytes. Beyond that the bytes read so far stay
        // consumed and incomplete_ is not set, so the sequence ends instead of waiting.
        if (n >= kMaxWyseText)
            return TextEnd::TooLong;
        uint8_t b;
        if (!Arg(&b))
            return TextEnd::Waiting;
        // The test for zero is needed because strchr also finds the terminator of `enders`, so a
        // NUL byte would otherwise end the text.
        if (b && strchr(enders, b)) {
            *ender = b;
            return TextEnd::Done;
        }
        // Bytes beyond `keep` are still consumed, so the text is read to its end even when little
        // or none of it is kept.
        if (text->size() < keep)
            *text += (char)b;
    }
}

// Row and column as raw bytes plus 32, clamped to the screen.
void TerminalEmulator::WyseAddress(uint8_t row, uint8_t column) {
    // The subtraction is done in int, so a byte below 32 goes negative and is raised to 0. On 24
    // rows, 0x20 gives row 0 and 0x41 gives 33, which is cut to 23.
    CursorTo(std::min(std::max(row - 32, 0), screen_->GetRows() - 1),
             std::min(std::max(column - 32, 0), screen_->GetColumns() - 1));
}

// Each accepted byte sets a whole new combination: 0x74 has bits 0x04 and 0x40, so it means
// reverse and bold, and 0x30 means none. A byte outside the two ranges, 0x7F included, leaves
// attributes_ unchanged.
bool TerminalEmulator::ApplyWyseAttribute(uint8_t a) {
    if (!((a >= 0x30 && a <= 0x3F) || (a >= 0x70 && a <= 0x7E)))
        return false;
    uint16_t bits = 0;
    if (a & 0x01)
        bits |= kAttrConcealed;
    if (a & 0x02)
        bits |= kAttrBlink;
    if (a & 0x04)
        bits |= kAttrReverse;
    if (a & 0x08)
        bits |= kAttrUnderline;
    if (a & 0x40)
        bits |= kAttrBold;   // dim
    // Clears the low five bits before adding the new ones; the higher bits are kept.
    attributes_ = (uint16_t)((attributes_ & ~0x1F) | bits);
    return true;
}

// Takes a digit for an absolute page, or 'B' and 'C' for the previous and next one, wrapping
// between 0 and 7. False means that nothing changed, and the page address action then leaves the
// cursor alone.
bool TerminalEmulator::SelectWysePage(uint8_t p) {
    int page;
    if (p >= '0' && p <= '7')
        page = p - '0';
    else if (p == 'B')
        page = page_ == 0 ? 7 : page_ - 1;
    else if (p == 'C')
        page = page_ == 7 ? 0 : page_ + 1;
    else
        return false;   // pages 8 and 9 do not exist
    if (page != page_) {
        // Pending output is flushed while page_ and attributes_ still describe the old page. The
        // attributes must be stored before page_ changes, or they would land in the new page's
        // slot.
        FlushPending();
        pageAttributes_[page_] = attributes_;
        page_ = page;
        attributes_ = pageAttributes_[page_];
        screen_->SelectPage(page_, false);
    }
    return true;
}

// The first character selects the key and the rest is its text: "@ls" gives key 0x70 the argument
// "ls". Empty texts, unknown selectors and hosts refused by the option change nothing.
void TerminalEmulator::ProgramWyseKey(const std::string& text) {
    if (text.empty() || options_.refuseHostKeys)
        return;
    uint32_t key = WyseKeyCode((uint8_t)text[0]);
    if (!key)
        return;
    // A selector with no text sets function 0 and passes no argument.
    if (text.size() == 1) {
        site_->SetKeyFunction(key, 0);
        return;
    }
    site_->SetKeyFunction(key, 1);
    site_->SetKeyArgument(key, text.substr(1));
}

void TerminalEmulator::WyseFeature(uint8_t n) {
    switch (n) {
    case '0':
    case '1':
        screen_->SetCursorVisible(n == '1');
        break;
    case '2':
    case '3':
    case '4':
    case '5':
        // Steady block, blinking underline, steady underline, blinking block.
        site_->SetCursorShape(n == '3' || n == '5', n == '3' || n == '4' ? 2 : 0);
        // Choosing a shape also shows the cursor again if '0' had hidden it.
        screen_->SetCursorVisible(true);
        break;
    case '7':
        attributes_ |= kAttrBold;
        break;
    case ':':
    case ';':
        if (!options_.enableColumnSwitching)
            break;
        FlushPending();
        // The scroll region, cursor and rows are reset before the width changes, so the new layout
        // starts from an empty screen. When the option is off, none of this happens.
        screen_->SetScrollRegion(0, screen_->GetRows() - 1);
        CursorTo(0, 0);
        screen_->ResetRows(0, screen_->GetRows() - 1, true);
        site_->SetColumns(n == ':' ? 80 : 132);
        break;
    case 'A':
        // Drops every attribute, the protected and graphics bits included.
        attributes_ = 0;
        break;
    case 'a':
    case 'b':
        if (!screen_->IsStatusLineEnabled())
            screen_->SetStatusLineFlag(true);
        break;
    case 'c':
        screen_->SetStatusLineFlag(false);
        break;
    default:
        break;
    }
}

// The rectangle from the cursor to (row, column) in graphics characters;
// an edge that had to be clipped is not drawn.
void TerminalEmulator::DrawBox(int row, int column) {
    FlushPending();
    int rows = screen_->GetRows(), columns = screen_->GetColumns();
    int startRow = screen_->GetCursorRow();
    // The cursor column may lie past the last one, so it is brought back onto the screen before it
    // serves as a corner.
    int startColumn = std::min(screen_->GetCursorColumn(), columns - 1);
    // The given corner may lie on either side of the cursor, so the edges are sorted. `row` and
    // `column` may also lie off the screen: a byte below 32 makes them negative.
    int top = std::min(startRow, row), bottom = std::max(startRow, row);
    int left = std::min(startColumn, column), right = std::max(startColumn, column);
    // Must be worked out before the clamping below, which would hide that an edge was off the
    // screen. With 80 columns and a corner at 100, drawRight is false and right then becomes 79.
    bool drawTop = top >= 0, drawBottom = bottom < rows, drawLeft = left >= 0, drawRight = right < columns;
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, rows - 1);
    right = std::min(right, columns - 1);
    // Places one character and flushes it at once, because the next goes to another position. The
    // graphics bit is added for this character only; attributes_ stays as it is.
    auto put = [this](int r, int c, char ch) {
        screen_->SetCursorRow(r);
        screen_->SetCursorColumn(c, true);
        screen_->PutChar((uint8_t)ch, (uint16_t)(attributes_ | kAttrBoxGraphics), false);
        screen_->Flush(false, false);
    };
    for (int c = left + 1; c < right; ++c) {
        if (drawTop)
            put(top, c, ':');
        if (drawBottom)
            put(bottom, c, ':');
    }
    for (int r = top + 1; r < bottom; ++r) {
        if (drawLeft)
            put(r, left, '6');
        if (drawRight)
            put(r, right, '6');
    }
    if (drawTop && drawLeft)
        put(top, left, '2');
    if (drawTop && drawRight)
        put(top, right, '3');
    if (drawBottom && drawLeft)
        put(bottom, left, '1');
    if (drawBottom && drawRight)
        put(bottom, right, '5');
    // Each put moved the cursor, so it goes back to where the box began.
    screen_->SetCursorRow(startRow);
    screen_->SetCursorColumn(startColumn, true);
}

// Runs one Wyse action. True means the code was recognised, even when an argument is still
// missing; false can come only from RunWyseText, for a code that neither function handles. `byte`
// is used by the print control action alone.
bool TerminalEmulator::RunWyse(uint8_t action, uint8_t byte) {
    int rows = screen_->GetRows(), columns = screen_->GetColumns();
    int row = screen_->GetCursorRow();
    int column = std::min(screen_->GetCursorColumn(), columns - 1);
    uint8_t a, b, c;
    switch (action) {
    case kActWyseUp:
        FlushPending();
        // Wraps from the top row to the bottom without scrolling, whereas the move to the right
        // stops at the last column.
        screen_->SetCursorRow(row == 0 ? rows - 1 : row - 1);
        return true;
    case kActWyseRight:
        FlushPending();
        screen_->SetCursorColumn(std::min(screen_->GetCursorColumn() + 1, columns - 1), true);
        return true;
    case kActWyseClear:
        FlushPending();
        // The second argument follows wyseProtect_, while kActWyseClearAll passes true whatever
        // the mode. That action also resets all attributes, where this one drops just the
        // protected bit.
        screen_->EraseInDisplay(2, !wyseProtect_);
        CursorTo(0, 0);
        attributes_ &= ~kAttrProtected;
        return true;
    case kActWyseClearAll:
        FlushPending();
        screen_->EraseInDisplay(2, true);
        CursorTo(0, 0);
        attributes_ = 0;
        return true;
    case kActWyseHome:
        CursorTo(0, 0);
        return true;
    case kActWysePrintControl:
        if (options_.disablePassThrough)
            return true;
        // 0x14 ends whichever printing is active, pass-through first. 0x18 starts pass-through,
        // and the remaining byte that maps here, 0x12, starts auto print.
        if (byte == 0x14) {
            if (passThrough_)
                passThrough_ = false;
            else
                site_->StopAutoPrint();
        } else if (byte == 0x18) {
            StartPassThroughPrinting();
        } else {
            site_->StartAutoPrint();
        }
        return true;
    case kActWyseId50:
    case kActWyseId60:
        Reply(action == kActWyseId50 ? "50\r" : "60\r");
        return true;
    case kActWyseProtectOn:
    case kActWyseProtectOff:
        wyseProtect_ = action == kActWyseProtectOn;
        return true;
    case kActWyseWriteProtectOff:
        attributes_ &= ~(kAttrBold | kAttrProtected);
        return true;
    case kActWyseWriteProtectOn:
        attributes_ |= kAttrBold | kAttrProtected;
        return true;
    case kActWyseClearTabs:
        std::fill(tabStops_.begin(), tabStops_.end(), 0);
        return true;
    case kActWyseClearTab:
        SetTabStop(column, false);
        return true;
    case kActWyseAddress:
        // && reads the row before the column and skips the move until both have arrived.
        if (Arg(&a) && Arg(&b))
            WyseAddress(a, b);
        return true;
    case kActWyseReadCursor:
        // The inverse of WyseAddress: row 4, column 9 is sent as bytes 36 and 41 followed by a
        // carriage return.
        Reply(std::string{(char)(row + 32), (char)(column + 32), '\r'});
        return true;
    case kActWyseAttribute:
        // "2" and "3" address the label and status lines, which this terminal does not keep.
        if (Arg(&a) && Arg(&b) && a == '0')
            ApplyWyseAttribute(b);
        return true;
    case kActWyseEmbedded50:
        if (!Arg(&a))
            return true;
        // The attribute takes up one cell. For a value other than '0' the space is printed and
        // flushed before the change, so it has the old attributes; for '0' it is printed after the
        // change.
        if (a != '0') {
            PrintChar(' ');
            FlushPending();
        }
        ApplyWyseAttribute(a);
        if (a == '0')
            PrintChar(' ');
        return true;
    // Unlike the Wyse 50 form, this takes up no cell.
    case kActWyseEmbedded60:
        if (Arg(&a))
            ApplyWyseAttribute(a);
        return true;
    case kActWyseGraphics:
        if (!Arg(&a))
            return true;
        if (a == 0x02) {
            attributes_ |= kAttrBoxGraphics;
        } else if (a == 0x03) {
            attributes_ &= ~kAttrBoxGraphics;
        } else if (a >= '0' && a <= '?') {
            // A single graphics character: the bit is set just for this one and the former
            // attributes are put back, so a graphics mode already on stays on.
            uint16_t kept = attributes_;
            attributes_ |= kAttrBoxGraphics;
            PrintChar(a);
            attributes_ = kept;
        } else {
            reader_->Unread();   // ordinary input after all
        }
        return true;
    case kActWyseBackTab: {
        FlushPending();
        int c2 = column - 1;
        // Walks left to the nearest stop, or to column 0 if there is none. With stops at 8 and 16,
        // column 12 goes to 8 and column 5 to 0; from column 0, c2 is -1 and is raised to 0 below.
        while (c2 > 0 && !IsTabStop(c2))
            --c2;
        screen_->SetCursorColumn(std::max(c2, 0), true);
        return true;
    }
    case kActWyseIgnore:
    case kActWyseIgnore2:
        return true;
    case kActWysePrintScreen:
        if (!options_.disablePassThrough) {
            FlushPending();
            site_->PrintScreen();
        }
        return true;
    case kActWyseInsertChar:
        FlushPending();
        screen_->InsertChars(1);
        return true;
    case kActWyseEraseEol:
        FlushPending();
        screen_->EraseInLine(0, true);
        return true;
    case kActWyseEraseEos:
        FlushPending();
        screen_->EraseInDisplay(0, true);
        return true;
    case kActWyseFeature:
        if (Arg(&a))
            WyseFeature(a);
        return true;
    case kActWyseBox:
        if (!Arg(&a))
            return true;
        if (a == '<') {
            if (options_.useAnswerback)
                Reply(options_.answerback);
        } else if (a == 'G' && Arg(&b) && Arg(&c)) {
            int right = c - 32;
            // '~' is a prefix for columns from 80 up, not a column itself: the next byte 0x20
            // gives 80 and 0x6F gives 159. Any byte outside that range drops the box.
            if (c == '~') {
                uint8_t d;
                if (!Arg(&d) || d < 0x20 || d > 0x6F)
                    return true;
                right = d + 80 - 32;
            }
            DrawBox(b - 32, right);
        }
        return true;
    case kActWyseHostLine:
        if (Arg(&a) && a == 'X') {
            // Only marks the start of the host line and discards text left from an earlier one.
            hostLine_ = true;
            hostLineText_.clear();
        }
        return true;
    case kActWysePrintOn:
        if (Arg(&a) && a == '#' && !options_.disablePassThrough)
            StartPassThroughPrinting();
        return true;
    case kActWysePage:
        if (Arg(&a))
            SelectWysePage(a);
        return true;
    case kActWysePageAddress:
        // SelectWysePage comes last in the chain, so the page doesn't change until all three bytes
        // are there. An invalid page also leaves the cursor where it was.
        if (Arg(&a) && Arg(&b) && Arg(&c) && SelectWysePage(a))
            WyseAddress(b, c);
        return true;
    case kActWyseSkipOne:
        // The argument is consumed so that it isn't printed. The result can be dropped because Arg
        // has already recorded a missing byte.
        Arg(&a);
        return true;
    default:
        return RunWyseText(action);
    }
}

// The functions whose argument is a text, and the decimal cursor address.
bool TerminalEmulator::RunWyseText(uint8_t action) {
    std::string text;
    uint8_t a, ender = 0;
    switch (action) {
    case kActWyseDecimalAddress: {
        // ESC a r R c C: up to three digits each, 1-based.
        int values[2] = {0, 0};
        const char letters[2] = {'R', 'C'};
        for (int part = 0; part < 2; ++part) {
            for (int digits = 0;; ++digits) {
                if (!Arg(&a))
                    return true;
                if (a == letters[part])
                    break;
                // After three digits only the letter is accepted, which keeps a value at 999 or
                // below. "12R80C" gives row 11 and column 79, counted from 0.
                if (digits == 3 || a < '0' || a > '9')
                    return true;   // another layout: the sequence ends without moving
                values[part] = values[part] * 10 + (a - '0');
            }
        }
        // In origin mode the row counts from the top of the scroll region: with the top at 5, row
        // 12 becomes 16. The column is not shifted. A part with no digits is 0 and ends up
        // clamped.
        int top = originMode_ ? screen_->GetScrollTop() : 0;
        CursorTo(std::min(std::max(values[0] - 1 + top, 0), screen_->GetRows() - 1),
                 std::min(std::max(values[1] - 1, 0), screen_->GetColumns() - 1));
        return true;
    }
    case kActWyseLabel:
        // The label line is not kept; the host's text is read to its end.
        if (ArgText("\r", (size_t)std::max(screen_->GetColumns() - 34, 0), &text, &ender) == TextEnd::Done)
            screen_->GetDisplay()->OnRowsChanged(0, 0);
        return true;
    case kActWyseProgram:
        if (ArgText("\x7f\r", kMaxWyseText, &text, &ender) != TextEnd::Done)
            return true;
        // The ender decides the meaning: DEL closes a key definition, while a carriage return
        // closes a host message, which must begin with '('.
        if (ender == 0x7F) {
            ProgramWyseKey(text);
        } else if (!text.empty() && text[0] == '(') {
            site_->SetHostMessage(DecodeHostText(text.substr(1)));
        }
        return true;
    case kActWyseProgramKey:
        if (!Arg(&a))
            return true;
        if (a == '~') {
            Arg(&a);
        } else if (a >= '0' && a <= '2') {
            // Only DEL ends this form, so a carriage return can be part of the key's text.
            if (ArgText("\x7f", kMaxWyseText, &text, &ender) == TextEnd::Done)
                ProgramWyseKey(text);
        }
        return true;
    default:
        return false;
    }
}

}  // namespace Halyard
