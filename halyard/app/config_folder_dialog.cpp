/*
 * Asks for a configuration folder and closes only on a folder that passes the check or on Cancel.
 * ConfigFolderBase holds the work that needs no window: expanding macros, wording the explanation
 * and checking the folder. ConfigFolderDialog builds the widgets around it and passes the edit's
 * text through the same expansion when it checks, browses and returns the result. The edit's text
 * is the only state, so GetFolder is meant to be read after the dialog has ended with 1.
 */
#include "halyard/app/config_folder_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "foundation/files/path_macros.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/choosers/browse.h"
#include "widgets/choosers/folder_checks.h"
#include "widgets/dialogs/message_box.h"

namespace Halyard {

namespace {

const uint32_t kMessageBrowseTitle = 0x6109001E;
// The first insert is the application name as a string, the second a single character from
// TrademarkSuffix.
const char kExplanation[] =
    "%1!s!%2!c! needs to set a folder where configuration data can be stored.\n\nPlease specify a folder "
    "below.\n\nPressing Cancel will exit the application without setting the configuration folder.";

// The registered sign after the maker's product names.
char TrademarkSuffix(const char* application)
{
    // Compares the whole name, case included. The sign is the single Latin-1 byte 174, not UTF-8,
    // so text holding it must be decoded as Latin-1.
    for (const char* product : {"Halyard", "Portage", "Ropewalk", "Keepstone"})
        if (strcmp(application, product) == 0)
            return char(174);
    return ' ';
}

}  // namespace

VString ConfigFolderBase::Expand(const std::string& text)
{
    return ExpandPathMacros(VString(text.c_str()), nullptr, nullptr, nullptr, 0);
}

VString ConfigFolderBase::Explanation(const char* application)
{
    VString text;
    text.FormatMessage(kExplanation, application, TrademarkSuffix(application));
    return text;
}

bool ConfigFolderBase::Validate(const std::string& text, VString& folder, VReportMessageParams& report)
{
    folder = Expand(text);
    // The check gets a copy, so `folder` still holds the expanded text for the report and the
    // caller, whatever happens to the argument.
    VString checked = folder;
    // Empty text is refused here without trying the file system.
    if (folder.IsEmpty() || !ValidateWritableFolder(checked, report)) {
        // A denied report is kept as the check filled it in; any other reason is replaced by the
        // general "invalid" message with the expanded folder as its argument.
        if (report.GetCode() != kMessageFolderDenied) {
            report.Reset(kMessageFolderInvalid);
            report.AddArgument(folder.GetString());
        }
        return false;
    }
    return true;
}

ConfigFolderDialog::ConfigFolderDialog(const VString& initial, const QIcon& icon, QWidget* parent) : VDialog(parent)
{
    setObjectName("ConfigFolderDialog");
    const char* application = GetApplicationName();
    setWindowTitle(QString::fromUtf8(application));
    setWindowIcon(icon);
    auto* grid = new QGridLayout(this);
    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName("plabelIcon");
    iconLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    iconLabel->setPixmap(icon.pixmap(48, 48));
    grid->addWidget(iconLabel, 0, 0, 2, 1);
    auto* explanation = new QLabel(this);
    explanation->setObjectName("plabelExplanationText");
    explanation->setTextFormat(Qt::PlainText);
    explanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    explanation->setWordWrap(true);
    // Latin-1 because of the byte from TrademarkSuffix; the other texts here are read as UTF-8.
    explanation->setText(QString::fromLatin1(ConfigFolderBase::Explanation(application).GetString()));
    explanation->setMinimumWidth(420);
    grid->addWidget(explanation, 0, 1, 1, 2);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("peditDirectory");
    m_edit->setText(QString::fromUtf8(ConfigFolderBase::Expand(initial.GetString()).GetString()));
    grid->addWidget(m_edit, 1, 1);
    auto* browse = new QToolButton(this);
    browse->setObjectName("pbtnBrowse");
    browse->setText("...");
    grid->addWidget(browse, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("pbtnOkCancel");
    grid->addWidget(buttons, 2, 0, 1, 3);
    connect(browse, &QToolButton::clicked, this, &ConfigFolderDialog::OnBrowse);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    // Cancel ends with 2 and OnOK with 1, which is how the caller tells them apart.
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { EndDialog(2); });
}

VString ConfigFolderDialog::GetFolder() const
{
    // Expanded anew from the edit at each call, so before OK it gives whatever is typed,
    // unchecked.
    return ConfigFolderBase::Expand(m_edit->text().toStdString());
}

void ConfigFolderDialog::OnOK()
{
    VString folder;
    VReportMessageParams report;
    if (ConfigFolderBase::Validate(m_edit->text().toStdString(), folder, report)) {
        EndDialog(1);
        return;
    }
    // A refusal leaves the dialog open with the typed text unchanged, ready to be corrected.
    ShowRefusal(report);
    m_edit->setFocus();
}

void ConfigFolderDialog::ShowRefusal(VReportMessageParams& report)
{
    VMessageBoxNoParent(report.GetText(), 0x30, nullptr);
}

void ConfigFolderDialog::OnBrowse()
{
    // Read once for the life of the process.
    static const VString title = VReportMessageParams(kMessageBrowseTitle).GetTextNoNewline();
    // Browsing starts from the text as typed, macros unexpanded; if the chooser returns false the
    // edit keeps that text.
    VString folder(m_edit->text().toUtf8().constData());
    if (BrowseForFolder(this, title.GetString(), folder))
        m_edit->setText(QString::fromUtf8(ConfigFolderBase::Expand(folder.GetString()).GetString()));
}

}  // namespace Halyard
