// xterm mouse reports to the host, and the wheel: scrolling, wheel reports
// or cursor keys.
#include <algorithm>

#include "config/model/global_config.h"
#include "config/model/terminal_config.h"
#include "halyard/emulation/terminal_emulator.h"
#include "halyard/session/term_session.h"
#include "halyard/view/term_event_handler.h"

namespace Halyard {

// Report codes (Cb) and modifiers.
const int kReportPress = 32;
// 32 + 3: one code for every button, so a release does not say which button went up.
const int kReportRelease = 35;
// The press base of 32 plus 32 for motion; the button number is added, so a drag with the right
// button is 66.
const int kReportMotion = 64;
// The wheel codes are 32 + 64, plus 0 for up and 1 for down.
const int kReportWheelUp = 96;
const int kReportWheelDown = 97;
// The modifiers are separate bits above the two button bits, so they can simply be added to a
// code.
const int kModShift = 4;
const int kModAlt = 8;
const int kModControl = 16;

// Zero stands for no reporting and is also the answer without a session or an emulator, so callers
// need no check of their own.
int TermEventHandler::MouseMode()
{
    TerminalEmulator* emulator = session_ ? session_->GetEmulator() : nullptr;
    return emulator ? emulator->GetMouseMode() : 0;
}

int TermEventHandler::ReportModifiers(int buttons)
{
    // Shift and Control come from the event's button flags, but Alt is asked of the view at the
    // time of the call. Shift with Control gives 4 + 16 = 20.
    return ((buttons & kMouseShift) ? kModShift : 0) | (view_->IsModifierKeyDown(18) ? kModAlt : 0) |
           ((buttons & kMouseControl) ? kModControl : 0);
}

void TermEventHandler::SendMouseReport(int code, int x, int y)
{
    // A locked session sends nothing of its own.
    if (!session_ || session_->IsLocked())
        return;
    // One byte each: coordinates past 222 would wrap, so they stop at 255.
    int column = std::max(0, view_->XToColumn(x, 0)), row = std::max(0, view_->YToRow(y));
    // Cells are sent counting from 1 with 32 added, hence 33: column 10, row 4 goes out as the
    // bytes 43 and 37.
    uint8_t report[6] = {0x1B, '[', 'M', uint8_t(code), uint8_t(std::min(33 + column, 255)),
                         uint8_t(std::min(33 + row, 255))};
    session_->WriteRaw(report, 6);
}

void TermEventHandler::SendPressReport(int button, int buttons, int x, int y)
{
    // Mode 9 reports carry no modifiers. Control with button 1 is 32 + 1 + 16 = 49 in the other
    // modes and 33 in mode 9.
    int code = kReportPress + button + (MouseMode() == 9 ? 0 : ReportModifiers(buttons));
    SendMouseReport(code, x, y);
}

// True means the motion belongs to the host and the caller should not treat it as local; that
// includes the cursor's own cell, for which nothing is sent.
bool TermEventHandler::SendMotionReport(int buttons, int x, int y)
{
    int mode = MouseMode();
    if (mode < 1001 || mode > 1003 || ShiftIsLocal(buttons) || !(buttons & (kMouseLeft | kMouseRight | kMouseMiddle)))
        return false;
    int row = view_->YToRow(y) + GetFirstVisibleRow(), column = view_->XToColumn(x, 0);
    if (session_ && row == session_->GetCursorRow() && column == session_->GetCursorColumn())
        return true;
    // With several buttons held one is reported: left before middle, middle before right.
    int button = (buttons & kMouseLeft) ? 0 : (buttons & kMouseMiddle) ? 1 : 2;
    SendMouseReport(kReportMotion + button + ReportModifiers(buttons), x, y);
    return true;
}

void TermEventHandler::SendReleaseReport(int buttons, int x, int y)
{
    // Mode 9 knows presses only, so its releases are dropped here.
    int mode = MouseMode();
    if (mode != 0 && mode != 9 && !ShiftIsLocal(buttons))
        SendMouseReport(kReportRelease, x, y);
}

void TermEventHandler::OnOtherButton(int button, bool pressed, int buttons, int x, int y)
{
    if (ReportsMouse() && !ShiftIsLocal(buttons)) {
        if (pressed)
            SendPressReport(button, buttons, x, y);
        else if (!(button == 2 && MouseMode() == 9))
            SendReleaseReport(buttons, x, y);
        // Once the host has the mouse, neither the press nor the release may also paste or open a
        // menu here.
        return;
    }
    if (button == 2) {
        OnRightButton(pressed, x, y);
        return;
    }
    GlobalConfig* global = GetGlobalConfig();
    if (pressed && global && (global->GetFlag("Paste On Middle Button") || view_->HasSelectionBuffer()))
        view_->PasteFromMouse(true);
}

void TermEventHandler::OnOtherDoubleClick(int button, int buttons, int x, int y)
{
    if (ReportsMouse() && !ShiftIsLocal(buttons))
        SendPressReport(button, buttons, x, y);
}

void TermEventHandler::OnRightButton(bool pressed, int x, int y)
{
    // A right click in the middle of a drag selection is ignored.
    if (selecting_)
        return;
    GlobalConfig* global = GetGlobalConfig();
    bool pasteOnRight = global && global->GetFlag("Paste On Right Button");
    // After the popup has been shown, the right button either pastes on the press or opens the
    // menu on the release, never both. Before that, a press brings up the popup instead of
    // pasting.
    if (global && global->GetFlag("Right Click Popup Shown")) {
        if (pasteOnRight && pressed)
            view_->PasteFromMouse(false);
        else if (!pasteOnRight && !pressed)
            view_->ShowContextMenu(x, y);
        return;
    }
    if (pressed)
        view_->ShowRightClickPopup();
    else if (!pasteOnRight)
        view_->ShowContextMenu(x, y);
}

// Sends the wheel to the host when the settings, the lock and the host's mode allow it, and
// otherwise scrolls the view. A positive amount is up.
void TermEventHandler::OnWheel(int amount, int lines, int x, int y, bool shift)
{
    TermScreen* screen = Screen();
    if (!screen || amount == 0)
        return;
    lines = std::max(lines, 1);
    TerminalConfig& terminal = session_->Terminal();
    int mode = MouseMode();
    bool pressTracking = mode == 1000 || mode == 1002;
    if ((!shift || !terminal.m_shiftForcesLocalMouse.GetValue()) && terminal.m_wheelToRemote.GetValue() &&
        !session_->IsLocked() && (pressTracking || screen->IsAlternateScreen())) {
        if (pressTracking) {
            // One report per call, whatever the line count.
            SendMouseReport(amount > 0 ? kReportWheelUp : kReportWheelDown, x, y);
        } else {
            // On the alternate screen without press tracking, the wheel becomes cursor keys, one
            // per line: 3 lines up send ESC O A three times, 9 bytes in a single write.
            std::string keys;
            for (int i = 0; i < lines; ++i)
                keys += amount > 0 ? "\x1BOA" : "\x1BOB";
            session_->WriteRaw(reinterpret_cast<const uint8_t*>(keys.data()), int(keys.size()));
        }
        return;
    }
    // Both factors count here: an amount of 2 at 3 lines moves the position back by 6.
    SetScrollPosition(GetScrollPosition() - amount * lines);
}

}  // namespace Halyard
