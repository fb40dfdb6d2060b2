/*
 * Draws a small close mark inside a line edit and empties the edit when it is clicked. The button
 * paints itself from its own mouse state and its parent's focus, while the edit places it at each
 * resize and keeps the text clear of it. The quick-connect field and the size policy helper stand
 * apart from this pair.
 */
#include "widgets/widgets/line_edit.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "foundation/reports/report_message.h"
#include "widgets/helpers/string_bridges.h"

namespace {
const uint32_t kMessageClearTip = 0x61330052;   // "Clear (Esc)"
}  // namespace

ClearButton::ClearButton(QWidget* parent) : QAbstractButton(parent)
{
    // Otherwise a click could take the focus from the edit the user is about to type in.
    setFocusPolicy(Qt::NoFocus);
    // A child widget would else show the text cursor of the line edit.
    setCursor(Qt::ArrowCursor);
    setToolTip(ToQString(VString(GetMessageText(kMessageClearTip).c_str())));
    int width = style()->pixelMetric(QStyle::PM_TabCloseIndicatorWidth, nullptr, this);
    int height = style()->pixelMetric(QStyle::PM_TabCloseIndicatorHeight, nullptr, this);
    setFixedSize(width, height);
}

void ClearButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.init(this);
    option.state |= QStyle::State_AutoRaise;
    if (isEnabled() && underMouse() && !isChecked() && !isDown())
        option.state |= QStyle::State_Raised;
    if (isDown())
        option.state |= QStyle::State_Sunken;
    // The focus is the edit's, as the button itself takes none.
    if (parentWidget() && parentWidget()->hasFocus())
        option.state |= QStyle::State_Selected;
    style()->drawPrimitive(QStyle::PE_IndicatorTabClose, &option, &painter, this);
}

// The raised look depends on underMouse(), so entering and leaving each ask for a repaint.
void ClearButton::enterEvent(QEvent* event)
{
    if (isEnabled())
        update();
    QAbstractButton::enterEvent(event);
}

void ClearButton::leaveEvent(QEvent* event)
{
    if (isEnabled())
        update();
    QAbstractButton::leaveEvent(event);
}

VLineEdit::VLineEdit(QWidget* parent, const char* placeholder) : QLineEdit(parent)
{
    clear_ = new ClearButton(this);
    connect(clear_, &QAbstractButton::clicked, this, &QLineEdit::clear);
    if (placeholder)
        setPlaceholderText(ToQString(VString(placeholder)));
}

void VLineEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    // An edit 200 wide with a frame of 2 and a button of 16 puts it at x = 181.
    clear_->move(width() - frame - clear_->width() - 1, (height() - clear_->height()) / 2);
    setTextMargins(0, 0, clear_->width(), 0);
}

QuickConnectBarEdit::QuickConnectBarEdit(const QString& shortcutText) : QLineEdit(nullptr)
{
    setPlaceholderText(tr("Enter host <%1>").arg(shortcutText));
}

void QuickConnectBarEdit::ApplyToolbarStyle()
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet("border: 1px solid gray; border-radius: 10px; padding-left: 4px; padding-right: 4px; "
                  "margin-left: 8px;  margin-right: 8px;");
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

void SetFixedSizePolicy(QWidget* widget)
{
    widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
