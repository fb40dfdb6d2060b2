// Puts widgets one behind the other in the tab order, passing over the
// ones not given (the panels' "before" and "after").
#pragma once

#include <initializer_list>

#include <QWidget>

inline void ChainTabs(std::initializer_list<QWidget*> widgets)
{
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        if (previous && widget)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}
