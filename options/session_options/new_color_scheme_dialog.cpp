/*
 * Asks for the name of a colour scheme and, as a separate step, checks a name for characters that
 * are not allowed. RunNewColorSchemeDialog runs the dialog and copies its name out, whatever the
 * result. CheckColorSchemeName does not depend on the dialog and reports the first problem it
 * finds.
 */
#include "options/session_options/new_color_scheme_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <cstdio>

#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"

namespace {

const uint32_t kMessageNameMissing = 0xE138000Au;
const uint32_t kMessageIllegalCharacter = 0xE138000Bu;
const uint32_t kTextColorSchemeKind = 0x6138011Eu;

std::string KindText()
{
    std::string text = GetMessageText(kTextColorSchemeKind);
    // The text is inserted into another message, where a line break at its end would split the
    // sentence.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

}  // namespace

int RunNewColorSchemeDialog(VString& name, QWidget* parent)
{
    NewColorSchemeDialog dialog(parent);
    int result = dialog.DoModal();
    // Copied after a cancel too: name_ is then empty, so the caller's earlier value does not
    // survive.
    name = dialog.Name();
    return result;
}

bool CheckColorSchemeName(const char* name)
{
    // The trimmed copy serves only the test for a blank name. A name with blanks around it passes,
    // and the caller keeps them.
    VString trimmed(name);
    trimmed.TrimLeft();
    trimmed.TrimRight();
    if (trimmed.IsEmpty()) {
        VReportMessageParams message(kMessageNameMissing);
        message.AddArgument(KindText().c_str());
        VReportMessageBoxNoParent(message, kBoxOk, nullptr);
        return false;
    }
    // Read as unsigned, so that the bytes of non-ASCII UTF-8 characters, 0x80 and up, pass the
    // test against 0x20. As signed chars they would be negative and be refused.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c) {
        if (*c != '"' && *c >= 0x20 && *c != 0x7F)
            continue;
        // A control character is shown by its code, since it has no visible form: a tab becomes
        // 0x09. That takes five bytes with the terminator.
        char shown[8];
        if (*c == '"')
            snprintf(shown, sizeof shown, "\"");
        else
            snprintf(shown, sizeof shown, "0x%02X", unsigned(*c));
        VReportMessageParams message(kMessageIllegalCharacter);
        message.AddArgument(KindText().c_str());
        message.AddArgument(shown);
        VReportMessageBoxNoParent(message, kBoxOk, nullptr);
        return false;
    }
    return true;
}

NewColorSchemeDialog::NewColorSchemeDialog(QWidget* parent) : VDialog(parent)
{
    setObjectName("NewColorSchemeDialog");
    setWindowTitle(tr("New Color Scheme"));
    auto* grid = new QGridLayout(this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName("peditColorSchemeName");
    label_ = new QLabel(tr("&Color scheme name:"), this);
    label_->setObjectName("plabelColorSchemeName");
    label_->setBuddy(edit_);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    buttons_->setObjectName("pbtnOkCancel");
    grid->addWidget(label_, 0, 0);
    grid->addWidget(edit_, 1, 0);
    // The stretching row takes up spare height, which keeps the label and the edit together at the
    // top.
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0);
    grid->addWidget(buttons_, 0, 1, 3, 1);
    resize(263, 76);
    connect(buttons_, &QDialogButtonBox::accepted, this, &NewColorSchemeDialog::OnOK);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

int NewColorSchemeDialog::DoModal()
{
    // Emptied before each run, so that a cancelled second run does not return the name of the
    // first.
    name_ = VString();
    int result = VDialog::DoModal();
    if (result != kResultOk)
        return kResultCancel;
    VStringFromQString(name_, edit_->text());
    return kResultOk;
}
