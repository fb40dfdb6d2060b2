// What the global pages build their forms with: the page's outer layout,
// titled group boxes with their layouts, the tab chain, and the texts they
// read.
#pragma once

#include <QGroupBox>

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/text/vstring.h"

class QLineEdit;
class QVBoxLayout;
class QWidget;

// "playoutPage": no margins, spacing 6.
QVBoxLayout* PageLayout(QWidget* page);
QGroupBox* FormGroup(const char* title, const char* name, QWidget* parent);

// A group's layout: margins 11, spacing 6.
template <class L>
L* FormGroupLayout(QGroupBox* group, const char* name = "")
{
    auto* layout = new L(group);
    layout->setObjectName(name);
    layout->setContentsMargins(11, 11, 11, 11);
    layout->setSpacing(6);
    return layout;
}

void ChainTabOrder(QWidget* const* widgets, size_t count);
VString LineEditText(const QLineEdit* edit);
// The message's text without its line end.
std::string OneLineMessage(uint32_t code);
