// The display's side of sizing and appearance: how the terminal's rows and
// columns follow the view's pixel size under the session's "Resize Mode",
// the settings-change notices of the tab manager and the main window, and
// the colour scheme.
#include <algorithm>
#include <cmath>

#include "config/model/color_scheme_list.h"
#include "config/model/global_config.h"
#include "config/model/terminal_config.h"
#include "halyard/session/term_session.h"
#include "halyard/view/term_event_handler.h"

namespace Halyard {

namespace {

ColorScheme FindScheme(const VString& name)
{
    GlobalConfig* global = GetGlobalConfig();
    if (!global)
        return SolidColorScheme(0xC0C0C0, 0x000000);
    return global->GetColorSchemes().Find(name.GetString()).GetValue();
}

}  // namespace

void TermEventHandler::OnViewResized(int reason, int width, int height)
{
    TermScreen* screen = Screen();
    if (!screen || width <= 0 || height <= 0 || (width == width_ && height == height_))
        return;
    if (reason == kResizedRestored || reason == kResizedMaximized) {
        bool tabbed = view_->IsTabbed();
        bool changing = view_->IsLeavingTabbedMode() || (view_->IsSwitchingTabMode() && !view_->IsUntabbed());
        bool single = !tabbed || view_->HasSingleTab();
        bool maximized = view_->IsWindowMaximized();
        bool keep = (view_->IsResizeSuppressed() && single && !maximized) || view_->IsMainResizeSuppressed() ||
                    view_->IsRelayoutMarked() ||
                    (tabbed && view_->IsSwitchingTabMode() && single && !maximized) || (changing && !maximized);
        if (keep)
            KeepSize(width, height, changing);
        else if (!FollowSize(width, height))
            return;
    }
    if (HasStatusLine())
        screen->UpdateStatusLine(nullptr, nullptr);
}

bool TermEventHandler::FollowSize(int width, int height)
{
    TermScreen* screen = Screen();
    TerminalConfig& terminal = session_->Terminal();
    int mode = terminal.m_resizeMode.GetValue();
    int status = HasStatusLine() ? 1 : 0;
    int oldVisible = GetVisibleRows();
    if (view_->IsWindowZooming() || (mode != kResizeSynchronize && mode != kResizeRetain))
        mode = kResizeScale;
    if (mode == kResizeRetain) {
        width_ = width;
        height_ = height;
        view_->SetLogicalSize(session_->GetRows(), session_->GetColumns());
        SetHorizontalOffset(0);
        if (GetScrollPosition() != 0)
            SetScrollPosition(-GetScrollOffset());
    } else if (mode == kResizeSynchronize) {
        int rows = std::max(kMinRows, view_->YToRow(height) - status);
        int columns = std::max(kMinColumns, view_->XToColumn(width, 0));
        columns = std::min(columns, view_->GetMaxColumns());
        int fitWidth = int(std::ceil(view_->ColumnToXInRow(columns, 0)));
        int fitHeight = int(std::ceil(view_->RowToY(rows + status)));
        width_ = fitWidth < width || view_->IsWindowMaximized() ? width : fitWidth;
        height_ = fitHeight < height || view_->IsWindowMaximized() ? height : fitHeight;
        // The status line is a row of the view, not of the session.
        view_->SetLogicalSize(rows, columns);
    } else {
        width_ = width;
        height_ = height;
        view_->ScaleFontToFit(width, height);
        view_->SetLogicalSize(session_->GetRows(), session_->GetColumns());
    }
    // The tab's layout is taking the new size hint: the selection and the window stay.
    if (view_->IsScalingForTabs()) {
        view_->UpdateVScrollRange();
        view_->UpdateHScrollRange();
        return false;
    }
    ClearSelectionAndFit(true);
    view_->UpdateVScrollRange();
    view_->UpdateHScrollRange();
    int position = GetScrollPosition();
    if (position < screen->GetFirstRow())
        SetScrollPosition(std::min(position + GetVisibleRows() - oldVisible, GetScrollOffset()));
    view_->SetVScrollPos(GetScrollPosition());
    view_->SetHScrollPos(horizontalOffset_);
    RefreshAll();
    return true;
}

void TermEventHandler::KeepSize(int width, int height, bool changing)
{
    TerminalConfig& terminal = session_->Terminal();
    int rows = terminal.m_rows.GetValue(), columns = terminal.m_cols.GetValue();
    int mode = terminal.m_resizeMode.GetValue();
    width_ = width;
    height_ = height;
    if (mode == kResizeScale && !changing)
        view_->ScaleFontToFit(width, height);
    else if (mode == kResizeSynchronize || changing) {
        width_ = int(std::ceil(view_->ColumnToXInRow(columns, 0)));
        height_ = int(std::ceil(view_->RowToY(rows + (HasStatusLine() ? 1 : 0))));
    }
    view_->SetLogicalSize(rows, columns);
    ClearSelectionAndFit(view_->IsTabbed() || !changing);
    view_->UpdateVScrollRange();
    view_->UpdateHScrollRange();
    RefreshAll();
}

void TermEventHandler::ClearSelectionAndFit(bool flag)
{
    ClearSelection();
    view_->FitFrameToView(flag);
}

void TermEventHandler::ApplySettingsChange(const SettingsChange& change)
{
    FollowOutput();
    switch (change.kind) {
    case kChangeResizeMode: ApplyResizeMode(change.a); break;
    case kChangeColumnCount: ApplyColumnCount(change.a, change.b); break;
    case kChangeFont:
        view_->ReloadFont();
        view_->InvalidateAll();
        ++counts_.requests;
        break;
    case kChangeColorScheme: ReloadColorScheme(); break;
    default: break;
    }
}

void TermEventHandler::ApplyResizeMode(int mode)
{
    if (!session_ || width_ <= 0 || height_ <= 0 || view_->IsFontZooming())
        return;
    TerminalConfig& terminal = session_->Terminal();
    terminal.m_resizeMode.SetValue(mode);
    if (mode == kResizeSynchronize) {
        height_ = int(std::ceil(view_->RowToY(GetVisibleRows())));
        int width = int(std::ceil(view_->ColumnToXInRow(session_->GetColumns(), 0)));
        GlobalConfig* global = GetGlobalConfig();
        if (global && session_->GetColumns() == global->GetNumber("Max Columns"))
            width = std::max(width, width_);
        width_ = width;
    } else if (mode == kResizeScale) {
        view_->ScaleFontToFit(width_, height_);
    }
    ClearSelectionAndFit(false);
    view_->UpdateHScrollRange();
    RefreshAll();
}

void TermEventHandler::ApplyColumnCount(int oldColumns, int newColumns)
{
    if (!session_ || newColumns < 1)
        return;
    view_->ReloadFont();
    int mode = session_->Terminal().m_resizeMode.GetValue();
    if (mode == kResizeSynchronize)
        width_ = int(std::ceil(view_->ColumnToXInRow(newColumns, 0)));
    else if (mode == kResizeScale)
        view_->ScaleFontToFit(width_, height_);
    ClearSelectionAndFit(false);
    view_->SetLogicalSize(session_->GetRows(), newColumns);
    if (oldColumns == 132) {
        horizontalOffset_ = 0;
        view_->SetHScrollPos(0);
        RefreshAll();
    }
    view_->UpdateHScrollRange();
}

bool TermEventHandler::ColorSchemeEquals(const ColorScheme& scheme) const
{
    return scheme.advanced == colors_.advanced && scheme.overstrikeBold == colors_.overstrikeBold &&
           scheme.showUnderline == colors_.showUnderline && scheme.blink == colors_.blink &&
           std::equal(std::begin(scheme.foreground), std::end(scheme.foreground), colors_.foreground) &&
           std::equal(std::begin(scheme.background), std::end(scheme.background), colors_.background);
}

bool TermEventHandler::ApplyConfigColorScheme(TerminalConfig& terminal)
{
    ColorScheme scheme = FindScheme(terminal.m_colorScheme.GetValue());
    VString given;
    if (view_->GetCommandLineColorScheme(&given))
        return false;
    if (!terminal.m_colorScheme.IsChanged() && ColorSchemeEquals(scheme))
        return false;
    SetColorScheme(scheme);
    return true;
}

void TermEventHandler::ReloadColorScheme()
{
    if (!session_)
        return;
    VString name;
    if (!view_->GetCommandLineColorScheme(&name))
        name = session_->Terminal().m_colorScheme.GetValue();
    SetColorScheme(FindScheme(name));
}

void TermEventHandler::ApplyColorScheme(const ColorScheme& scheme)
{
    VString given;
    if (view_->GetCommandLineColorScheme(&given))
        return;
    SetColorScheme(scheme);
    RefreshAll();
}

void TermEventHandler::ApplyAppearance()
{
    if (!session_)
        return;
    TerminalConfig& terminal = session_->Terminal();
    session_->SetCursorBlink(terminal.m_blinkingCursor.GetValue());
    session_->SetCursorStyle(terminal.m_cursorStyle.GetValue());
    ReloadColorScheme();
    view_->FillRect(nullptr, QRectF(0, 0, width_, height_), GetDefaultBackground());
    ++counts_.requests;
}

}  // namespace Halyard
