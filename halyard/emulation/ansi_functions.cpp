// The control functions of the ANSI and SCO ANSI emulations that the VT
// family lacks.
#include "halyard/emulation/terminal_emulator.h"

namespace Halyard {

namespace {

// SCO orders colours blue, green, red: bits 0 and 2 trade places.
int FromScoColor(int c) { return (c & ~5) | ((c & 1) << 2) | ((c & 4) >> 2); }

}  // namespace

bool TerminalEmulator::RunAnsi(uint8_t action, uint8_t) {
    switch (action) {
    case kActAnsiFormFeed: {
        // The cursor's line becomes the top line; the lines above go to the scrollback.
        FlushPending();
        if (!passThrough_)
            site_->AutoPrintByte('\f');
        site_->LogCurrentLine();
        int row = screen_->GetCursorRow();
        if (row > 0) {
            screen_->ScrollUp(row);
            screen_->SetCursorRow(0);
        }
        return true;
    }
    case kActAnsiEd:
        FlushPending();
        screen_->EraseInDisplay(params_[0], true);
        if (params_[0] == 2)
            CursorTo(0, 0);
        return true;
    case kActAnsiSaveCursor:
        FlushPending();
        screen_->SaveCursor();
        return true;
    case kActAnsiRestoreCursor:
        FlushPending();
        screen_->RestoreCursor();
        return true;
    case kActAnsiSgr:
        Sgr(true);
        return true;
    case kActAnsiPrintCode: {
        // The character of that code in the terminal's font, with the current attributes.
        int code = params_[0];
        if (code >= 0 && code <= 0xFF && !PrintChar((uint8_t)code))
            site_->GetTransformer()->ClearInput();
        return true;
    }
    case kActAnsiForeground:
        screen_->SetForeground(FromScoColor(params_[0] & 0xFF));
        return true;
    case kActAnsiBackground:
        screen_->SetBackground(FromScoColor(params_[0] & 0xFF));
        return true;
    default:
        // The other finals of ESC [ = are taken and ignored.
        return action >= 134 && action <= 146;
    }
}

}  // namespace Halyard
