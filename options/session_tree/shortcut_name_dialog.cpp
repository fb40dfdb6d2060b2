/*
 * Builds the dialog that asks for a shortcut's label and works out the texts it shows. The
 * constructor takes the description, path and proposed name from GetShortcutTexts and keeps the
 * uncut path, which is shortened again at each resize. OK trims and checks the typed name, and
 * only a name that passes is stored and closes the dialog, so read GetShortcutName after an OK
 * result.
 */
#include "options/session_tree/shortcut_name_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "foundation/reports/report_message.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"
#include "widgets/helpers/text_elide.h"

namespace {

const uint32_t kMessageNameEmpty = 0x61090008u;
const uint32_t kMessageSeveral = 0x61090009u;
const uint32_t kMessageDefaultName = 0x6109000Au;
const uint32_t kMessageOne = 0x6109000Bu;

VString Formatted(uint32_t code)
{
    VReportMessageParams text(code);
    text.AddArgument(GetApplicationName());
    VString out = text.GetTextNoNewline();
    return out;
}

}  // namespace

void GetShortcutTexts(const char* path, bool several, VString& description, VString& shownPath, VString& name)
{
    // A null or empty path is treated like several items: no path is shown and the general default
    // name is proposed.
    if (several || !path || !*path) {
        shownPath = "";
        description = Formatted(kMessageSeveral);
        name = Formatted(kMessageDefaultName);
        name.TrimRight();
        return;
    }
    shownPath = path;
    description = Formatted(kMessageOne);
    VString full = path;
    int slash = full.ReverseFind('/');
    // The proposed name is the part after the last slash: for "Work/Servers/web01" the slash is at
    // 12 and Mid(13) gives "web01". A path without a slash is used whole.
    name = slash < 0 ? full : full.Mid(slash + 1);
}

bool ValidateShortcutName(const VString& name, QWidget* parent)
{
    // Only the empty string is refused, so a caller has to trim first, as OnOK does; a name of two
    // spaces would pass here.
    if (!name.IsEmpty())
        return true;
    VReportMessageParams message(kMessageNameEmpty);
    VReportMessageBox(parent, message, kBoxOk, nullptr);
    return false;
}

ShortcutNameDialog::ShortcutNameDialog(const char* path, bool several, QWidget* parent) : VDialog(parent)
{
    setObjectName("ShortcutNameDialogClass");
    setWindowTitle(tr("Shortcut Name"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    m_text = new QLabel(this);
    m_text->setObjectName("plabelShortcutText");
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addItem(new QSpacerItem(13, 17, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_path = new QLabel(this);
    m_path->setObjectName("plabelSessionPath");
    // Ignoring the text's width keeps a long path from stretching the dialog; the label gets the
    // width that is left and the path is cut to fit it.
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_path);
    auto* prompt = new QLabel(tr("Please enter a label for the shortcut:"), this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("peditShortcutName");
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    m_buttons->setObjectName("pbtnbox");
    grid->addWidget(m_text, 0, 0);
    grid->addLayout(row, 1, 0);
    grid->addWidget(prompt, 2, 0);
    grid->addWidget(m_edit, 3, 0);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 0);
    grid->addWidget(m_buttons, 0, 1, 3, 1);
    setTabOrder(m_edit, m_buttons);

    VString description, shownPath, name;
    GetShortcutTexts(path, several, description, shownPath, name);
    // Kept whole because the label holds the shortened text, from which a wider dialog could not
    // get the rest back.
    m_fullPath = shownPath;
    m_text->setText(ToQString(description));
    m_edit->setText(ToQString(name));
    ShowPath();
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void ShortcutNameDialog::ShowPath() { m_path->setText(ToQString(ElideTextForWidget(m_path, m_fullPath))); }

void ShortcutNameDialog::resizeEvent(QResizeEvent* event)
{
    VDialog::resizeEvent(event);
    ShowPath();
}

void ShortcutNameDialog::OnOK()
{
    VString name = m_edit->text().toUtf8().constData();
    name.TrimLeft();
    name.TrimRight();
    // After the message the dialog stays open with the text as typed, and m_name is unchanged.
    if (!ValidateShortcutName(name, this))
        return;
    m_name = name;
    EndDialog(kResultOk);
}
