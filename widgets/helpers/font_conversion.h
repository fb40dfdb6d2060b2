// Stored font records and toolkit fonts.
#pragma once

#include <QFont>

#include "foundation/text/font_records.h"

class IString;

// Gives the face and pixel height to use when a stored face is unusable.
// The configuration dialogs' start-up installs its own; until then the
// built-in one answers "DejaVu Sans Mono", 16 pixels.
typedef void (*DefaultFontHookFunction)(IString* faceName, int* pixelHeight);
extern DefaultFontHookFunction DefaultFontHook;

// A record's weight (400 normal, 700 bold) on the toolkit's scale (50, 75), and back.
int LogWeightToQtWeight(int weight);
int QtWeightToLogWeight(int weight);

void QFontToLogFont(VLogFont& out, const QFont& font);
QFont LogFontToQFont(const VLogFont& logFont);
