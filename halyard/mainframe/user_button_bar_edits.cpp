// The button bar's context menu: editing its buttons and its bars.
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>

#include <strings.h>

#include <algorithm>

#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "foundation/reports/message_box.h"
#include "foundation/reports/report_message.h"
#include "halyard/mainframe/button_bar_dialog.h"
#include "halyard/mainframe/button_bar_name_dialog.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/user_button_bar.h"
#include "widgets/dialogs/message_box.h"

namespace Halyard {

namespace {

const uint32_t kMessageDeleteButton = 0x610002D0;
const uint32_t kMessageDeleteBar = 0x610002D1;
const unsigned kQuestion = kMessageBoxYesNo | 0x20;

// A row with a null name stands for a separator. Otherwise the name becomes the action's object
// name, by which PrepareContextMenu finds the action again.
struct MenuItem {
    const char* name;
    const char* text;
    void (UserDefinedButtonBar::*slot)();
};

const MenuItem kMenuItems[] = {
    {"actionNewButton", "&New Button...", &UserDefinedButtonBar::OnNewButton},
    {"actionEditButton", "&Edit Button...", &UserDefinedButtonBar::OnEditButton},
    {"actionMoveButtonLeft", "Move Button &Left", &UserDefinedButtonBar::OnMoveButtonLeft},
    {"actionMoveButtonRight", "Move Button &Right", &UserDefinedButtonBar::OnMoveButtonRight},
    {"actionDeleteButton", "&Delete Button", &UserDefinedButtonBar::OnDeleteButton},
    {nullptr, nullptr, nullptr},
    {"actionCopyButton", "&Copy Button", &UserDefinedButtonBar::OnCopyButton},
    {"actionPasteButton", "&Paste Button", &UserDefinedButtonBar::OnPasteButton},
    {nullptr, nullptr, nullptr},
    {"actionNewButtonBar", "New &Button Bar...", &UserDefinedButtonBar::OnNewToolbar},
    {"actionDeleteButtonBar", "Dele&te Button Bar", &UserDefinedButtonBar::OnDeleteToolbar},
};

// Puts the yes/no question of a report code, with the name filled in as its argument. Any answer
// but Yes counts as a refusal.
bool Ask(QWidget* parent, uint32_t code, const VString& name)
{
    VReportMessageParams message(code);
    message.AddArgument(name.GetString());
    return VMessageBoxQt(parent, QString::fromUtf8(message.GetTextNoNewline()), kQuestion, QString(), code) ==
           kMessageBoxAnswerYes;
}

}  // namespace

// Creates the menu from kMenuItems as a child of the bar. PrepareContextMenu uses m_menu
// unchecked, so this has to run before it.
void UserDefinedButtonBar::BuildContextMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName("pmenuButtonBar");
    for (const MenuItem& item : kMenuItems) {
        if (!item.name) {
            m_menu->addSeparator();
            continue;
        }
        QAction* action = m_menu->addAction(item.text);
        action->setObjectName(item.name);
        connect(action, &QAction::triggered, this, item.slot);
    }
}

QMenu* UserDefinedButtonBar::PrepareContextMenu(int index)
{
    int count = m_buttons ? m_buttons->GetButtonCount() : 0;
    // The slots act on m_current, so an index outside the map becomes -1 here: with 3 buttons, 2
    // stays 2 and 3 turns into -1. A bar without a map counts as having 0 buttons.
    m_current = index >= 0 && index < count ? index : -1;
    bool set = m_current >= 0;
    auto enable = [this](const char* name, bool on) {
        if (QAction* action = m_menu->findChild<QAction*>(name))
            action->setEnabled(on);
    };
    enable("actionNewButton", true);
    enable("actionEditButton", set);
    enable("actionDeleteButton", set);
    enable("actionCopyButton", set);
    enable("actionMoveButtonLeft", m_current > 0);
    // With 3 buttons, the one at 0 can move right only, the one at 1 both ways and the one at 2
    // left only.
    enable("actionMoveButtonRight", set && m_current < count - 1);
    enable("actionPasteButton", m_copied != nullptr);
    enable("actionNewButtonBar", true);
    // The comparison ignores case, so "default" is protected too; OnDeleteToolbar tests it again.
    enable("actionDeleteButtonBar", strcasecmp(m_name.c_str(), "Default") != 0);
    return m_menu;
}

void UserDefinedButtonBar::contextMenuEvent(QContextMenuEvent* event)
{
    int index = -1;
    if (QAction* under = actionAt(event->pos())) {
        // A position in m_actions is used as the button's index in the map, so both must keep the
        // same order. An action that isn't in m_actions gives -1, just as empty space does.
        auto found = std::find(m_actions.begin(), m_actions.end(), under);
        if (found != m_actions.end())
            index = int(found - m_actions.begin());
    }
    // exec returns once the menu has closed; the chosen slot works on the m_current set just
    // before.
    PrepareContextMenu(index)->exec(event->globalPos());
}

bool UserDefinedButtonBar::SaveBar() { return m_buttons && SaveButtonBarNow(*m_buttons); }

void UserDefinedButtonBar::OnNewButton()
{
    // The count serves as the index of the slot after the last button: with 3 buttons, 0 to 2 are
    // taken and the dialog gets 3.
    ButtonBarDialog dialog(m_buttons.Get(), m_buttons->GetButtonCount(), window());
    if (dialog.DoModal() == 1)
        RebuildButtons();
}

void UserDefinedButtonBar::OnEditButton()
{
    // Checked again because the slot is public and can run without the menu, when m_current may be
    // -1 or lie past the end of a bar loaded since.
    if (m_current < 0 || m_current >= m_buttons->GetButtonCount())
        return;
    ButtonBarDialog dialog(m_buttons.Get(), m_current, window());
    if (dialog.DoModal() == 1)
        RebuildButtons();
}

// Exchanges the button at `left` with its right neighbour. Both moves come down to this: button 2
// goes left by SwapButtons(1) and right by SwapButtons(2).
void UserDefinedButtonBar::SwapButtons(int left)
{
    if (left < 0 || left + 1 >= m_buttons->GetButtonCount())
        return;
    // Both items are copied before either slot is written, since the first SetButton overwrites
    // the left one.
    ProfileUserButtonMap::Item first = m_buttons->GetButton(left);
    ProfileUserButtonMap::Item second = m_buttons->GetButton(left + 1);
    m_buttons->SetButton(left, second);
    m_buttons->SetButton(left + 1, first);
    RebuildButtons();
    SaveBar();
}

void UserDefinedButtonBar::OnMoveButtonLeft()
{
    if (m_current > 0)
        SwapButtons(m_current - 1);
}

void UserDefinedButtonBar::OnMoveButtonRight()
{
    if (m_current >= 0)
        SwapButtons(m_current);
}

void UserDefinedButtonBar::OnCopyButton()
{
    // The bar holds a copy of its own, so later edits or the deletion of the button don't change
    // what is pasted.
    if (m_current >= 0 && m_current < m_buttons->GetButtonCount())
        m_copied = std::make_unique<ProfileUserButtonMap::Item>(m_buttons->GetButton(m_current));
}

void UserDefinedButtonBar::OnPasteButton()
{
    if (!m_copied)
        return;
    // Setting at the count appends. m_copied is kept, so the same button can be pasted repeatedly.
    m_buttons->SetButton(m_buttons->GetButtonCount(), *m_copied);
    RebuildButtons();
    SaveBar();
}

void UserDefinedButtonBar::OnDeleteButton()
{
    if (m_current < 0 || m_current >= m_buttons->GetButtonCount())
        return;
    if (!Ask(window(), kMessageDeleteButton, m_buttons->GetButton(m_current).text2))
        return;
    m_buttons->RemoveButton(m_current);
    // After the removal the old index would name the next button, or none; -1 keeps a further slot
    // call from acting on it.
    m_current = -1;
    RebuildButtons();
    SaveBar();
}

void UserDefinedButtonBar::OnNewToolbar()
{
    ButtonBarNameDialog dialog("", window());
    if (dialog.DoModal() != 1) {
        // After a cancel the combo box goes back to the name of the shown bar, with its signals
        // blocked so that this isn't taken for a choice by the user.
        QSignalBlocker quiet(m_combo);
        m_combo->setCurrentText(QString::fromStdString(m_name));
        return;
    }
    std::string name = dialog.GetName();
    // Saved empty at once, so the bar's entry exists and the list holds it.
    VUnknownPointer<ProfileUserButtonMap> empty(new ProfileUserButtonMap(nullptr, name.c_str()));
    SaveButtonBarNow(*empty);
    RefreshBarList();
    // When the refreshed list lacks the new bar, its name is added to m_names and the combo box by
    // hand before the bar is selected.
    if (std::find(m_names.begin(), m_names.end(), name) == m_names.end()) {
        m_names.push_back(name);
        m_combo->addItem(QString::fromStdString(name));
    }
    SelectBar(name);
}

void UserDefinedButtonBar::OnDeleteToolbar()
{
    // The bar to delete is the one named in the combo box. "Default" is refused in any case of
    // letters, before the question is put.
    std::string name = m_combo->currentText().toStdString();
    if (strcasecmp(name.c_str(), "Default") == 0 || !Ask(window(), kMessageDeleteBar, VString(name.c_str())))
        return;
    DeleteButtonBarNow(name.c_str());
    RefreshBarList();
    // The name leaves both the list and the combo box, even if the refresh still brought it back.
    m_names.erase(std::remove(m_names.begin(), m_names.end(), name), m_names.end());
    int item = m_combo->findText(QString::fromStdString(name));
    if (item >= 0) {
        // Removing the current item makes the combo box pick another and signal it; blocked, the
        // switch is left to SelectBar below.
        QSignalBlocker quiet(m_combo);
        m_combo->removeItem(item);
    }
    SelectBar("Default");
}

}  // namespace Halyard
