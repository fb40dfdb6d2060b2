// Message boxes driven by a type word (result_codes.h), answering result
// codes. A null parent means the active window; an empty caption the
// application name.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "foundation/reports/message_box.h"
#include "widgets/dialogs/result_codes.h"

class QWidget;
class VReportMessageParams;

// What a type word asks for: the buttons as the result codes they answer,
// in order; the icon bits (0 for none); the default button's position, or -1.
struct MessageBoxLayout {
    std::vector<int> buttons;
    unsigned icon = 0;
    int defaultButton = -1;
};
MessageBoxLayout LayOutMessageBox(unsigned type);

// Texts show as plain text. The message code, when known, rides on the box
// (property "tw_message_code") for tests and accessibility tools.
int VMessageBoxQt(QWidget* parent, const QString& text, unsigned type, const QString& caption,
                  uint32_t messageCode = 0);
// UTF-8 texts; null means empty.
int VMessageBox(QWidget* parent, const char* text, unsigned type, const char* caption);
// The record's formatted text.
int VReportMessageBox(QWidget* parent, VReportMessageParams& params, unsigned type, const char* caption);
int VReportMessageBoxNoParent(VReportMessageParams& params, unsigned type, const char* caption);
int ShowMessageBoxText(QWidget* parent, const wchar_t* text, unsigned type, const wchar_t* caption);
