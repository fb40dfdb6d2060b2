// Result codes of dialogs and message boxes, and the message-box type word.
#pragma once

const int kResultNone = 0;     // a box closed by a button it does not list
const int kResultOk = 1;
const int kResultCancel = 2;   // also a refused DoModal
const int kResultAbort = 3;
const int kResultRetry = 4;
const int kResultIgnore = 5;
const int kResultYes = 6;
const int kResultNo = 7;       // also a dialog ended by Abort(7)

// Type word: button set (bits 0-3), icon (bits 4-7), default button (8-11).
const unsigned kBoxOk = 0x0;
const unsigned kBoxOkCancel = 0x1;
const unsigned kBoxAbortRetryIgnore = 0x2;
const unsigned kBoxYesNoCancel = 0x3;
const unsigned kBoxYesNo = 0x4;
const unsigned kBoxRetryCancel = 0x5;
const unsigned kBoxIconError = 0x10;
const unsigned kBoxIconQuestion = 0x20;
const unsigned kBoxIconWarning = 0x30;
const unsigned kBoxIconInformation = 0x40;
// An icon value with no picture: a box whose icon 0 would get the default one.
const unsigned kBoxIconNone = 0x50;
const unsigned kBoxDefaultButton2 = 0x100;
const unsigned kBoxDefaultButton3 = 0x200;
