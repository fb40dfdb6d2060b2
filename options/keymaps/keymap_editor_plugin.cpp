/*
 * Shows a key map as a tree with one row per assigned key and lets the user add, edit and remove
 * assignments. Each row carries its full key code, modifiers included, as user data of column 0,
 * and the slots get the key from there. Mapping and editing both go through EditKey, whose dialog
 * writes straight into the shared map; the tree is then rebuilt from the map. A built-in map made
 * for the emulation serves only for comparison, to hide rows that equal the defaults.
 */
#include "options/keymaps/keymap_editor_plugin.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/keys/builtin_keymaps.h"
#include "config/keys/keymap.h"
#include "config/model/global_config.h"
#include "options/dialogs/dialog_runners.h"
#include "options/helpers/key_display_name.h"
#include "options/keymaps/selected_key_dialog.h"
#include "widgets/helpers/string_bridges.h"

namespace {

// SelectedKeyDialog::OnOK reads the same option by its literal name, so a change here must be made
// there too.
const char kShowDefaultsFlag[] = "Show Default Key Mappings";


}  // namespace

KeymapEditorPlugin::KeymapEditorPlugin(bool showDefaultMappingsBox, const char* emulation, Keymap* keymap,
                                       GlobalConfig* global, QWidget* owner)
    : QWidget(owner), keymap_(keymap), global_(global)
{
    setObjectName("KeymapEditorPluginClass");
    VReportMessageParams ignored;
    // A null emulation is passed as an empty name, and the report is dropped. RefreshMappedKeys
    // checks defaults_ for null; without a built-in map no row is hidden as a default.
    defaults_ = CreateBuiltInKeymap(emulation ? emulation : "", "", ignored);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_group = new QGroupBox(tr("&Mapped keys"), this);
    m_group->setObjectName("pgrpMappedKeys");
    outer->addWidget(m_group);
    auto* grid = new QGridLayout(m_group);
    m_showDefaults = new QCheckBox(tr("Sho&w default mappings"), m_group);
    m_showDefaults->setObjectName("pchkShowDefaultMappings");
    grid->addWidget(m_showDefaults, 0, 0, 1, 2);
    m_keys = new QTreeWidget(m_group);
    m_keys->setObjectName("ptreeMappedKeys");
    m_keys->setRootIsDecorated(false);
    m_keys->setAllColumnsShowFocus(true);
    m_keys->setHeaderLabels({tr("Key Combination"), tr("Function"), tr("Argument")});
    m_keys->setColumnWidth(0, 150);
    m_keys->setColumnWidth(1, 150);
    m_keys->setColumnWidth(2, 100);
    grid->addWidget(m_keys, 1, 0, 4, 1);
    auto button = [this](const char* name, const QString& text) {
        auto* made = new QPushButton(text, m_group);
        made->setObjectName(name);
        // Inside a dialog push buttons are auto-default, and Return would press one of these
        // instead of the dialog's own default button.
        made->setAutoDefault(false);
        return made;
    };
    m_mapKey = button("pbtnMapKey", tr("Map a &Key..."));
    m_edit = button("pbtnEdit", tr("&Edit..."));
    m_delete = button("pbtnDelete", tr("&Delete"));
    grid->addWidget(m_mapKey, 1, 1);
    grid->addWidget(m_edit, 2, 1);
    grid->addWidget(m_delete, 3, 1);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(0, 1);

    m_showDefaults->setVisible(showDefaultMappingsBox);
    // At least 450 by 300, and never so narrow that a column is cut off.
    int columns = 2 * m_keys->frameWidth() + m_keys->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < m_keys->columnCount(); ++column)
        columns += m_keys->columnWidth(column);
    const int buttons = qMax(m_mapKey->sizeHint().width(), m_edit->sizeHint().width()) + 4 * grid->spacing() +
                        grid->contentsMargins().left() + grid->contentsMargins().right();
    setMinimumSize(qMax(450, columns + buttons), 300);
    RefreshMappedKeys(0);
    if (m_keys->topLevelItemCount() > 0 && !m_keys->currentItem())
        m_keys->setCurrentItem(m_keys->topLevelItem(0));
    m_showDefaults->setChecked(ShowsDefaults());

    connect(m_delete, &QPushButton::clicked, this, &KeymapEditorPlugin::OnUnmapSelectedKey);
    connect(m_mapKey, &QPushButton::clicked, this, &KeymapEditorPlugin::OnMapKey);
    connect(m_edit, &QPushButton::clicked, this, &KeymapEditorPlugin::OnEdit);
    connect(m_keys, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { OnEdit(); });
    // clicked comes from the user, not from setChecked, so setting the box in code does not write
    // the option back.
    connect(m_showDefaults, &QCheckBox::clicked, this, &KeymapEditorPlugin::OnShowDefaultMappings);
}

KeymapEditorPlugin::~KeymapEditorPlugin() = default;

bool KeymapEditorPlugin::ShowsDefaults() const
{
    return global_ && global_->GetFlag(kShowDefaultsFlag);
}

// Clears and refills the tree from the map, so every QTreeWidgetItem pointer held from before is
// invalid afterwards. When selectKey is 0 or has no row, the first row becomes current.
void KeymapEditorPlugin::RefreshMappedKeys(uint32_t selectKey)
{
    m_keys->clear();
    const bool showDefaults = ShowsDefaults();
    std::unique_ptr<KeymapEnumerator> entries = keymap_->CreateEnumerator();
    uint32_t key = 0;
    int32_t function = 0;
    VString argument, argument2;
    while (entries && entries->Next(key, function, argument, argument2)) {
        // Function and both arguments must match for a row to be hidden. A key that sends "a" by
        // default and "b" in this map therefore stays listed.
        if (!showDefaults && defaults_ && defaults_->GetFunction(key) == function &&
            defaults_->GetArgument(key) == argument && defaults_->GetArgument2(key) == argument2)
            continue;
        // OnUnmapSelectedKey marks a key with this function instead of removing its entry, so such
        // entries are passed over even when defaults are shown.
        if (function == kKeyFunctionNone)
            continue;
        auto* row = new QTreeWidgetItem(m_keys);
        row->setText(0, Utf8ToQString(GetKeyCombinationText(key)));
        row->setData(0, Qt::UserRole, uint(key));
        row->setText(1, Utf8ToQString(KeymapFunctionName(function)));
        if (function == kKeyFunctionSend || function == kKeyFunctionRun)
            row->setText(2, Utf8ToQString(argument));
        if (selectKey != 0 && key == selectKey) {
            m_keys->setCurrentItem(row);
            row->setSelected(true);
        }
    }
    if (m_keys->topLevelItemCount() > 0 && m_keys->selectedItems().isEmpty())
        m_keys->setCurrentItem(m_keys->topLevelItem(0));
    UpdateButtons();
}

void KeymapEditorPlugin::UpdateButtons()
{
    const bool rows = m_keys->topLevelItemCount() > 0;
    m_edit->setEnabled(rows);
    m_delete->setEnabled(rows);
}

// Emits the signal on Cancel as well, with false, so a handler must not take the signal itself as
// proof of a change. After OK the key is passed on to the refresh, which selects its new or
// changed row.
void KeymapEditorPlugin::EditKey(uint32_t key)
{
    bool modified = false;
    if (RunSelectedKeyDialog(key, global_, keymap_, defaults_.get(), modified, this) != kResultOk) {
        emit UpdateKeymapModified(false);
        return;
    }
    emit UpdateKeymapModified(modified);
    RefreshMappedKeys(key);
    m_keys->setFocus();
}

void KeymapEditorPlugin::OnMapKey()
{
    uint32_t key = 0, modifiers = 0;
    if (!RunCaptureKeyDialog(key, modifiers, this))
        return;
    // The capture dialog returns key and modifiers apart; the map is indexed by the combined code.
    EditKey(key | modifiers);
}

void KeymapEditorPlugin::OnEdit()
{
    QTreeWidgetItem* row = m_keys->currentItem();
    // A tree can have a current row that is not selected; acting on it would change a key the user
    // does not see marked.
    if (!row || !row->isSelected())
        return;
    EditKey(row->data(0, Qt::UserRole).toUInt());
}

void KeymapEditorPlugin::OnUnmapSelectedKey()
{
    QTreeWidgetItem* row = m_keys->currentItem();
    if (!row || !row->isSelected())
        return;
    // The key is read from the row before the row is deleted.
    keymap_->SetFunction(row->data(0, Qt::UserRole).toUInt(), kKeyFunctionNone);
    delete row;
    emit UpdateKeymapModified(true);
    UpdateButtons();
    if (m_keys->topLevelItemCount() > 0) {
        // After the deletion the tree may have another current row, but the slots act only on a
        // selected one; selecting it lets Delete be pressed repeatedly.
        if (QTreeWidgetItem* current = m_keys->currentItem())
            current->setSelected(true);
        m_keys->setFocus();
    } else {
        // With no rows left, UpdateButtons has disabled Edit and Delete, so the focus goes to the
        // button that still works.
        m_mapKey->setFocus();
    }
}

void KeymapEditorPlugin::OnShowDefaultMappings(bool bEnable)
{
    if (global_)
        global_->SetFlag(kShowDefaultsFlag, bEnable);
    QTreeWidgetItem* row = m_keys->currentItem();
    // Taken before the refresh destroys the rows, so that the same key is selected again if it is
    // still listed.
    uint32_t key = row && row->isSelected() ? row->data(0, Qt::UserRole).toUInt() : 0;
    RefreshMappedKeys(key);
}

IKeymapEditorPlugin* CreateKeymapEditorPlugin(bool showDefaultMappingsBox, const char* emulation, Keymap* keymap,
                                              QWidget* owner)
{
    return new KeymapEditorPlugin(showDefaultMappingsBox, emulation, keymap, GetGlobalConfig(), owner);
}
