// The colour and font choosers of the option pages.
#pragma once

#include <cstdint>

class QFont;
class QWidget;

const int kCustomColorCount = 16;

// Colours are 0x00BBGGRR. The toolkit's custom colours start from the
// array. Cancel: `chosen` := the initial colour, the array unchanged,
// false. A choice: the custom colours that are not white come back to the
// front of the array, white fills the rest; true.
bool ChooseColor(uint32_t initial, uint32_t& chosen, uint32_t customColors[kCustomColorCount], QWidget* parent);

// Runs the font dialog from the font until the user cancels (false) or
// picks a font whose blank has a width (true); a font without one is named
// (the family the system matched) and the dialog opens again.
bool ChooseFont(QFont& font, QWidget* parent);

// The width of the font's blank (the toolkit's by default; tests replace
// it); answers the one replaced. Null restores the toolkit's.
using BlankWidthProbe = int (*)(const QFont& font);
BlankWidthProbe SetBlankWidthProbe(BlankWidthProbe probe);
