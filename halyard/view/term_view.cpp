/*
 * Shows one session in a widget: it turns rows and columns into pixels, draws or requests what the
 * display hands it, and chooses the font and the size. The document supplies the session, the
 * display holds the pixel size and scroll state, and the frame, which may be null, supplies the
 * window modes. Font changes end in SetMetrics, which can resize the session through
 * KeepLogicalSize and SetLogicalSize. While holding_ is set, repaints and scroll bar changes are
 * gathered, and BeginUpdate delivers them. inResize_ and windowZoomPending_ carry the cause of a
 * resize into resizeEvent.
 */
#include "halyard/view/term_view.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "config/model/color_scheme_list.h"
#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "halyard/session/session_services.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/main_frame.h"
#include "halyard/view/terminal_text.h"
#include "widgets/helpers/font_conversion.h"

namespace Halyard {

const uint32_t kMsgFontNotFixed = 0xE1000008;   // "Selected font %1 (actual font: %2) was not fixed width; using %3."
// The show state of a saved window placement that means maximised.
const uint32_t kShowMaximized = 3;

// The lowest byte is red: 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
static QColor ToQColor(uint32_t color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

TermView::TermView(SessionConfig* config, MainFrame* frame, int rows, int columns, QWidget* parent)
    : QWidget(parent), frame_(frame), display_(new TermEventHandler(this, -1))
{
    setObjectName("termView");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::WheelFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Paint events cover only what the display asked for.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, Qt::white);
    colors.setColor(QPalette::Window, Qt::black);
    setPalette(colors);
    // The document comes before everything below that asks for the session, its terminal settings
    // or its connection state.
    doc_.reset(new TermDoc(this, config, rows, columns));
    display_->SetSession(doc_->GetSession());
    setAcceptDrops(doc_->GetSession()->IsConnected());
    TerminalConfig& terminal = doc_->GetSession()->Terminal();
    ColorScheme scheme = SolidColorScheme(0xC0C0C0, 0x000000);
    if (GlobalConfig* global = GetGlobalConfig())
        scheme = global->GetColorSchemes().Find(terminal.m_colorScheme.GetValue().GetString()).GetValue();
    display_->SetColorScheme(scheme);
    // The view joins the frame before SetFont runs, because SetFont ends in KeepLogicalSize, which
    // asks the frame for its mode and view count.
    if (frame_) {
        frame_->AddView(this);
        untabbed_ = !frame_->IsTabbed();
    }
    // Zooming writes the working font into the session's configuration, so the fonts to come back
    // to are kept here, apart from it.
    profileNormal_ = terminal.m_normalFont.GetValue();
    profileNarrow_ = terminal.m_narrowFont.GetValue();
    SetFont(terminal.m_normalFont.GetValue());
    connect(&selectTimer_, &QTimer::timeout, this, &TermView::OnSelectTimer);
    if (QClipboard* clipboard = QApplication::clipboard())
        connect(clipboard, &QClipboard::changed, this, &TermView::OnClipboardChange);
}

TermView::~TermView()
{
    // The frame forgets the view first. The session comes from the document, so the display drops
    // its pointer to it before the document is destroyed.
    if (frame_)
        frame_->RemoveView(this);
    display_->SetSession(nullptr);
    doc_.reset();
    display_.reset();
}

void TermView::StartIdleTimer()
{
    // The flag keeps the connection single: Qt calls a slot once per connection, so a second one
    // would send everything twice on each timeout.
    if (idleTimerConnected_ || !frame_)
        return;
    connect(frame_->GetIdleTimer(), &QTimer::timeout, this, &TermView::OnIdleTimer);
    idleTimerConnected_ = true;
}

void TermView::StopIdleTimer()
{
    if (!idleTimerConnected_)
        return;
    disconnect(frame_->GetIdleTimer(), &QTimer::timeout, this, &TermView::OnIdleTimer);
    idleTimerConnected_ = false;
}

void TermView::OnIdleTimer()
{
    if (TermSessionQt* session = GetSession()) {
        session->SendAntiIdle();
        session->SendKeepalive();
    }
}

TermSessionQt* TermView::GetSession() { return doc_ ? doc_->GetSession() : nullptr; }

ITermViewTab* TermView::GetTab()
{
    // The answer depends on the parent at the time of the call. Outside a tab it is a member of
    // the view, valid only as long as the view is.
    if (auto* tab = qobject_cast<TermViewTab*>(parentWidget()))
        return tab;
    return &loneTab_;
}

ITermDoc* TermView::LoneTab::GetDocument() { return view_->GetDocument(); }

ITermMainFrame* TermView::GetMainFrame() { return frame_; }

void TermView::MoveToFrame(MainFrame* frame)
{
    if (frame == frame_)
        return;
    // The idle timer is the frame's; follow it to the new one.
    bool idle = idleTimerConnected_;
    // This must come before frame_ changes, since the timer to disconnect from is reached through
    // the old frame. With a null new frame StartIdleTimer does nothing and the timer stays off.
    StopIdleTimer();
    if (frame_)
        frame_->RemoveView(this);
    frame_ = frame;
    if (frame_)
        frame_->AddView(this);
    if (idle)
        StartIdleTimer();
}

void TermView::CloseDocument()
{
    if (frame_)
        frame_->CloseView(this);
}

void TermView::SetMainWindowTitle(const VString& title)
{
    if (frame_)
        frame_->SetTitle(title);
}

// After every receive pass: the display already asked for the cells that
// changed, so only the cursor is brought up to date.
void TermView::Repaint() { display_->SyncCursor(); }

void TermView::BeginUpdate()
{
    // Ends a hold, if there is one, by delivering what was gathered; without one only the cursor
    // is brought up to date.
    if (holding_) {
        // Cleared first, as UpdateVScrollRange and SetVScrollPos would otherwise only record their
        // request again. The range goes out before the position, so that a scroll bar limiting its
        // value to its range already has the new one.
        holding_ = false;
        if (heldRange_)
            UpdateVScrollRange();
        if (heldPosition_)
            SetVScrollPos(heldPositionValue_);
        if (!heldArea_.isEmpty())
            update(heldArea_);
        heldRange_ = heldPosition_ = heldWhole_ = false;
        heldArea_ = QRect();
    }
    display_->SyncCursor();
}

void TermView::Request(const QRect& area)
{
    if (!holding_) {
        update(area);
        return;
    }
    if (heldWhole_)
        return;
    // The union is the bounding rectangle of both areas, so two small requests in opposite corners
    // already hold the whole view.
    heldArea_ |= area;
    // Once the whole view is held, a later request adds nothing the repaint shows.
    heldWhole_ = heldArea_.contains(rect());
}

void TermView::Request(const QRectF& area)
{
    // Once the whole view is held, the rectangle need not even be converted. toAlignedRect rounds
    // outwards: a span from 15.5 to 31.2 becomes 15 to 32, so partly covered pixels are repainted
    // too.
    if (!holding_ || !heldWhole_)
        Request(area.toAlignedRect());
}

void TermView::SetVScrollPos(int position)
{
    if (holding_) {
        // Only the latest position is kept; the ones before it are never sent to the scroll bar.
        heldPosition_ = true;
        heldPositionValue_ = position;
        return;
    }
    emit ScrollPosChanged(Qt::Vertical, position);
}

// --- fonts ---

// A family to stand in for one that is not fixed pitch, checked as the chosen
// font was: the "monospace" alias first, though it may name a face the toolkit
// does not count as fixed pitch (one fontconfig leaves without a spacing), then
// the first installed scalable family that is.
static QString FixedPitchFamily(const QFont& like)
{
    // The copy keeps the size, weight and style of the wanted font, so each family is tested as it
    // would be used.
    QFont candidate(like);
    candidate.setFamily("monospace");
    QFontInfo alias(candidate);
    if (alias.fixedPitch())
        return alias.family();
    QFontDatabase database;
    for (const QString& family : database.families()) {
        if (!database.isFixedPitch(family) || !database.isSmoothlyScalable(family))
            continue;
        candidate.setFamily(family);
        // The database speaks for the family, QFontInfo for the face really matched to this
        // request; both must say fixed pitch.
        QFontInfo info(candidate);
        if (info.fixedPitch())
            return info.family();
    }
    // Nothing passed, so the alias's face is used although it is not counted as fixed pitch. The
    // caller thus has a family name in every case.
    return alias.family();
}

void TermView::SetFont(const VLogFont& spec)
{
    QFont font = LogFontToQFont(spec);
    GlobalConfig* global = GetGlobalConfig();
    bool smooth = !global || global->GetFlag("Enable Font Smoothing");
    font.setStyleStrategy(smooth ? QFont::PreferAntialias : QFont::NoAntialias);
    // QFontInfo describes the font the system matched, not the one asked for. If that one is not
    // fixed pitch, the hints give the matcher a second chance before another family is forced.
    if (!QFontInfo(font).fixedPitch()) {
        font.setFixedPitch(true);
        font.setStyleHint(QFont::TypeWriter);
    }
    QFontInfo matched(font);
    if (!matched.fixedPitch()) {
        QString fallback = FixedPitchFamily(font);
        VReportMessageParams report(kMsgFontNotFixed);
        // The three arguments follow the order of the message's placeholders. The requested family
        // is read here because setFamily below replaces it.
        report.AddArgument(font.family().toUtf8().constData());
        report.AddArgument(matched.family().toUtf8().constData());
        report.AddArgument(fallback.toUtf8().constData());
        font.setFamily(fallback);
        if (TermSessionQt* session = GetSession())
            session->ReportError(report);
    }
    // Saving and restoring enclose the whole metric change, because SetMetrics tells the display
    // that the screen changed and may also resize the session.
    display_->SaveSelection();
    font_ = font;
    display_->SetUnicodeLineDrawing(GetSession() && GetSession()->Terminal().m_unicodeLineDrawing.GetValue());
    SetMetrics();
    display_->RestoreSelection();
}

void TermView::SetMetrics()
{
    QFontMetricsF metrics(font_);
    // One space stands for the width of every cell, which holds only for a fixed pitch font;
    // SetFont looks for one for this reason.
    double width = metrics.horizontalAdvance(QChar(' '));
    // Double-width and double-height rows have cells twice as wide.
    cellWidth_[0] = width;
    std::fill(std::begin(cellWidth_) + 1, std::end(cellWidth_), 2 * width);
    // Ascent and descent are rounded up apart, so the baseline falls on a whole pixel. An ascent
    // of 11.2 and a descent of 2.5 give 12 + ceil(3.5) = 16 pixels.
    ascent_ = std::ceil(metrics.ascent());
    cellHeight_ = ascent_ + std::ceil(metrics.descent() + 1);
    updateGeometry();
    display_->OnScreenChanged();
    KeepLogicalSize();
}

void TermView::KeepLogicalSize()
{
    // After new metrics, either the window is fitted to the session's rows and columns or the
    // session takes what the view holds at the new cell size.
    TermSessionQt* session = GetSession();
    if (!frame_ || !session)
        return;
    bool tabbed = frame_->IsTabbed();
    bool follows = session->Terminal().m_resizeMode.GetValue() == kResizeSynchronize && !IsWindowZooming();
    // A lone tab or an arranged window keeps its size. A session that
    // follows its view then takes what fits at the new font: no resize
    // comes to tell it, and its text would be cut off.
    bool keepsWindow = !IsWindowMaximized() && (!tabbed || frame_->GetViewCount() <= 1) && !IsFontZooming() &&
                       (tabbed || frame_->IsArranged());
    if (keepsWindow && !follows)
        return;
    int rows = session->GetRows(), columns = session->GetColumns();
    if (follows) {
        // The view's height includes the status line, which is no row of the session. With 16
        // pixel cells, 400 pixels are 25 rows: 24 for the session when a status line is shown.
        rows = RowsForHeight(display_->GetHeight()) - (display_->HasStatusLine() ? 1 : 0);
        columns = ColumnsForWidth(display_->GetWidth());
    }
    // A view without a size yet, or smaller than one cell, must not shrink the session to nothing.
    if (rows < 1 || columns < 1)
        return;
    if (!keepsWindow)
        frame_->FitToLogicalSize(this, rows, columns);
    SetLogicalSize(rows, columns);
}

void TermView::FinishSetup()
{
    // The size comes first: the scaling below fits the font into the display's width and height,
    // and does nothing while they are zero.
    InitViewSize();
    TermSessionQt* session = GetSession();
    if (session && session->Terminal().m_resizeMode.GetValue() == kResizeScale)
        ScaleFontToFit(display_->GetWidth(), display_->GetHeight());
    FitFrameToView(false);
    UpdateHScrollRange();
}

void TermView::InitViewSize()
{
    TermSessionQt* session = GetSession();
    // A display that already has both dimensions keeps them, so a repeated call changes nothing.
    if (!session || (display_->GetWidth() > 0 && display_->GetHeight() > 0))
        return;
    TerminalConfig& terminal = session->Terminal();
    int rows = terminal.m_rows.GetValue(), columns = terminal.m_cols.GetValue();
    int status = display_->HasStatusLine() ? 1 : 0;
    int mode = terminal.m_resizeMode.GetValue();
    // Here the configured rows and columns decide the pixels. In the remaining cases the view
    // takes the space its window gives, and the pixels come from the widget at the end.
    if (!frame_ || !frame_->IsTabbed() || (mode == kResizeSynchronize && !IsWindowMaximized())) {
        QSize pixels = PixelsForLogicalSize(rows, columns);
        display_->SetWidth(pixels.width());
        display_->SetHeight(pixels.height());
        updateGeometry();
        return;
    }
    GlobalConfig* global = GetGlobalConfig();
    if (global && global->GetFlag("Save Session Window State")) {
        // The session's window as it was saved: maximised, or its normal rectangle.
        const VWindowPlacement& placement = terminal.m_windowPlacement.GetValue();
        QWidget* main = window();
        if (placement.showCommand == kShowMaximized)
            main->setWindowState(main->windowState() | Qt::WindowMaximized);
        else if (placement.right > placement.left && placement.bottom > placement.top)
            main->resize(placement.right - placement.left, placement.bottom - placement.top);
    }
    // Outside synchronize mode the session keeps its configured size whatever the window holds; in
    // that mode it is computed from the window, with the columns capped.
    if (mode != kResizeSynchronize) {
        SetLogicalSize(rows, columns);
    } else {
        int maxColumns = global ? global->GetNumber("Max Columns") : GetMaxColumns();
        // The status line is a row of the view, not of the session.
        SetLogicalSize(YToRow(height()) - status, std::min(maxColumns, XToColumn(width(), 0)));
    }
    display_->SetWidth(width());
    display_->SetHeight(height());
}

QSize TermView::PixelsForLogicalSize(int rows, int columns)
{
    int status = display_->HasStatusLine() ? 1 : 0;
    // Rounded up, so that a fractional cell width does not cut off the last column.
    return QSize(int(std::ceil(ColumnToXInRow(columns, 0))), int(std::ceil(RowToY(rows + status))));
}

void TermView::StoreWorkingFont(bool profileToo)
{
    TermSessionQt* session = GetSession();
    if (!session)
        return;
    VLogFont spec("");
    QFontToLogFont(spec, font_);
    TerminalConfig& terminal = session->Terminal();
    // Both the setting and the view's current choice must say narrow. Otherwise the normal font is
    // the one in use and the one to store.
    bool narrow = terminal.m_useNarrowFont.GetValue() && narrow_;
    (narrow ? terminal.m_narrowFont : terminal.m_normalFont).SetValue(spec);
    // With profileToo the font also becomes the one a zoom reset comes back to; a plain zoom step
    // leaves that one alone.
    if (profileToo)
        (narrow ? profileNarrow_ : profileNormal_) = spec;
}

void TermView::ScaleFontToFit(int width, int height)
{
    TermSessionQt* session = GetSession();
    if (!session || width <= 0 || height <= 0)
        return;
    int rows = session->GetRows() + (display_->HasStatusLine() ? 1 : 0);
    // The cell to fill: 480 pixels over 24 rows give 20, and 800 pixels without a margin over 80
    // columns give 10.0. The minimums of 5 and 3 keep a tiny view from asking for an unusable
    // font.
    int targetHeight = std::max(5, height / std::max(rows, 1));
    double targetWidth = std::max(3.0, double(width - GetLeftMargin()) / std::max(session->GetColumns(), 1));
    QFont font = font_;
    QFontDatabase database;
    if (database.isSmoothlyScalable(font.family())) {
        int pixels = targetHeight;
        font.setStretch(100);
        // Height is settled first, at normal stretch. A font's pixel size leaves out some of the
        // cell's rounded ascent, descent and extra pixel, so it goes down until the whole cell
        // fits or 5 is reached.
        for (;;) {
            font.setPixelSize(pixels);
            QFontMetricsF metrics(font);
            double cell = std::ceil(metrics.ascent()) + std::ceil(metrics.descent() + 1);
            if (cell <= targetHeight || pixels <= 5)
                break;
            --pixels;
        }
        double advance = QFontMetricsF(font).horizontalAdvance(QChar(' '));
        // A first estimate that the loop below corrects: a target of 10 with an advance of 8
        // starts at 125 percent. It stays within 4000, the largest stretch Qt accepts.
        int stretch = advance > 0 ? int(std::ceil(targetWidth * 100 / advance)) : 0;
        stretch = std::min(stretch, 4000);
        if (stretch < 1) {
            font.setStretch(100);
        } else {
            // Narrower while a cell is too wide; wider while it is too narrow and was never narrowed.
            bool lowered = false;
            while (stretch >= 1 && stretch <= 4000) {
                font.setStretch(stretch);
                double cell = QFontMetricsF(font).horizontalAdvance(QChar(' '));
                if (cell == targetWidth)
                    break;
                if (cell > targetWidth) {
                    --stretch;
                    // Having come down from too wide, the first stretch that fits is the widest
                    // one. Without this mark the search would swing between two neighbouring
                    // values for ever.
                    lowered = true;
                } else if (lowered) {
                    break;
                } else {
                    ++stretch;
                }
            }
        }
    } else {
        // A font that cannot be scaled freely has only its listed sizes. They are tried from the
        // last to the first, and the first that fits both ways wins; if none does, the last one
        // tried stays.
        QList<int> sizes = database.smoothSizes(font.family(), QString());
        for (int i = sizes.size() - 1; i >= 0; --i) {
            font.setPointSize(sizes[i]);
            QFontMetricsF metrics(font);
            double cell = std::ceil(metrics.ascent()) + std::ceil(metrics.descent() + 1);
            if (cell <= targetHeight && metrics.horizontalAdvance(QChar(' ')) <= targetWidth)
                break;
        }
    }
    // SetMetrics is called directly instead of SetFont, which would match and check the family
    // again. During a window zoom the profile font is left as it was.
    font_ = font;
    StoreWorkingFont(!IsWindowZooming());
    SetMetrics();
}

bool TermView::ZoomFontBy(int step)
{
    QList<int> sizes = QFontDatabase().smoothSizes(font_.family(), QString());
    if (sizes.isEmpty() || step == 0)
        return false;
    std::sort(sizes.begin(), sizes.end());
    // A font set by pixel size has no point size (Qt answers -1), so it is converted: 16 pixels at
    // 96 dpi are 12 points.
    int d = font_.pointSize() > 0 ? font_.pointSize()
                                  : int(std::lround(font_.pixelSize() * 72.0 / std::max(logicalDpiY(), 1)));
    // A size between two listed ones is moved in the zoom's direction until it meets one; leaving
    // the list means there is nothing to zoom to.
    while (!sizes.contains(d)) {
        d += step;
        if (d > sizes.last() || d < 0)
            return false;
    }
    int index = std::max(0, std::min(int(sizes.size()) - 1, int(sizes.indexOf(d)) + step));
    // At the end of the list the index does not move. A font set by pixels still goes on, to be
    // set to the listed point size.
    if (sizes[index] == d && font_.pointSize() == d)
        return false;
    font_.setPointSize(sizes[index]);
    StoreWorkingFont(false);
    SetMetrics();
    // Clones share the configuration, and with it the working font.
    if (frame_)
        frame_->PropagateViewFont(this);
    return true;
}

void TermView::SelectFont(bool narrow)
{
    TermSessionQt* session = GetSession();
    if (!session)
        return;
    TerminalConfig& terminal = session->Terminal();
    // Remembered even when the narrow font is switched off in the settings, so ReloadFont makes
    // the same choice again once it is switched on.
    narrow_ = narrow;
    SetFont(narrow && terminal.m_useNarrowFont.GetValue() ? terminal.m_narrowFont.GetValue()
                                                          : terminal.m_normalFont.GetValue());
}

void TermView::SelectFont(QPainter* painter, int)
{
    // One font serves all line sizes; DrawText doubles the larger ones by scaling the painter.
    // Without a painter there is nothing to select.
    if (painter)
        painter->setFont(font_);
}

// --- geometry ---

int TermView::YToRow(double y) { return cellHeight_ > 0 ? int(std::floor(y / cellHeight_)) : 0; }

int TermView::XToColumn(double x, int lineSize)
{
    // The mask keeps the index within the four line sizes. The division truncates towards zero, so
    // a point in the margin, less than a cell left of the text, still counts as column 0.
    double width = cellWidth_[lineSize & 3];
    return width > 0 ? int16_t(int((x - GetLeftMargin()) / width)) : 0;
}

double TermView::ColumnToXInRow(int column, int lineSize)
{
    return int16_t(column) * cellWidth_[lineSize & 3] + GetLeftMargin();
}

int TermView::GetLeftMargin() { return frame_ ? frame_->GetLeftMargin() : 0; }

void TermView::UpdateScrollOrigin()
{
    // The origins are added to unscrolled positions when drawing. The margin is taken off again
    // because ColumnToXInRow adds it there: an offset of 3 with cells of 8 gives -24, not -24 plus
    // the margin.
    originX_ = ColumnToXInRow(-display_->GetHorizontalOffset(), 0) - GetLeftMargin();
    originY_ = RowToY(-(display_->GetScrollPosition() + display_->GetScrollOffset()));
}

QRectF TermView::GetCursorRect(int row, int column, int lastColumn, int lineSize)
{
    double left = ColumnToXInRow(column, lineSize) + originX_;
    // lastColumn is included, so a wide character's cursor covers both of its cells. The vertical
    // bars keep a fixed width and ignore it.
    double right = ColumnToXInRow(lastColumn + 1, lineSize) + originX_;
    double top = RowToY(row) + originY_, bottom = RowToY(row + 1) + originY_;
    int style = GetSession() ? GetSession()->GetCursorStyle() : 0;
    switch (style) {
    case kCursorShortBlock: return QRectF(QPointF(left, bottom - 6), QPointF(right, bottom));
    case kCursorUnderline: return QRectF(QPointF(left, bottom - 3), QPointF(right, bottom));
    case kCursorBar: return QRectF(QPointF(left, top), QPointF(left + 2, bottom));
    case kCursorWideBar: return QRectF(QPointF(left, top), QPointF(left + 4, bottom));
    default: return QRectF(QPointF(left, top), QPointF(right, bottom));
    }
}

void TermView::UpdateVScrollRange()
{
    TermSessionQt* session = GetSession();
    if (!session)
        return;
    if (holding_) {
        heldRange_ = true;
        return;
    }
    // Rows above the screen are negative: a first row of -200 with no offset gives the range -200
    // to 0. With no such rows the range -1 to 0 below it is reversed on purpose, as an empty one.
    int first = session->GetScreen()->GetFirstRow(), offset = display_->GetScrollOffset();
    if (first - offset >= 0)
        emit ScrollRangeChanged(Qt::Vertical, 0, -1, 0);
    else
        emit ScrollRangeChanged(Qt::Vertical, first - offset, 0, display_->GetFitRows());
}

void TermView::UpdateHScrollRange()
{
    TermSessionQt* session = GetSession();
    if (!session)
        return;
    int visible = display_->GetVisibleColumns();
    // The last position puts the last column at the right edge: 132 columns with 80 visible scroll
    // from 0 to 52. A view wider than the session gets 0 instead of a negative end.
    emit ScrollRangeChanged(Qt::Horizontal, 0, std::max(0, session->GetColumns() - visible), visible);
}

bool TermView::HasFocusAndConnected()
{
    TermSessionQt* session = GetSession();
    if (!session || !session->IsConnected())
        return false;
    // A session its frame shows counts as focused even while the keyboard focus is in another
    // widget.
    return hasFocus() || (frame_ && frame_->IsShown(session));
}

bool TermView::IsWindowMaximized() { return frame_ && frame_->IsViewMaximized(this); }

// --- drawing ---

void TermView::DrawText(QPainter* painter, uint32_t foreground, uint32_t background, int flags, int row, int column,
                        int lineSize, const std::u32string& text, const std::vector<uint8_t>& widths, int cells)
{
    double width = cellWidth_[lineSize & 3];
    double x = ColumnToXInRow(column, lineSize) + originX_;
    double y = RowToY(row) + originY_;
    if (!painter) {
        // Bold text may reach one pixel past its cells, so the repaint takes that pixel in.
        QRectF rect(x, y, cells * width + ((flags & kDrawBold) ? 1 : 0), cellHeight_);
        Request(rect);
        return;
    }
    // A run shows one kind of line. With several flags set, the plain underline wins over the
    // marks, and a lower mark over a higher one.
    int underline = 0;
    if (flags & kDrawUnderline)
        underline = 1;
    else if (flags & kDrawMark1)
        underline = 2;
    else if (flags & kDrawMark2)
        underline = 3;
    else if (flags & kDrawMark3)
        underline = 4;
    int style = underline | ((flags & kDrawBold) ? kTextBold : 0) |
                ((flags & (kDrawSpecialGraphics | kDrawBoxGraphics)) ? kTextLineGlyphs : 0);
    if (lineSize == 0) {
        TextCellMetrics metrics{width, cellHeight_, ascent_, cellHeight_ - 2};
        DrawTerminalText(*painter, metrics, ToQColor(foreground), ToQColor(background), style, x, y, text, cells,
                         widths);
        return;
    }
    // Double width: the normal run drawn twice as wide. Double height: twice
    // as tall as well, the row showing the top or the bottom half of it.
    painter->save();
    // The clip is set before the painter is moved and scaled, so it is in view pixels and cuts off
    // the half that belongs to the other row. Intersecting keeps a clip already in force.
    QRectF clip(x, y, cells * width, cellHeight_);
    painter->setClipRect(clip, painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    // The bottom half starts one row higher: for a row at y 160 with cells of 16, the text spans
    // 144 to 176 and the clip shows 160 to 176.
    painter->translate(x, lineSize == 3 ? y - cellHeight_ : y);
    painter->scale(2, lineSize == 1 ? 1 : 2);
    // The single cell width, because the painter's scale already doubles it.
    TextCellMetrics metrics{cellWidth_[0], cellHeight_, ascent_, cellHeight_ - 2};
    DrawTerminalText(*painter, metrics, ToQColor(foreground), ToQColor(background), style, 0, 0, text, cells,
                     widths);
    painter->restore();
}

void TermView::FillRect(QPainter* painter, const QRectF& rect, uint32_t color)
{
    if (painter)
        painter->fillRect(rect, ToQColor(color));
    else
        Request(rect);
}

void TermView::InvalidateCells(int row1, int column1, int row2, int column2, int lineSize)
{
    TermSessionQt* session = GetSession();
    QRectF rect;
    double top = RowToY(row1), bottom = RowToY(row2 + 1);
    if (row1 == row2) {
        double left = ColumnToXInRow(column1, lineSize) + originX_;
        // An end column equal to the column count means up to the right edge, including the strip
        // beyond the last cell.
        double right = session && column2 == session->GetColumns() ? display_->GetWidth()
                                                                   : ColumnToXInRow(column2 + 1, lineSize) + originX_;
        rect = QRectF(QPointF(left, top), QPointF(right, bottom));
    } else {
        rect = QRectF(QPointF(0, top), QPointF(display_->GetWidth(), bottom));
    }
    // Only the cells: a repaint of the whole view as well would defeat it.
    Request(rect);
}

void TermView::InvalidateRect(const QRectF* rect)
{
    if (rect)
        Request(*rect);
    else
        Request(this->rect());
}

void TermView::ScrollPixels(double dx, double dy, const QRectF* rect)
{
    // Held: the area is drawn again instead, once, however often it moved.
    if (holding_) {
        if (rect)
            Request(*rect);
        else
            Request(this->rect());
        return;
    }
    // QWidget::scroll moves whole pixels only, so fractional distances are rounded first.
    int x = int(std::lround(dx)), y = int(std::lround(dy));
    if (rect)
        scroll(x, y, rect->toAlignedRect());
    else
        scroll(x, y);
}

void TermView::paintEvent(QPaintEvent* event)
{
    // Set only while the display paints; outside a paint event the rectangle is empty.
    paintRect_ = event->rect();
    QPainter painter(this);
    display_->Paint(&painter);
    paintRect_ = QRectF();
}

// --- size ---

QSize TermView::sizeHint() const
{
    // The hint follows the display's size, not the widget's present one. After changing it,
    // updateGeometry makes the layout ask again.
    return QSize(display_->GetWidth(), display_->GetHeight());
}

// A partly visible row does not count: 100 pixels with cells of 16 give 6. A status line does
// count, and the caller takes it off.
int TermView::RowsForHeight(int height) const { return cellHeight_ > 0 ? int(height / cellHeight_) : 0; }

int TermView::ColumnsForWidth(int width) const
{
    int margin = frame_ ? frame_->GetLeftMargin() : 0;
    return cellWidth_[0] > 0 ? int((width - margin) / cellWidth_[0]) : 0;
}

void TermView::FitFrameToView(bool)
{
    if (frame_ && frame_->IsTabbed()) {
        scalingForTabs_ = true;
        updateGeometry();
        scalingForTabs_ = false;
        return;
    }
    // A tile or a maximised sub-window keeps the place it was given.
    if (inResize_ || !frame_ || IsTiledOrMaximized())
        return;
    frame_->FitChildToView(this);
}

bool TermView::ResizeReachesDisplay()
{
    // Decides whether a resize event goes on to the display. In the ordinary case, neither nested
    // nor during a tab's creation, it does.
    if (!frame_)
        return !inResize_;
    if (!inResize_ && !(frame_->IsCreatingTab() && !IsWindowMaximized()))
        return true;
    // Inside the view's own resize or while a tab is made, only the tabbed
    // frame's resize counts, and mode 0 only for a fixed size or a full window.
    TermSessionQt* session = GetSession();
    bool follows = session && session->Terminal().m_resizeMode.GetValue() == kResizeSynchronize;
    return frame_->IsTabbed() && frameResizing_ &&
           (frame_->IsMaximizedOrFullScreen() ||
            (!frame_->IsResizeSuppressed() && !frame_->IsMainResizeSuppressed() && !frame_->IsCreatingTab() &&
             (fixedSizeRequested_ || !follows)));
}

void TermView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!ResizeReachesDisplay())
        return;
    // Resizing the display can resize the view again and bring a nested event here. Only the
    // outermost call clears the flags, so the inner ones still see them set.
    bool outer = !inResize_;
    inResize_ = true;
    bool zooming = windowZoomPending_ && frame_;
    // The frame carries the mark just for this call, so that code asking IsWindowZooming, such as
    // KeepLogicalSize, does not take the resize for a user's.
    if (zooming)
        frame_->SetWindowZooming(true);
    display_->OnViewResized(IsWindowMaximized() ? kResizedMaximized : kResizedRestored, width(), height());
    if (zooming)
        frame_->SetWindowZooming(false);
    // The sideways range depends on the width alone, so a change of height skips this.
    if (event->oldSize().width() != width()) {
        // A view narrower than its session scrolls sideways; one that grew back shows the lines' starts.
        display_->SetHorizontalOffset(display_->GetHorizontalOffset());
        UpdateHScrollRange();
    }
    if (outer) {
        windowZoomPending_ = false;
        inResize_ = false;
    }
}

void TermView::ReturnToConfiguredSize()
{
    TermSessionQt* session = GetSession();
    if (!session || !frame_ || frame_->IsTabbed())
        return;
    TerminalConfig& terminal = session->Terminal();
    // The restore's own resizes are the layout's; an untiled sub-window then fits the session.
    MarkRelayout();
    // The session gets its configured size first, as the child window is then fitted to the
    // result.
    SetLogicalSize(terminal.m_rows.GetValue(), terminal.m_cols.GetValue());
    FitFrameToView(false);
}

void TermView::SetTiled(bool tiled)
{
    tiled_ = tiled;
    // Untiling one view ends the tile mode of the whole frame. Setting the tile does not touch the
    // frame.
    if (!tiled && frame_)
        frame_->SetTileMode(0);
}

void TermView::MarkRelayout()
{
    relayout_ = true;
    // The layout's resizes run before the event loop turns again.
    QTimer::singleShot(0, this, [this] { relayout_ = false; });
}

void TermView::OnFrameResized(const QSize& old, const QSize& now, bool byUser)
{
    // Only a user's resize of a settled, tiled window takes it out of its tile. An invalid old
    // size means there was none before, and the remaining tests rule out resizes made by the
    // layout or by a change of mode.
    if (!tiled_ || !frame_ || !old.isValid() || old == now || !byUser || relayout_ || frame_->IsTabbed() ||
        frame_->IsCreatingTab() || frame_->IsSwitchingTabMode() || frame_->IsArranging())
        return;
    SetTiled(false);
}

void TermView::SetLogicalSize(int rows, int columns)
{
    TermSessionQt* session = GetSession();
    if (!session || rows < 1 || columns < 1)
        return;
    TerminalConfig& terminal = session->Terminal();
    // A maximised window's or sub-window's size is not the session's own:
    // the configuration keeps the size it comes back to.
    bool maximized = !frame_ ? false : frame_->IsTabbed() ? frame_->IsMaximizedOrFullScreen() : IsWindowMaximized();
    // A font zoom and a resize coming from the frame are passing states too; storing their size
    // would overwrite the one to come back to.
    if (!IsFontZooming() && !maximized && !frameResizing_) {
        terminal.m_rows.SetValue(rows);
        terminal.m_cols.SetValue(int16_t(columns));
    }
    // Compared before the resize, because the session's size is the new one afterwards.
    bool changed = rows != session->GetRows() || columns != session->GetColumns();
    if (changed)
        session->Resize(rows, columns, terminal.m_scrollback.GetValue(), true);
    // The display is refreshed even when the size stayed the same, as the font may have changed
    // under it. The signal goes out last, when session and display agree.
    display_->OnScreenReset();
    display_->OnScreenChanged();
    if (changed)
        emit LogicalSizeChanged();
}

void TermView::ReloadFont()
{
    // Reads the configuration again, so any change to the fonts must be stored there before this
    // call.
    SelectFont(narrow_);
}

bool TermView::IsResizeSuppressed() { return frame_ && frame_->IsResizeSuppressed(); }

bool TermView::IsMainResizeSuppressed() { return frame_ && frame_->IsMainResizeSuppressed(); }

bool TermView::IsLeavingTabbedMode() { return frame_ && frame_->IsLeavingTabbedMode(); }

bool TermView::IsSwitchingTabMode() { return frame_ && frame_->IsSwitchingTabMode(); }

bool TermView::IsTabbed() { return frame_ && frame_->IsTabbed(); }

bool TermView::HasSingleTab() { return !frame_ || frame_->GetViewCount() < 2; }

void TermView::ApplySessionConfig(SessionConfig* changed)
{
    TermSessionQt* session = GetSession();
    // A font zoom writes its font into the configuration as it goes; changes arriving meanwhile
    // are ignored.
    if (!session || !changed || IsFontZooming())
        return;
    // Holds a reference so the configuration stays alive until the end, whatever the calls below
    // release.
    VUnknownPointer<SessionConfig> held = AddRefPointer(changed);
    TerminalConfig& was = session->Terminal();
    int oldMode = was.m_resizeMode.GetValue();
    // The old values are copied now, since the session's settings may already be the new ones
    // after the changes are applied.
    VLogFont oldNormal = was.m_normalFont.GetValue(), oldNarrow = was.m_narrowFont.GetValue();
    int oldBars[] = {int(was.m_horizontalScrollbar.GetValue()), int(was.m_verticalScrollbar.GetValue())};
    // The session's changes, then the frame's: colour scheme and appearance.
    doc_->ApplyConfigChanges(changed, false);
    TerminalConfig& is = changed->GetTerminalConfig();
    auto differs = [](const VLogFont& a, const VLogFont& b) { return std::memcmp(&a, &b, sizeof(VLogFont)) != 0; };
    if (differs(oldNormal, is.m_normalFont.GetValue()) || differs(oldNarrow, is.m_narrowFont.GetValue())) {
        // The new fonts become the ones a zoom reset goes back to. This must precede the display's
        // reaction, and both fonts together cause one font change, not two.
        profileNormal_ = is.m_normalFont.GetValue();
        profileNarrow_ = is.m_narrowFont.GetValue();
        display_->ApplySettingsChange({kChangeFont, 0, 0});
    }
    if (oldMode != is.m_resizeMode.GetValue())
        display_->ApplySettingsChange({kChangeResizeMode, is.m_resizeMode.GetValue(), 0});
    if (frame_ && (oldBars[0] != int(is.m_horizontalScrollbar.GetValue()) ||
                   oldBars[1] != int(is.m_verticalScrollbar.GetValue())))
        frame_->ApplyScrollBarsToAllTabs();
}

void TermView::PropagateSessionConfig(SessionConfig* changed, bool save)
{
    TermSessionQt* session = GetSession();
    if (!session || !changed)
        return;
    VUnknownPointer<SessionConfig> held = AddRefPointer(changed);
    // The tabs let go of the old configuration one by one; it stays the mark until all did.
    VUnknownPointer<SessionConfig> source = AddRefPointer(session->GetConfigPtr());
    if (frame_)
        frame_->PropagateSessionConfig(source.Get(), changed);
    else
        ApplySessionConfig(changed);
    // Saved once after the configuration is applied, not once for each tab. The notice that
    // follows still names the old one, which source keeps alive.
    if (save)
        SaveSessionConfig(*changed);
    if (frame_)
        frame_->NotifyConfigChanged(source.Get(), changed);
}

void TermView::OnSessionOptions()
{
    if (frame_)
        frame_->ShowSessionOptions(this);
}

bool TermView::IsWindowZooming() { return frame_ && frame_->IsWindowZooming(); }

bool TermView::IsFontZooming() { return frame_ && frame_->IsFontZooming(); }

int TermView::GetMaxColumns()
{
    TermSessionQt* session = GetSession();
    // The smaller limit wins, and a frame value of zero or less sets none. Without a session 32000
    // stands in for the screen's limit.
    int columns = session ? session->GetScreen()->GetMaxColumns() : 32000;
    if (frame_ && frame_->GetMaxColumns() > 0)
        columns = std::min(columns, frame_->GetMaxColumns());
    return columns;
}

bool TermView::GetCommandLineColorScheme(VString* name)
{
    if (!frame_ || frame_->GetColorScheme().IsEmpty())
        return false;
    *name = frame_->GetColorScheme();
    return true;
}

// --- zoom ---

bool TermView::UsesFrameZoomSteps() const
{
    return frame_ && (frame_->IsTabbed() || frame_->IsViewMaximized(const_cast<TermView*>(this)));
}

// Tabbed and maximised views share the frame's count, as they share its window; any other view
// counts for itself.
int TermView::GetZoomSteps() const { return UsesFrameZoomSteps() ? frame_->GetZoomCount() : zoomSteps_; }

void TermView::AddZoomSteps(int steps)
{
    // The frame's count moves in either case, the view's own only while it is the one in use.
    if (!UsesFrameZoomSteps())
        zoomSteps_ += steps;
    if (frame_)
        frame_->SetZoomCount(frame_->GetZoomCount() + steps);
}

void TermView::ClearZoomSteps()
{
    if (!UsesFrameZoomSteps())
        zoomSteps_ = 0;
    if (frame_)
        frame_->SetZoomCount(0);
}

void TermView::ZoomFontWithFrame(int step)
{
    // The mark lasts for the whole font change. While it is set, SetLogicalSize leaves the
    // configured rows and columns alone and KeepLogicalSize does not treat the window's size as
    // kept.
    if (frame_)
        frame_->SetFontZooming(true);
    ZoomFontBy(step);
    if (frame_)
        frame_->SetFontZooming(false);
}

void TermView::Zoom(int step)
{
    // Only the direction counts: a step of 5 zooms as far as a step of 1.
    int s = step > 0 ? 1 : step < 0 ? -1 : 0;
    if (s == 0)
        return;
    QWidget* main = window();
    // A sub-window that is not maximised steps its font, arranged or not:
    // growing the main window would leave a tile where it was, and the
    // reset would not give the window its size back.
    if (!frame_ || (!IsWindowMaximized() && !frame_->IsTabbed())) {
        ZoomFontBy(s);
        return;
    }
    // The main window cannot grow here, so the font takes the step.
    if (main->isMaximized() || main->isFullScreen()) {
        ZoomFontWithFrame(s);
        return;
    }
    QRect remembered;
    // Stored only when there is none yet, so several steps still remember the geometry before the
    // first one.
    if (IsWindowMaximized() && !frame_->GetZoomRect(&remembered))
        frame_->SetZoomRect(main->geometry());
    // The window does not shrink below 300 pixels: from 305 a step down would give 295 and is
    // dropped.
    int height = main->height() + 10 * s;
    if (height < 300)
        return;
    QScreen* screen = main->screen();
    int steps = GetZoomSteps();
    // Room is measured with the window frame: on a screen ending at 1079, a window at y 100 with a
    // frame height of 975 would end at 1085 and has none.
    bool noRoom = screen && screen->availableGeometry().bottom() < main->y() + main->frameGeometry().height() + 10 * s;
    // Growing goes from the window over to the font once room runs out. Counted font steps are
    // undone before the window shrinks: after three of them, three steps down change the font
    // again.
    if (noRoom || steps >= 1) {
        // The count never falls below zero: a step down at zero with no room still changes the
        // font but adds 0.
        int add = s + steps < 0 ? -steps : s;
        AddZoomSteps(add);
        ZoomFontWithFrame(s);
        return;
    }
    int aspect = display_->GetHeight() > 0 ? int(std::lround(double(display_->GetWidth()) / display_->GetHeight())) : 1;
    // Set before the resize, because the event that reads it can arrive during the call. The width
    // grows by the rounded aspect: a display of 1200 by 700 gives 2, so 20 pixels wider for 10
    // higher.
    windowZoomPending_ = true;
    main->resize(main->width() + 10 * s * aspect, height);
    TerminalConfig& terminal = GetSession()->Terminal();
    frame_->FitToLogicalSize(this, terminal.m_rows.GetValue(), terminal.m_cols.GetValue());
}

void TermView::ResetFontFromProfile()
{
    TermSessionQt* session = GetSession();
    if (!session)
        return;
    TerminalConfig& terminal = session->Terminal();
    // Stored first, as ReloadFont takes the font from the configuration.
    terminal.m_normalFont.SetValue(profileNormal_);
    terminal.m_narrowFont.SetValue(profileNarrow_);
    ReloadFont();
}

void TermView::ZoomReset()
{
    TermSessionQt* session = GetSession();
    if (!session)
        return;
    QWidget* main = window();
    bool fontZoom = !frame_ || frame_->IsTabbed() || !IsWindowMaximized() || main->isMaximized() ||
                    main->isFullScreen();
    QRect remembered;
    bool hasRect = frame_ && frame_->GetZoomRect(&remembered);
    if (fontZoom) {
        ResetFontFromProfile();
        TerminalConfig& terminal = session->Terminal();
        // A maximised view keeps the session's present size, since the configured one belongs to
        // the window it comes back to.
        int rows = IsWindowMaximized() ? session->GetRows() : terminal.m_rows.GetValue();
        int columns = IsWindowMaximized() ? session->GetColumns() : terminal.m_cols.GetValue();
        int status = display_->HasStatusLine() ? 1 : 0;
        display_->SetWidth(int(std::lround(ColumnToXInRow(columns, 0))));
        display_->SetHeight(int(std::lround(RowToY(rows + status))));
        updateGeometry();
        if (frame_) {
            frame_->SetWindowZooming(true);
            frame_->FitToLogicalSize(this, rows, columns);
            frame_->SetWindowZooming(false);
        }
    } else if (GetZoomSteps() > 0 && hasRect && remembered.size() == main->size()) {
        for (int i = GetZoomSteps(); i > 0; --i)
            Zoom(-1);
    } else {
        if (hasRect) {
            // The window did change: it goes back to the remembered size, marked as a zoom, before
            // the font is restored.
            windowZoomPending_ = true;
            main->resize(remembered.size());
        }
        ResetFontFromProfile();
    }
    // Cleared last, as the steps above still read the count and the remembered rectangle.
    ClearZoomSteps();
    if (frame_)
        frame_->ForgetZoomRect();
    display_->RefreshAll();
}

void TermView::SetPendingSize(int rows, int columns)
{
    pendingRows_ = rows;
    pendingColumns_ = columns;
}

void TermView::ApplyPendingSize(bool toConfig)
{
    TermSessionQt* session = GetSession();
    // Sizes below 1 mean that none is pending. Applying does not clear them, so the same size can
    // go to the configuration and to the window in two calls.
    if (!session || pendingRows_ < 1 || pendingColumns_ < 1)
        return;
    if (toConfig) {
        session->Terminal().m_rows.SetValue(pendingRows_);
        session->Terminal().m_cols.SetValue(int16_t(pendingColumns_));
    } else {
        // The window is fitted before the session is resized, in the same order as in
        // KeepLogicalSize.
        if (frame_)
            frame_->FitToLogicalSize(this, pendingRows_, pendingColumns_);
        SetLogicalSize(pendingRows_, pendingColumns_);
    }
}

void TermView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    display_->OnFocusIn();
    // Starts the measure of how long the view has had the focus anew each time it arrives.
    focusTime_.restart();
    RefreshEditState();
    display_->SyncCursor();
    update();
}

void TermView::HoldScrollBar(bool held)
{
    // While the scroll bar is held the session is told to hold its output; every true must be
    // followed by a false when the bar is let go.
    if (TermSessionQt* session = GetSession())
        session->SetOutputHeld(held);
}

void TermView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    display_->OnFocusOut();
}

}  // namespace Halyard
