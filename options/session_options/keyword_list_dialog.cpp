/*
 * Runs two modal dialogs: one edits a list of keywords, the other the text of a single keyword.
 * The list widget holds the working data, with each row's colour and regular-expression flag in
 * item roles; the HighlightConfig is read at the start and written only when OK passes its checks.
 * User actions arrive as signals connected in BuildForm, and those that add, remove or move rows
 * also recompute which buttons are enabled. The editor hands its text to the list dialog for
 * validation, so both ways of entering a keyword obey the same rules.
 */
#include "options/session_options/keyword_list_dialog.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "config/model/config_library_setup.h"
#include "config/model/global_config.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/environment/ui_texts.h"
#include "widgets/helpers/string_bridges.h"
#include "options/dialogs/choosers.h"

namespace {

const uint32_t kMessageDeleteList = 0xE138001Cu;

const int kColorRole = Qt::UserRole;
const int kRegexRole = Qt::UserRole + 1;

QPushButton* Button(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

// Without the image in the resources the button would be blank: an arrow
// says the same.
void SetMoveIcon(QToolButton* button, const char* resource, Qt::ArrowType arrow)
{
    if (QFile::exists(resource))
        button->setIcon(QIcon(resource));
    else
        button->setArrowType(arrow);
}

}  // namespace

// The widgets must exist before anything is loaded, so BuildForm runs first. Only a new list can
// be named here, and only an existing one can be deleted.
KeywordListPropertiesDialog::KeywordListPropertiesDialog(HighlightConfig* list, bool isNew, bool useColor,
                                                         uint32_t background, QWidget* parent)
    : VDialog(parent), KeywordListPropertiesDialogBase(list, isNew, useColor), background_(background)
{
    BuildForm();
    name_->setText(ToQString(Name()));
    matchCase_->setChecked(MatchCase());
    for (const KeywordEntry& entry : LoadedEntries())
        NewRow(entry);
    if (UseColor()) {
        // Only the Base role changes, which is the background behind the rows. Stored colours have
        // red in the low byte and must be converted: 0x00FF0000 is blue.
        QPalette palette = list_->palette();
        palette.setColor(QPalette::All, QPalette::Base, QColor::fromRgb(ColorRefToQRgb(background_)));
        list_->setPalette(palette);
        RecolorAll();
    }
    // Add waits for typed text, which OnEnChange reports. RefreshButtons below then sets Remove,
    // Set Color and Edit from the list's real state.
    add_->setEnabled(false);
    remove_->setEnabled(false);
    setColor_->setEnabled(false);
    edit_->setEnabled(false);
    deleteList_->setEnabled(!IsNew());
    name_->setEnabled(IsNew());
    RefreshButtons();
}

void KeywordListPropertiesDialog::BuildForm()
{
    setObjectName("KeywordListPropertiesDialog");
    setWindowTitle(tr("Keyword List Properties"));
    name_ = new QLineEdit(this);
    name_->setObjectName("peditDictionaryName");
    nameLabel_ = new QLabel(tr("&Name:"), this);
    nameLabel_->setObjectName("plabelDictionaryName");
    nameLabel_->setBuddy(name_);

    auto* group = new QGroupBox(tr("&Keywords"), this);
    group->setObjectName("pgroup");
    word_ = new QLineEdit(group);
    word_->setObjectName("peditKeyword");
    word_->setMaxLength(kMaxKeywordLength);
    auto* wordLabel = new QLabel(tr("&Word:"), group);
    wordLabel->setObjectName("plabelKeyword");
    wordLabel->setBuddy(word_);
    add_ = Button(tr("&Add"), "pbtnAddKeyword", group);
    regex_ = new QCheckBox(tr("Keyword is reg&ular expression"), group);
    regex_->setObjectName("pchkEnableRegex");
    // While it is hidden the box stays unchecked, and a typed keyword is added as plain text.
    regex_->hide();
    list_ = new QListWidget(group);
    list_->setObjectName("plistKeyword");
    // Several rows can be selected at once; Remove and Set Color act on all of them, Edit and the
    // arrows on exactly one.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    up_ = new QToolButton(group);
    up_->setObjectName("pbtnKeywordUp");
    up_->setText("...");
    SetMoveIcon(up_, ":/ClientConfigUiQt/Resources/moveup.png", Qt::UpArrow);
    down_ = new QToolButton(group);
    down_->setObjectName("pbtnKeywordDown");
    down_->setText("...");
    SetMoveIcon(down_, ":/ClientConfigUiQt/Resources/movedown.png", Qt::DownArrow);
    setColor_ = Button(tr("&Set Color..."), "pbtnSetColor", group);
    edit_ = Button(tr("&Edit"), "pbtnEditKeyword", group);
    remove_ = Button(tr("&Remove"), "pbtnRemoveKeyword", group);
    matchCase_ = new QCheckBox(tr("&Match case"), group);
    matchCase_->setObjectName("pchkMatchCase");

    auto* inner = new QGridLayout(group);
    inner->addWidget(wordLabel, 0, 0);
    inner->addWidget(word_, 0, 1);
    inner->addWidget(add_, 0, 2);
    inner->addWidget(regex_, 1, 1, 1, 2);
    inner->addWidget(list_, 2, 0, 6, 2);
    inner->addWidget(up_, 2, 2, Qt::AlignLeft);
    inner->addWidget(down_, 3, 2, Qt::AlignLeft);
    inner->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 2);
    inner->addWidget(setColor_, 5, 2);
    inner->addWidget(edit_, 6, 2);
    inner->addWidget(remove_, 7, 2);
    inner->addWidget(matchCase_, 8, 0, 1, 3);

    ok_ = Button(tr("&OK"), "pbtnOk", this);
    // Push buttons in a dialog are auto-default and would take Enter while focused. OK gives that
    // up in favour of Add, the default button set below.
    ok_->setAutoDefault(false);
    cancel_ = Button(tr("Cancel"), "pbtnCancel", this);
    deleteList_ = Button(tr("&Delete List"), "pbtnDeleteList", this);
    add_->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(nameLabel_, 0, 0);
    grid->addWidget(name_, 0, 1);
    grid->addWidget(group, 1, 0, 1, 2);
    auto* column = new QVBoxLayout;
    column->addWidget(ok_);
    column->addWidget(cancel_);
    column->addWidget(deleteList_);
    column->addStretch(1);
    grid->addLayout(column, 0, 2, 2, 1);

    QWidget* order[] = {name_, word_, regex_, add_, list_, up_, down_, setColor_, edit_, remove_, matchCase_,
                        ok_, cancel_, deleteList_};
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i)
        setTabOrder(order[i - 1], order[i]);

    // The Delete key reaches OnRemove whatever the state of the Remove button, so OnRemove itself
    // must cope with an empty selection.
    auto* del = new QShortcut(QKeySequence::Delete, this);
    del->setContext(Qt::WindowShortcut);
    connect(del, &QShortcut::activated, this, &KeywordListPropertiesDialog::OnRemove);
    connect(add_, &QPushButton::clicked, this, &KeywordListPropertiesDialog::OnAdd);
    connect(remove_, &QPushButton::clicked, this, &KeywordListPropertiesDialog::OnRemove);
    connect(setColor_, &QPushButton::clicked, this, &KeywordListPropertiesDialog::OnSetColor);
    connect(edit_, &QPushButton::clicked, this, &KeywordListPropertiesDialog::OnEditKeyword);
    connect(list_, &QListWidget::doubleClicked, this, &KeywordListPropertiesDialog::OnDoubleClicked);
    connect(up_, &QToolButton::clicked, this, &KeywordListPropertiesDialog::OnMoveUp);
    connect(down_, &QToolButton::clicked, this, &KeywordListPropertiesDialog::OnMoveDown);
    connect(ok_, &QPushButton::clicked, this, &KeywordListPropertiesDialog::OnOK);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(deleteList_, &QPushButton::clicked, this, &KeywordListPropertiesDialog::OnDelete);
    connect(list_, &QListWidget::itemSelectionChanged, this, &KeywordListPropertiesDialog::OnSelChange);
    connect(word_, &QLineEdit::textChanged, this, &KeywordListPropertiesDialog::OnEnChange);
}

// The list widget owns the new row. The text colour is not set here: the caller recolours
// afterwards.
QListWidgetItem* KeywordListPropertiesDialog::NewRow(const KeywordEntry& entry)
{
    auto* row = new QListWidgetItem(entry.keyword);
    row->setData(kColorRole, entry.color);
    row->setData(kRegexRole, entry.regex);
    list_->addItem(row);
    return row;
}

// Inverse of NewRow. The colour comes from the role and not from the foreground, which is set only
// when colours are used.
KeywordEntry KeywordListPropertiesDialog::EntryOf(const QListWidgetItem* row)
{
    KeywordEntry entry;
    entry.keyword = row->text();
    entry.color = row->data(kColorRole).toUInt();
    entry.regex = row->data(kRegexRole).toBool();
    return entry;
}

void KeywordListPropertiesDialog::Recolor(QListWidgetItem* row)
{
    if (UseColor())
        row->setForeground(QColor::fromRgb(ColorRefToQRgb(row->data(kColorRole).toUInt())));
}

void KeywordListPropertiesDialog::RecolorAll()
{
    for (int i = 0; i < list_->count(); ++i)
        Recolor(list_->item(i));
}

// Scanning by position gives ascending order, which OnRemove relies on when it deletes from the
// back and works out the next row.
std::vector<int> KeywordListPropertiesDialog::SelectedRows() const
{
    std::vector<int> rows;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->isSelected())
            rows.push_back(i);
    return rows;
}

int KeywordListPropertiesDialog::SingleSelectedRow() const
{
    std::vector<int> rows = SelectedRows();
    return rows.size() == 1 ? rows.front() : -1;
}

void KeywordListPropertiesDialog::ApplyButtons(const KeywordButtonStates& s)
{
    remove_->setEnabled(s.remove);
    ok_->setEnabled(s.ok);
    setColor_->setEnabled(s.setColor);
    edit_->setEnabled(s.edit);
    up_->setEnabled(s.up);
    down_->setEnabled(s.down);
}

// Needed after the number of rows changes, because this is where OK is switched: an empty list
// cannot be accepted.
void KeywordListPropertiesDialog::RefreshButtons()
{
    std::vector<int> rows = SelectedRows();
    ApplyButtons(ComputeKeywordButtons(list_->count(), list_->currentItem() != nullptr, int(rows.size()),
                                       SingleSelectedRow(), UseColor()));
}

void KeywordListPropertiesDialog::OnSelChange()
{
    std::vector<int> rows = SelectedRows();
    KeywordButtonStates s =
        ComputeKeywordSelectionButtons(list_->count(), int(rows.size()), SingleSelectedRow(), UseColor());
    // A selection change does not alter OK: the computed value is replaced by the button's present
    // state, and RefreshButtons decides it once rows have been added or removed.
    s.ok = ok_->isEnabled();
    ApplyButtons(s);
}

void KeywordListPropertiesDialog::OnEnChange(const QString& text) { add_->setEnabled(!text.isEmpty()); }

bool KeywordListPropertiesDialog::IsKeywordInList(const QString& keyword, bool regex)
{
    // Uses the box as it stands now, since MatchCase() changes only on OK. With the box clear,
    // "Error" and "error" count as the same plain keyword; a new regular expression is compared
    // exactly.
    Qt::CaseSensitivity cs = matchCase_->isChecked() || regex ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->text().compare(keyword, cs) == 0)
            return true;
    return false;
}

void KeywordListPropertiesDialog::CollectKeywords(std::vector<KeywordEntry>& entries)
{
    for (int i = 0; i < list_->count(); ++i)
        entries.push_back(EntryOf(list_->item(i)));
}

// Closing with success therefore has to call QDialog::accept() by name, as OnOK and OnDelete do.
void KeywordListPropertiesDialog::accept() { OnAdd(); }

void KeywordListPropertiesDialog::OnAdd()
{
    QString keyword = word_->text();
    bool regex = regex_->isChecked();
    if (!ValidateKeyword(keyword, regex, false, this))
        return;
    list_->setCurrentItem(nullptr);
    KeywordEntry entry;
    entry.keyword = keyword;
    entry.regex = regex;
    NewRow(entry);
    // Validation refused any text already present, so the first exact match is the row just added.
    // Making it current also selects it, which RefreshButtons below picks up.
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->text() == keyword) {
            list_->setCurrentRow(i);
            break;
        }
    // Clearing the field emits textChanged, and OnEnChange then disables Add.
    word_->clear();
    regex_->setChecked(false);
    RefreshButtons();
    RecolorAll();
}

void KeywordListPropertiesDialog::OnRemove()
{
    std::vector<int> rows = SelectedRows();
    if (!rows.empty()) {
        // From the bottom, so that the positions still to remove hold.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            delete list_->takeItem(*it);
        // The row that followed the last removed one, at its new position. With rows 1, 3 and 4
        // removed from eight, 4 - 3 + 1 = 2, where the old row 5 now stands; the minimum below
        // covers removal at the end of the list.
        int last = rows.back() - int(rows.size()) + 1;
        if (list_->count() > 0) {
            list_->setCurrentRow(std::min(last, list_->count() - 1));
            list_->setFocus();
        }
    }
    RefreshButtons();
}

void KeywordListPropertiesDialog::OnSetColor()
{
    std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    uint32_t start = list_->item(rows.front())->data(kColorRole).toUInt();
    GlobalConfig* global = GetGlobalConfig();
    CustomColors custom = global ? global->GetColors("Custom Colors") : CustomColors{};
    uint32_t chosen = start;
    bool picked = ChooseColor(start, chosen, custom.colors, nullptr);
    if (!picked)
        return;
    // Reached only after a choice was made, so cancelling also discards edits to the custom
    // colours.
    if (global)
        global->SetColors("Custom Colors", custom);
    for (int row : rows) {
        list_->item(row)->setData(kColorRole, chosen);
        Recolor(list_->item(row));
    }
    list_->setFocus();
}

void KeywordListPropertiesDialog::OnEditKeyword()
{
    int row = SingleSelectedRow();
    if (row < 0)
        return;
    QListWidgetItem* item = list_->item(row);
    EditKeywordDialog editor(item->text(), item->data(kRegexRole).toBool(), *this, this);
    if (editor.DoModal() != kResultOk)
        return;
    item->setText(editor.Keyword());
    item->setData(kRegexRole, editor.Regex());
    list_->scrollToItem(item);
}

void KeywordListPropertiesDialog::OnDoubleClicked(const QModelIndex&) { OnEditKeyword(); }

// Shared by both arrows: -1 moves up, 1 moves down. A move past either end, or without exactly one
// selected row, does nothing.
void KeywordListPropertiesDialog::Move(int step)
{
    int row = SingleSelectedRow();
    int target = row + step;
    if (row < 0 || target < 0 || target >= list_->count())
        return;
    // Taking the row out first makes the target index right in both directions. Moving row 2 down:
    // old row 3 slides to 2, and inserting at 3 puts the row after it.
    QListWidgetItem* item = list_->takeItem(row);
    list_->insertItem(target, item);
    list_->setCurrentItem(item);
    Recolor(item);
    RefreshButtons();
}

void KeywordListPropertiesDialog::OnMoveUp() { Move(-1); }
void KeywordListPropertiesDialog::OnMoveDown() { Move(1); }

void KeywordListPropertiesDialog::OnOK()
{
    // A refusal leaves the dialog open with the focus in the name field. Typed keywords were
    // checked when they were added or edited, so only the name is checked here.
    if (!AcceptList(name_->text(), matchCase_->isChecked(), this)) {
        name_->setFocus();
        return;
    }
    QDialog::accept();
}

void KeywordListPropertiesDialog::OnDelete()
{
    VReportMessageParams message(kMessageDeleteList);
    if (VReportMessageBox(this, message, kBoxYesNo | kBoxIconWarning, nullptr) != kResultYes)
        return;
    // The dialog only records the decision and closes as accepted; the list is left as it was, and
    // the caller tells the two outcomes apart with Deleted().
    SetDeleted();
    QDialog::accept();
}

EditKeywordDialog::EditKeywordDialog(const QString& keyword, bool regex, KeywordListPropertiesDialogBase& owner,
                                     QWidget* parent)
    : VDialog(parent), owner_(owner), original_(keyword), keyword_(keyword), regex_(regex)
{
    setObjectName("EditKeywordDialog");
    setWindowTitle(tr("Edit Keyword"));
    edit_ = new QLineEdit(keyword, this);
    edit_->setObjectName("peditKeyword");
    edit_->setMaxLength(kMaxKeywordLength);
    regexBox_ = new QCheckBox(tr("Keyword is reg&ular expression"), this);
    regexBox_->setObjectName("pchkEnableRegex");
    regexBox_->setChecked(regex);
    // Hidden but set to the row's flag, so editing a regular expression keeps it one.
    regexBox_->hide();
    save_ = Button(tr("Save"), "pbtnSave", this);
    save_->setDefault(true);
    cancel_ = Button(tr("Cancel"), "pbtnCancel", this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(edit_, 0, 0);
    grid->addWidget(save_, 0, 1);
    grid->addWidget(regexBox_, 1, 0);
    grid->addWidget(cancel_, 1, 1);
    setTabOrder(edit_, regexBox_);
    setTabOrder(regexBox_, save_);
    setTabOrder(save_, cancel_);
    resize(319, 70);
    save_->setEnabled(!keyword.isEmpty());
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) { save_->setEnabled(!text.isEmpty()); });
    connect(save_, &QPushButton::clicked, this, &EditKeywordDialog::OnSave);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void EditKeywordDialog::OnSave()
{
    QString text = edit_->text();
    bool regex = regexBox_->isChecked();
    // An unchanged keyword would match its own row in the list, so the duplicate check is skipped
    // for it. The other checks still run.
    if (!owner_.ValidateKeyword(text, regex, text == original_, this))
        return;
    // Results are published only after validation, and kResultOk is what OnEditKeyword tests for
    // before it changes the row.
    keyword_ = text;
    regex_ = regex;
    EndDialog(kResultOk);
}
