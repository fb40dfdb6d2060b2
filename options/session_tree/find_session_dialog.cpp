/*
 * Asks for a search text and the places to look, and supplies the text comparison as a free
 * function. The constructor reads the given settings into the widgets once and keeps no reference
 * to them, so a cancelled dialog changes nothing for the caller. Edits to the text or to a place
 * box lead to UpdateOkButton, which applies CanStartFindSession to the widgets. After acceptance
 * the caller collects the result with GetSettings.
 */
#include "options/session_tree/find_session_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cctype>
#include <string>

#include "widgets/helpers/string_bridges.h"

namespace {

// Works byte by byte, so a multi-byte UTF-8 letter is not folded as one letter. Null gives an
// empty string.
std::string Upper(const char* text)
{
    std::string out = text ? text : "";
    // The cast matters: toupper is undefined for a negative char, which bytes above 127 are where
    // char is signed.
    for (char& c : out)
        c = char(toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

bool ContainsText(const char* text, const char* find, bool matchCase)
{
    // Null counts as empty on both sides, and an empty find text matches everything, since find
    // returns position 0 for it.
    if (matchCase)
        return std::string(text ? text : "").find(find ? find : "") != std::string::npos;
    return Upper(text).find(Upper(find)) != std::string::npos;
}

bool CanStartFindSession(const char* text, bool sessionName, bool folderName, bool hostName, bool description)
{
    // Blanks are not trimmed, so a single space is enough text to start a search.
    return text && *text && (sessionName || folderName || hostName || description);
}

FindSessionDialog::FindSessionDialog(QWidget* parent, const FindSettings& settings) : VDialog(parent)
{
    setObjectName("FindSessionDialogClass");
    setWindowTitle(tr("Find Session"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* label = new QLabel(tr("Fi&nd what:"), this);
    m_find = new QLineEdit(this);
    m_find->setObjectName("peditFind");
    label->setBuddy(m_find);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    m_buttons->setObjectName("pbtnbox");
    auto* group = new QGroupBox(tr("Look at"), this);
    auto* look = new QVBoxLayout(group);
    look->setSpacing(6);
    look->setContentsMargins(11, 11, 11, 11);
    // Appends to the group's layout as it creates, so the order of the calls below is the order of
    // the rows.
    auto box = [&](const char* name, const QString& text, bool on) {
        auto* check = new QCheckBox(text, group);
        check->setObjectName(name);
        check->setChecked(on);
        look->addWidget(check);
        return check;
    };
    m_sessionName = box("pchkFindSessionName", tr("&Session name"), settings.sessionName);
    m_hostName = box("pchkFindHostname", tr("&Hostname"), settings.hostName);
    m_description = box("pchkFindDescription", tr("&Description"), settings.description);
    m_folderName = box("pchkFindFolderName", tr("Folde&r name"), settings.folderName);
    m_matchCase = new QCheckBox(tr("Match &case"), this);
    m_matchCase->setObjectName("pchkMatchCase");
    m_matchCase->setChecked(settings.matchCase);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_find, 0, 1);
    grid->addWidget(m_buttons, 0, 2, 2, 1);
    grid->addWidget(group, 1, 0, 1, 2);
    grid->addWidget(m_matchCase, 2, 0, 1, 2);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0, 1, 2);
    setTabOrder(m_find, m_sessionName);
    setTabOrder(m_sessionName, m_hostName);
    setTabOrder(m_hostName, m_description);
    setTabOrder(m_description, m_folderName);
    setTabOrder(m_folderName, m_matchCase);
    setTabOrder(m_matchCase, m_buttons);

    // Set before the signals are connected, so no slot runs while the dialog is still being
    // filled.
    m_find->setText(ToQString(settings.text));
    m_find->selectAll();
    connect(m_find, &QLineEdit::textChanged, this, &FindSessionDialog::OnTextChanged);
    // Match case is left out, as it has no say in whether a search can start.
    for (QCheckBox* check : {m_sessionName, m_hostName, m_description, m_folderName})
        connect(check, &QCheckBox::stateChanged, this, &FindSessionDialog::OnCheckBoxChanged);
    // The initial values raised no signal to a slot, so the button's first state has to be worked
    // out here.
    UpdateOkButton();
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

FindSettings FindSessionDialog::GetSettings() const
{
    FindSettings settings;
    settings.text = m_find->text().toUtf8().constData();
    settings.matchCase = m_matchCase->isChecked();
    settings.sessionName = m_sessionName->isChecked();
    settings.hostName = m_hostName->isChecked();
    settings.description = m_description->isChecked();
    settings.folderName = m_folderName->isChecked();
    return settings;
}

void FindSessionDialog::OnTextChanged() { UpdateOkButton(); }
void FindSessionDialog::OnCheckBoxChanged() { UpdateOkButton(); }

void FindSessionDialog::UpdateOkButton()
{
    // Kept in a local so that the pointer from constData stays valid through the call.
    QByteArray text = m_find->text().toUtf8();
    m_buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(CanStartFindSession(text.constData(), m_sessionName->isChecked(), m_folderName->isChecked(),
                                         m_hostName->isChecked(), m_description->isChecked()));
}
