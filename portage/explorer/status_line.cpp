#include "portage/explorer/status_line.h"

#include <QResizeEvent>

StatusLine::StatusLine(QWidget* parent) : QStatusBar(parent) {}

void StatusLine::ShowText(const QString& text)
{
    m_text = text;
    Fit();
}

void StatusLine::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    if (!m_text.isEmpty())
        Fit();
}

void StatusLine::Fit()
{
    // The room the bar leaves its message: its width less the permanent
    // widgets and the margins the style draws around the text.
    int room = width() - 12;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            room -= child->width();
    QString shown = room > 0 ? fontMetrics().elidedText(m_text, Qt::ElideMiddle, room) : m_text;
    setToolTip(shown == m_text ? QString() : m_text);
    showMessage(shown);
}
