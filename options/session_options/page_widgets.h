// The small builders the session pages make their forms with: widgets that
// carry their object names, and labels that carry their buddies.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QObject>

#include <cstdint>

#include "foundation/reports/report_message.h"
#include "widgets/helpers/combo_helpers.h"

template <class W>
W* NamedWidget(const char* name, QWidget* parent)
{
    auto* widget = new W(parent);
    widget->setObjectName(name);
    return widget;
}

// A check box, radio button or label with its text.
template <class W>
W* TextWidget(const char* text, const char* name, QWidget* parent)
{
    auto* widget = NamedWidget<W>(name, parent);
    widget->setText(QObject::tr(text));
    return widget;
}

inline QLabel* BuddyLabel(const char* text, const char* name, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(QObject::tr(text), parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

// A message text as one line, for titles.
inline QString MessageLine(uint32_t code)
{
    QString text = QString::fromStdString(GetMessageText(code));
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return text;
}

// Three-state values: 0 unchecked, 1 checked, 2 (and anything else read)
// partly checked, standing for the global option.
inline void ShowThreeState(QCheckBox* box, int value)
{
    box->setCheckState(Qt::CheckState(TriStateToComboIndex(value)));
}

inline int ThreeStateOf(const QCheckBox* box) { return ComboIndexToTriState(int(box->checkState())); }
