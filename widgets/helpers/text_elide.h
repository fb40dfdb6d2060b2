// Long paths shortened to a widget's width with "..." in their middle.
#pragma once

#include "foundation/text/vstring.h"

class QWidget;
class VRect;

// Pixels of the UTF-8 text in the widget's font.
int MeasureTextWidth(QWidget* widget, const VString& text);
VString ElideTextForWidget(QWidget* widget, const VString& text);
// Drops middle components first, then the leading ones, down to the last
// component alone; the result may still be wider than the rectangle.
VString ElideTextToRect(QWidget* widget, const VRect& rect, const VString& text);
