// Pieces the question forms share.
#pragma once

class QFrame;
class QGridLayout;
class QLabel;
class QWidget;

// A label for names and server texts: always plain text, never rich text.
QLabel* PlainLabel(const char* objectName, QWidget* parent);
// A picture aligned to the top left.
QLabel* PictureLabel(const char* resource, const char* objectName, QWidget* parent);
// The message boxes' warning picture, at the top left of its cell.
QLabel* WarningIconLabel(const char* objectName, QWidget* parent);
// A horizontal separator line.
QFrame* SeparatorLine(const char* objectName, QWidget* parent);
// The forms' grid: spacing 6 and margins of 11 on every side.
QGridLayout* FormGrid(QWidget* parent);
