/*
 * Lets the user choose the action of one key: a kind in the upper list, then a function or text on
 * the page below it. All kinds share one set of controls, so pages_ keeps a record per kind;
 * OnFunctionChanged stores the page being left and loads the one being entered through HandlePage.
 * currentKind_ names the page now in the controls, with -1 meaning that nothing there is to be
 * stored. On first showing, the window steps through all kinds to find its size. OK reads the
 * action from the controls, not from the records, and writes it into the map through the base
 * class.
 */
#include "options/keymaps/selected_key_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include "config/keys/keymap.h"
#include "config/model/global_config.h"
#include "foundation/reports/report_message.h"
#include "options/dialogs/dialog_runners.h"
#include "options/dialogs/optional_message_box.h"
#include "options/helpers/command_line.h"
#include "options/helpers/key_display_name.h"
#include "widgets/helpers/string_bridges.h"

namespace {

// One entry per KeyFunctionCategory, in the enum's order; the bits say which controls the page of
// that kind shows.
const int kVisibility[kCategoryCount] = {
    kShowParameterEdit | kShowOctalHint,
    kShowFunctionList,
    kShowFunctionList,
    kShowFunctionList,
    kShowFunctionList,
    kShowFunctionList,
    kShowFunctionList,
    kShowParameterEdit | kShowBrowse | kShowArguments,
    kShowParameterEdit | kShowBrowse | kShowArguments,
    kShowNothing,
};

// The theme and zoom commands act on the window, not the session.
const int32_t kExcludedMenuRanges[][2] = {{69, 81}, {150, 152}};


QString MessageText(uint32_t code)
{
    VReportMessageParams message(code);
    return QString::fromUtf8(VString(message.GetOneLineTextTrimmed()).GetString());
}

bool IsFunctionKind(int kind)
{
    // An exact comparison, not a bit test: a page that showed the list together with other
    // controls would be handled by HandlePage as a text page.
    return kVisibility[kind] == kShowFunctionList;
}

// The code range of a function kind, from the category table.
void RangeOfKind(int kind, int32_t& first, int32_t& last)
{
    // These start values make a loop from first to last run zero times when no code belongs to the
    // kind. For kCategorySsh the scan ends with 158 and 164. The upper bound 253 is the last code
    // in the category table and has to grow with it.
    first = -1;
    last = -2;
    for (int32_t code = 0; code <= 253; ++code)
        if (KeyFunctionCategoryOf(code) == kind) {
            if (first < 0)
                first = code;
            last = code;
        }
}

}  // namespace

int SelectedKeyDialog::VisibilityOfKind(int kind)
{
    return kind >= 0 && kind < kCategoryCount ? kVisibility[kind] : kShowNothing;
}

SelectedKeyDialog::SelectedKeyDialog(uint32_t key, GlobalConfig* global, Keymap& keymap, Keymap* defaults,
                                     QWidget* parent)
    : SelectedKeyDialogBase(keymap, parent), key_(key), global_(global), keymap_(keymap), defaults_(defaults)
{
    // Both ends are included, which gives 13 and 3 codes, 16 in all.
    for (const auto& range : kExcludedMenuRanges)
        for (int32_t code = range[0]; code <= range[1]; ++code)
            excludedMenuCodes_.insert(code);
    BuildForm();
    m_combination->setText(Utf8ToQString(GetKeyCombinationText(key)));
    // Row numbers are used as kinds everywhere, so the rows must stay in enum order. The
    // visibility bits travel as item data, where OnFunctionChanged picks them up.
    for (int kind = 0; kind < kCategoryCount; ++kind)
        m_kinds->addItem(MessageText(KeyFunctionCategoryMessage(kind)), kVisibility[kind]);

    int initial = GetCategoryOfKey(key);
    // The key's present action goes only into the record of its own kind.
    PageRecord& record = pages_[initial];
    record.function = keymap.GetFunction(key);
    record.first = keymap.GetArgument(key);
    record.second = keymap.GetArgument2(key);
    if (initial == kCategoryLaunch) {
        // The page holds the program and its arguments apart.
        VString program, arguments;
        // If the split fails or finds no program, the whole command stays in the first edit.
        // Otherwise the blanks before the arguments are trimmed, since GetSelection puts one space
        // back when it joins the two.
        if (SplitCommandLine(record.first, program, arguments) && !program.IsEmpty()) {
            record.first = program;
            arguments.TrimLeft();
            record.second = arguments;
        }
    }

    ShowKind(initial);

    // Connected only now: adding the first item to an empty combo box already changes its index,
    // which would have run the slot before the record was filled.
    connect(m_kinds, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SelectedKeyDialog::OnFunctionChanged);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &SelectedKeyDialog::OnOK);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_browse, &QPushButton::clicked, this, &SelectedKeyDialog::OnBrowse);
}

// Shows a page from its record and drops what the controls held. The reset to -1 keeps
// OnFunctionChanged from storing the old page and from returning early when the kind is the same.
// The signal is blocked and the slot called directly, so it runs exactly once, even if the index
// does not change.
void SelectedKeyDialog::ShowKind(int kind)
{
    currentKind_ = -1;
    QSignalBlocker quiet(m_kinds);
    m_kinds->setCurrentIndex(kind);
    OnFunctionChanged(kind);
}

void SelectedKeyDialog::showEvent(QShowEvent* event)
{
    SelectedKeyDialogBase::showEvent(event);
    // Show events come again whenever the window is shown anew; the measuring is done once, so a
    // size the user has chosen is kept.
    if (sized_)
        return;
    sized_ = true;
    // Each page measured as shown, then the window sized to the largest, so
    // that no kind is cut off; the pages start again from the key's own.
    const int initial = m_kinds->currentIndex();
    // The measuring below goes through ShowKind, which does not store the page it leaves, so the
    // current contents are stored first.
    HandlePage(initial, false);
    PageRecord pages[kCategoryCount];
    std::copy(std::begin(pages_), std::end(pages_), std::begin(pages));
    // Starts from the present size, so the window never shrinks. expandedTo takes the larger width
    // and height separately: 400 by 200 and 350 by 260 give 400 by 260.
    QSize largest = size();
    // Twice: a control first shown in the first round is measured in its
    // polished state in the second.
    for (int round = 0; round < 2 * kCategoryCount; ++round) {
        // Rounds 0 to 9 and 10 to 19 each go through all the kinds; round 13, for instance, shows
        // kind 3.
        ShowKind(round % kCategoryCount);
        // The group boxes' layouts first, then the window's.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Layout requests are normally handled later by the event loop; without doing it now,
        // sizeHint could still answer for the previous page.
        layout()->activate();
        largest = largest.expandedTo(sizeHint());
    }
    std::copy(std::begin(pages), std::end(pages), std::begin(pages_));
    ShowKind(initial);
    resize(largest);
}

void SelectedKeyDialog::BuildForm()
{
    setObjectName("SelectedKeyDialog");
    setWindowTitle(tr("Map Selected Key"));
    auto* layout = new QVBoxLayout(this);
    auto* keyGroup = new QGroupBox(tr("Keyboard combination"), this);
    keyGroup->setObjectName("pgrpboxKeyboardCombination");
    auto* keyLayout = new QVBoxLayout(keyGroup);
    m_combination = new QLabel(keyGroup);
    m_combination->setObjectName("plabelKeyboardCombination");
    keyLayout->addWidget(m_combination);
    layout->addWidget(keyGroup);

    auto* actionGroup = new QGroupBox(tr("Action"), this);
    actionGroup->setObjectName("pgrpboxAction");
    auto* grid = new QGridLayout(actionGroup);
    auto* functionLabel = new QLabel(tr("&Function"), actionGroup);
    functionLabel->setObjectName("plabelFunction");
    m_kinds = new QComboBox(actionGroup);
    m_kinds->setObjectName("pcmbFunction");
    m_kinds->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    functionLabel->setBuddy(m_kinds);
    grid->addWidget(functionLabel, 0, 0);
    grid->addWidget(m_kinds, 0, 1);
    m_parameterLabel = new QLabel(actionGroup);
    m_parameterLabel->setObjectName("plabelFunctionParameter");
    grid->addWidget(m_parameterLabel, 1, 0);
    // Kept as a member because FillFunctionList swaps the combo box inside this row.
    m_parameterRow = new QHBoxLayout;
    // An empty placeholder that gives the row its first widget; FillFunctionList replaces it when
    // a function page is entered.
    m_functions = new QComboBox(actionGroup);
    m_functions->setObjectName("pcmbFunctionParameter");
    m_parameter = new QLineEdit(actionGroup);
    m_parameter->setObjectName("peditFunctionParameter");
    m_parameter->setMinimumWidth(240);
    m_browse = new QPushButton(tr("..."), actionGroup);
    m_browse->setObjectName("pbtnBrowse");
    m_browse->setAutoDefault(false);
    m_parameterRow->addWidget(m_functions, 1);
    m_parameterRow->addWidget(m_parameter, 1);
    m_parameterRow->addWidget(m_browse);
    grid->addLayout(m_parameterRow, 1, 1);
    m_argumentsLabel = new QLabel(tr("&Arguments"), actionGroup);
    m_argumentsLabel->setObjectName("plabelArgs");
    m_arguments = new QLineEdit(actionGroup);
    m_arguments->setObjectName("peditFunctionParameterArgs");
    m_argumentsLabel->setBuddy(m_arguments);
    grid->addWidget(m_argumentsLabel, 2, 0);
    grid->addWidget(m_arguments, 2, 1);
    m_octalHint = new QLabel(
        tr("To send characters such as the escape character, use octal notation (e.g. \"\\033\")."), actionGroup);
    m_octalHint->setObjectName("plabelSendString");
    m_octalHint->setWordWrap(true);
    grid->addWidget(m_octalHint, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    // The captions keep their width; the controls take the rest.
    for (QLabel* caption : {functionLabel, m_parameterLabel, m_argumentsLabel})
        caption->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    layout->addWidget(actionGroup, 1);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName("pbtnOkCancel");
    layout->addWidget(m_buttons);
    setTabOrder(m_kinds, m_functions);
    setTabOrder(m_functions, m_parameter);
    setTabOrder(m_parameter, m_browse);
    setTabOrder(m_browse, m_arguments);
    setTabOrder(m_arguments, m_buttons);
}

void SelectedKeyDialog::OnFunctionChanged(int index)
{
    // Nothing is done for the page already shown, nor for -1, which a combo box reports when it
    // has no current item.
    if (index == currentKind_ || index < 0 || index >= kCategoryCount)
        return;
    const int bits = m_kinds->itemData(index).toInt();
    // The old page's list goes first: shown beside the new page's edits for
    // a moment it would widen the window for good. The list is made fresh
    // by the function page that shows it.
    m_functions->setVisible(false);
    m_parameterLabel->setText(m_kinds->itemText(index));
    m_parameterLabel->setVisible(bits & (kShowFunctionList | kShowParameterEdit));
    m_parameter->setVisible(bits & kShowParameterEdit);
    m_browse->setVisible(bits & kShowBrowse);
    m_argumentsLabel->setVisible(bits & kShowArguments);
    m_arguments->setVisible(bits & kShowArguments);
    m_octalHint->setVisible(bits & kShowOctalHint);
    // Storing must come before loading. The text kinds share the same two edits and the function
    // kinds the same list, so entering the new page first would overwrite what the old one held.
    if (currentKind_ >= 0)
        HandlePage(currentKind_, false);
    HandlePage(index, true);
    m_functions->setVisible(bits & kShowFunctionList);
    currentKind_ = index;
    // A window not yet shown keeps its controls' old measures otherwise.
    for (QWidget* control : std::initializer_list<QWidget*>{m_parameterLabel, m_parameter, m_browse, m_argumentsLabel,
                                                           m_arguments, m_octalHint, m_functions})
        control->updateGeometry();
}

// Moves a page between its record and the controls: enter loads the record, leaving stores it.
// Text typed for one kind is thus still there when the user tries another kind and comes back.
void SelectedKeyDialog::HandlePage(int kind, bool enter)
{
    PageRecord& record = pages_[kind];
    if (kind == kCategoryDisable)
        return;
    if (IsFunctionKind(kind)) {
        if (enter)
            FillFunctionList(kind, record.function);
        else
            record.function = CurrentFunction();
        return;
    }
    // Send String, Run Script and Launch Application: the two edits.
    if (enter) {
        m_parameter->setText(Utf8ToQString(record.first));
        m_arguments->setText(Utf8ToQString(record.second));
    } else {
        record.first = QStringToUtf8(m_parameter->text());
        // Send String stores the hidden arguments edit as well. That is harmless to its action,
        // because GetSelection takes no second argument for this kind.
        record.second = QStringToUtf8(m_arguments->text());
    }
}

// Replaces the combo box with a new one filled for the kind. Pointers to the old box are dead
// afterwards, so callers must go through m_functions.
void SelectedKeyDialog::FillFunctionList(int kind, int32_t current)
{
    auto* fresh = new QComboBox(m_functions->parentWidget());
    fresh->setObjectName("pcmbFunctionParameter");
    // Measured by its names before it is first shown, for the sizing.
    fresh->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // replaceWidget hands back the old layout item, which the caller must delete; the old combo
    // box is not deleted with it and needs its own delete.
    delete m_parameterRow->replaceWidget(m_functions, fresh);
    delete m_functions;
    m_functions = fresh;
    // A new widget joins the focus chain at its end, so its place between the kind list and the
    // text edit has to be set again, and the label's buddy with it.
    setTabOrder(m_kinds, m_functions);
    setTabOrder(m_functions, m_parameter);
    m_parameterLabel->setBuddy(m_functions);
    int32_t first = 0, last = 0;
    RangeOfKind(kind, first, last);
    for (int32_t code = first; code <= last; ++code) {
        // Skipping makes row numbers and codes drift apart: the menu range 17 to 152 has 136 codes
        // but gives 120 rows. Each item therefore carries its code as data.
        if (kind == kCategoryMenu && excludedMenuCodes_.count(code))
            continue;
        VString name = KeymapFunctionName(code);
        AppendVtSuffix(code, name);
        m_functions->addItem(Utf8ToQString(name), code);
    }
    // findData returns -1 for a code that is not in the list, and the first row is chosen then.
    int row = m_functions->findData(current);
    m_functions->setCurrentIndex(row >= 0 ? row : 0);
}

int32_t SelectedKeyDialog::CurrentFunction() const
{
    if (!m_functions || m_functions->currentIndex() < 0)
        return 0;
    return m_functions->currentData().toInt();
}

VString SelectedKeyDialog::GetSendString() { return QStringToUtf8(m_parameter->text()); }
VString SelectedKeyDialog::GetFileName() { return QStringToUtf8(m_parameter->text()); }
VString SelectedKeyDialog::GetApplicationArguments() { return QStringToUtf8(m_arguments->text()); }
VString SelectedKeyDialog::GetScriptArguments() { return QStringToUtf8(m_arguments->text()); }

void SelectedKeyDialog::OnBrowse()
{
    BrowseForFile(currentKind_, m_parameter, this);
}

bool SelectedKeyDialog::IsDefaultMapping(int32_t function, const VString& argument, const VString& argument2)
{
    return defaults_ && defaults_->GetFunction(key_) == function && defaults_->GetArgument(key_) == argument &&
           defaults_->GetArgument2(key_) == argument2;
}

// Uses only the kind now selected; records stored for other kinds while switching are ignored.
void SelectedKeyDialog::OnOK()
{
    const int kind = m_kinds->currentIndex();
    int32_t function = kKeyFunctionNone;
    VString argument, argument2;
    GetSelection(kind, function, argument, argument2);
    // With defaults hidden, KeymapEditorPlugin leaves out a mapping equal to the built-in one, so
    // the key would have no row after OK; the notice tells the user beforehand. It only informs:
    // the mapping is written either way. Without a configuration or a built-in map there is no
    // notice.
    if (global_ && !global_->GetFlag("Suppress Mapped Key Is Default Warning") &&
        !global_->GetFlag("Show Default Key Mappings") && IsDefaultMapping(function, argument, argument2)) {
        // The cast is unchecked, so this option must be registered as a bool.
        auto* suppress = static_cast<VProfile<bool>*>(global_->FindOption("Suppress Mapped Key Is Default Warning"));
        RunOptionalMessageBox(this, MessageText(kMessageMappingIsDefault), QString(), suppress, tr("Close"), false,
                              kOptionalIconInformation, -1);
    }
    ApplyToKeymap(key_, kind);
    VDialog::OnOK();
}

// The map must not be null, as it is dereferenced at once. `modified` is written only after OK; on
// any other result the caller's value stays, so it should be initialised beforehand.
int RunSelectedKeyDialog(uint32_t key, GlobalConfig* global, Keymap* keymap, Keymap* defaults, bool& modified,
                         QWidget* parent)
{
    SelectedKeyDialog dialog(key, global, *keymap, defaults, parent);
    int result = dialog.DoModal();
    if (result == kResultOk)
        modified = dialog.IsModified();
    return result;
}
