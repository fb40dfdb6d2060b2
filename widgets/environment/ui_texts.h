// Small helpers many dialogs share: scrubbing password edits, the two colour
// encodings, list texts.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"

class QLineEdit;

// Backspaces the edit empty (password and passphrase dialogs, on the way out).
void ClearSensitiveLineEdit(QLineEdit* edit);

// 0x00BBGGRR to 0xFFRRGGBB and back (alpha dropped).
uint32_t ColorRefToQRgb(uint32_t colorRef);
uint32_t QRgbToColorRef(uint32_t rgb);

VString GetSelectSessionItemText();   // "Select Session..."
VString GetNewItemText();             // "New..."
int GetKeyFunctionTypeCount();
// Index 0 to 9; empty for others.
VString GetKeyFunctionTypeName(int index);
// Floating windows are centred on their owner here.
bool AlignFloatingWindowToOwner();
