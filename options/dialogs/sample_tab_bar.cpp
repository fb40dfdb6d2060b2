#include "options/dialogs/sample_tab_bar.h"

#include <QMouseEvent>

SampleTabBar::SampleTabBar(QWidget* parent) : QTabBar(parent) {}

void SampleTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    QTabBar::mouseReleaseEvent(event);
    if (tabAt(event->localPos().toPoint()) >= 0)
        emit clicked(currentIndex());
}
