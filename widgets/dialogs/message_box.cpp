/*
 * Turns a type word into a modal QMessageBox and the clicked button back into a result code. The
 * char, wide-char and report entry points convert their texts and end in VMessageBoxQt, which asks
 * LayOutMessageBox for the buttons, icon and default, runs the box and finds the clicked button by
 * position. Loading the library also installs a handler, so parentless boxes requested through it
 * reach the same path once a QApplication exists.
 */
#include "widgets/dialogs/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "foundation/reports/report_message.h"
#include "widgets/helpers/string_bridges.h"

namespace {

QMessageBox::StandardButton ToolkitButton(int code)
{
    switch (code) {
    case kResultOk: return QMessageBox::Ok;
    case kResultCancel: return QMessageBox::Cancel;
    case kResultAbort: return QMessageBox::Abort;
    case kResultRetry: return QMessageBox::Retry;
    case kResultIgnore: return QMessageBox::Ignore;
    case kResultYes: return QMessageBox::Yes;
    case kResultNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

QMessageBox::Icon ToolkitIcon(unsigned icon)
{
    switch (icon) {
    case kBoxIconError: return QMessageBox::Critical;
    case kBoxIconQuestion: return QMessageBox::Question;
    case kBoxIconWarning: return QMessageBox::Warning;
    case kBoxIconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

QString FromUtf8OrEmpty(const char* text)
{
    return text != nullptr ? ToQString(VString(text)) : QString();
}

}  // namespace

// Splits the word by masks. For example 0x104 has set 4 (Yes, No), icon bits 0, which become the
// question icon for that set, and default position 1, the No button.
MessageBoxLayout LayOutMessageBox(unsigned type)
{
    MessageBoxLayout layout;
    unsigned set = type & 0x0F;
    layout.icon = type & 0xF0;
    unsigned defaultButton = (type >> 8) & 0x0F;
    // Abort/retry/ignore and retry/cancel get no default icon and stay at 0. kBoxIconNone is
    // nonzero, so it skips this step and ToolkitIcon later maps it to NoIcon.
    if (layout.icon == 0) {
        if (set == kBoxOk || set == kBoxOkCancel)
            layout.icon = kBoxIconWarning;
        else if (set == kBoxYesNoCancel || set == kBoxYesNo)
            layout.icon = kBoxIconQuestion;
    }
    switch (set) {
    case kBoxOk: layout.buttons = {kResultOk}; break;
    case kBoxOkCancel: layout.buttons = {kResultOk, kResultCancel}; break;
    case kBoxAbortRetryIgnore: layout.buttons = {kResultAbort, kResultRetry, kResultIgnore}; break;
    case kBoxYesNoCancel: layout.buttons = {kResultYes, kResultNo, kResultCancel}; break;
    case kBoxYesNo: layout.buttons = {kResultYes, kResultNo}; break;
    case kBoxRetryCancel: layout.buttons = {kResultRetry, kResultCancel}; break;
    default: break;
    }
    // A position past the last button is dropped: 0x204 asks for position 2 of two buttons, so
    // defaultButton stays -1 and VMessageBoxQt sets none. An unknown set has no buttons and ends
    // the same way.
    if (defaultButton < layout.buttons.size())
        layout.defaultButton = (int)defaultButton;
    return layout;
}

int VMessageBoxQt(QWidget* parent, const QString& text, unsigned type, const QString& caption, uint32_t messageCode)
{
    if (parent == nullptr)
        parent = QApplication::activeWindow();
    QString title = caption.isEmpty() ? QCoreApplication::applicationName() : caption;
    MessageBoxLayout layout = LayOutMessageBox(type);

    QMessageBox box(ToolkitIcon(layout.icon), title, text, QMessageBox::NoButton, parent,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setWindowModality(Qt::WindowModal);
    // Qt's default format guesses, and would render a text that looks like HTML instead of showing
    // its tags.
    box.setTextFormat(Qt::PlainText);
    if (messageCode != 0)
        box.setProperty("tw_message_code", uint(messageCode));
    // Runs parallel to layout.buttons: entry i here answers code i there. Both the default button
    // and the search after exec rely on that.
    std::vector<QPushButton*> buttons;
    for (int code : layout.buttons)
        buttons.push_back(box.addButton(ToolkitButton(code)));
    if (layout.defaultButton >= 0)
        box.setDefaultButton(buttons[(size_t)layout.defaultButton]);
    box.exec();

    QAbstractButton* clicked = box.clickedButton();
    // With an empty layout QMessageBox adds an OK button of its own; that one is not in the list,
    // so the answer is kResultNone.
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == clicked)
            return layout.buttons[i];
    return kResultNone;
}

int VMessageBox(QWidget* parent, const char* text, unsigned type, const char* caption)
{
    return VMessageBoxQt(parent, FromUtf8OrEmpty(text), type, FromUtf8OrEmpty(caption));
}

namespace {

// The windowed form of the parentless box, installed as soon as this library
// is loaded; without a widget application the headless form answers.
int WindowedMessageBox(const char* text, unsigned type, const char* caption)
{
    // The cast gives null both without an application object and with a plain QCoreApplication,
    // under which no widget can be created.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return VMessageBoxHeadless(text, type, caption);
    return VMessageBox(nullptr, text, type, caption);
}

[[maybe_unused]] const bool g_windowedBoxInstalled = (SetMessageBoxHandler(WindowedMessageBox), true);

}  // namespace

int VReportMessageBox(QWidget* parent, VReportMessageParams& params, unsigned type, const char* caption)
{
    return VMessageBoxQt(parent, ToQString(VString(params.GetText())), type, FromUtf8OrEmpty(caption),
                         params.GetCode());
}

int VReportMessageBoxNoParent(VReportMessageParams& params, unsigned type, const char* caption)
{
    return VReportMessageBox(nullptr, params, type, caption);
}

int ShowMessageBoxText(QWidget* parent, const wchar_t* text, unsigned type, const wchar_t* caption)
{
    // fromWCharArray reads up to the terminator, so null has to be caught before the call.
    return VMessageBoxQt(parent, text != nullptr ? QString::fromWCharArray(text) : QString(), type,
                         caption != nullptr ? QString::fromWCharArray(caption) : QString());
}
