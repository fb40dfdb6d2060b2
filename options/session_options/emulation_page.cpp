#include "options/session_options/emulation_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <cstring>

#include "config/model/session_config.h"
#include "config/model/terminal_option_tables.h"
#include "foundation/files/path_macros.h"
#include "foundation/reports/report_message.h"
#include "widgets/choosers/browse.h"
#include "widgets/choosers/file_filters.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"
#include "widgets/helpers/validators.h"
#include "options/helpers/folder_validation.h"
#include "options/session_options/page_widgets.h"

namespace {

const uint32_t kMessageColumnRange = 0xE1380004u;
const uint32_t kMessageEmptyKeymapFile = 0xE1380010u;
const uint32_t kMessageKeymapFileNotFound = 0xE1380011u;
const uint32_t kTextSelectKeymapFile = 0x613800F5u;
const int32_t kMinRows = 5, kMaxRows = 200;
const int32_t kMinColumns = 20;
const int32_t kColumnSettingLimit = 32000;
const unsigned kBrowseOptions = 0x1000;
const int kEmulationListWidth = 150;
const int kScrollbackEditWidth = 75;
const char kTn3270[] = "TN3270";
const char kCustomKeymap[] = "Custom";
enum { kSynchronize = 0, kScale = 1, kRetain = 2 };

bool IsTn3270(const QString& emulation) { return emulation.compare(kTn3270, Qt::CaseInsensitive) == 0; }

// ANSI colours are on by default for the emulations whose hosts send them
// (an xterm's hosts do as much as a Linux console's).
bool UsesAnsiColor(const QString& emulation)
{
    return emulation.contains("ANSI") || emulation.compare("Linux", Qt::CaseInsensitive) == 0 ||
           emulation.compare("Xterm", Qt::CaseInsensitive) == 0 ||
           emulation.compare("Keepstone", Qt::CaseInsensitive) == 0;
}

void ShowMessage(QWidget* parent, uint32_t code)
{
    VReportMessageParams message(code);
    VReportMessageBox(parent, message, 0x30, nullptr);
}

QHBoxLayout* Indented(QWidget* first)
{
    auto* row = new QHBoxLayout();
    row->addSpacing(16);
    row->addWidget(first);
    return row;
}

}  // namespace

SessionEmulationPage::SessionEmulationPage(SessionConfig* session, int32_t maxColumns, int32_t maxScrollback)
    : maxColumns_(maxColumns), maxScrollback_(maxScrollback)
{
    session->AddRef();
    session_ = VUnknownPointer<SessionConfig>(session);
    setWindowTitle(tr("Emulation:Emulation"));
    setObjectName("SessionEmulationPage");
    BuildForm();
    Fill();
    connect(ansiColor_, &QCheckBox::toggled, this, &SessionEmulationPage::OnChangeAnsiColor);
    connect(useAlternateKeymap_, &QCheckBox::toggled, this, &SessionEmulationPage::OnUseAlternateKeymap);
    connect(keymap_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SessionEmulationPage::OnSelchangeKeymap);
    connect(emulation_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SessionEmulationPage::OnSelchangeEmulation);
    connect(browse_, &QToolButton::clicked, this, &SessionEmulationPage::OnBrowse);
}

SessionEmulationPage::~SessionEmulationPage() = default;

void SessionEmulationPage::BuildForm()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* emulationGroup = NamedWidget<QGroupBox>("pgrpEmulation", this);
    emulationGroup->setTitle(tr("&Emulation"));
    auto* emulationColumn = new QVBoxLayout(emulationGroup);
    emulation_ = NamedWidget<QComboBox>("pcomboEmulationType", emulationGroup);
    emulation_->setMaximumWidth(kEmulationListWidth);
    auto* typeRow = new QHBoxLayout();
    typeRow->addWidget(BuddyLabel("&Terminal:", "plblEmulationType", emulation_, emulationGroup));
    typeRow->addWidget(emulation_, 1);
    typeRow->addStretch();
    ansiColor_ = TextWidget<QCheckBox>("&ANSI Color", "pchkAnsiColor", emulationGroup);
    useColorScheme_ = TextWidget<QCheckBox>("&Use color scheme", "pchkUseColorScheme", emulationGroup);
    useAlternateKeymap_ =
        TextWidget<QCheckBox>("Select an alternate &keyboard emulation", "pchkUseAlternateKeymap", emulationGroup);
    keymap_ = NamedWidget<QComboBox>("pcomboKeymap", emulationGroup);
    keymapFilename_ = NamedWidget<QLineEdit>("peditKeymapFilename", emulationGroup);
    browse_ = NamedWidget<QToolButton>("pbtnBrowse", emulationGroup);
    browse_->setText("...");
    QHBoxLayout* keymapRow = Indented(keymap_);
    keymapRow->addWidget(keymapFilename_, 1);
    keymapRow->addWidget(browse_);
    emulationColumn->addLayout(typeRow);
    emulationColumn->addWidget(ansiColor_);
    emulationColumn->addLayout(Indented(useColorScheme_));
    emulationColumn->addWidget(useAlternateKeymap_);
    emulationColumn->addLayout(keymapRow);

    auto* sizeGroup = NamedWidget<QGroupBox>("pgrpSize", this);
    sizeGroup->setTitle(tr("&Size"));
    auto* sizeGrid = new QGridLayout(sizeGroup);
    rows_ = NamedWidget<QLineEdit>("peditRows", sizeGroup);
    rows_->setValidator(new QIntValidator(0, 999, rows_));
    columns_ = NamedWidget<QLineEdit>("peditColumns", sizeGroup);
    columns_->setValidator(new QIntValidator(0, INT_MAX, columns_));
    terminalType_ = NamedWidget<QComboBox>("pcomboTerminalType", sizeGroup);
    rowsLabel_ = BuddyLabel("Logical &rows:", "plblRows", rows_, sizeGroup);
    columnsLabel_ = BuddyLabel("Logical c&olumns:", "plblColumns", columns_, sizeGroup);
    terminalTypeLabel_ = BuddyLabel("Ter&minal Type:", "plblTerminalType", terminalType_, sizeGroup);
    sizeGrid->addWidget(rowsLabel_, 0, 0);
    sizeGrid->addWidget(rows_, 0, 1);
    sizeGrid->addWidget(columnsLabel_, 1, 0);
    sizeGrid->addWidget(columns_, 1, 1);
    sizeGrid->addWidget(terminalTypeLabel_, 2, 0);
    sizeGrid->addWidget(terminalType_, 2, 1);
    sizeGrid->setRowStretch(3, 1);

    auto* resizeGroup = NamedWidget<QGroupBox>("pgrpResize", this);
    resizeGroup->setTitle(tr("O&n resize"));
    auto* resizeColumn = new QVBoxLayout(resizeGroup);
    synchronize_ = TextWidget<QRadioButton>("S&ynchronize view to size", "pradioSynchronize", resizeGroup);
    scale_ = TextWidget<QRadioButton>("Scale the &font", "pradioScale", resizeGroup);
    retain_ = TextWidget<QRadioButton>("Retain si&ze and font", "pradioRetain", resizeGroup);
    resize_ = new QButtonGroup(this);
    resize_->setObjectName("pbtngrpResize");
    resize_->addButton(synchronize_, kSynchronize);
    resize_->addButton(scale_, kScale);
    resize_->addButton(retain_, kRetain);
    resizeColumn->addWidget(synchronize_);
    resizeColumn->addWidget(scale_);
    resizeColumn->addWidget(retain_);
    resizeColumn->addStretch();

    auto* sideBySide = new QHBoxLayout();
    sideBySide->addWidget(sizeGroup, 1);
    sideBySide->addWidget(resizeGroup, 1);

    auto* scrollbackGroup = NamedWidget<QGroupBox>("pgrpScrollback", this);
    scrollbackGroup->setTitle(tr("Scrollback"));
    auto* scrollbackRow = new QHBoxLayout(scrollbackGroup);
    scrollback_ = NamedWidget<QLineEdit>("peditScrollbackBuffer", scrollbackGroup);
    scrollback_->setMaximumWidth(kScrollbackEditWidth);
    scrollback_->setValidator(new QIntValidator(0, INT_MAX, scrollback_));
    scrollbackRow->addWidget(BuddyLabel("Scrollback &buffer:", "plblScrollbackBuffer", scrollback_, scrollbackGroup));
    scrollbackRow->addWidget(scrollback_);
    scrollbackRow->addStretch();

    column->addWidget(emulationGroup);
    column->addLayout(sideBySide);
    column->addWidget(scrollbackGroup);
    column->addStretch();

    QWidget* order[] = {emulation_, ansiColor_, useColorScheme_, useAlternateKeymap_, keymap_, keymapFilename_,
                        browse_,    rows_,      columns_,        terminalType_,       synchronize_, scale_,
                        retain_,    scrollback_};
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i)
        setTabOrder(order[i - 1], order[i]);
}

void SessionEmulationPage::Fill()
{
    TerminalConfig& t = session_->GetTerminalConfig();
    VString stored = t.m_emulation.GetValue();
    int selected = 0;
    const std::vector<EmulationRow>& emulations = EmulationTable();
    for (size_t i = 0; i < emulations.size(); ++i) {
        emulation_->addItem(emulations[i].name);
        if (selected == 0 && strcmp(emulations[i].name, stored.GetString()) == 0)
            selected = int(i);
    }
    emulation_->setCurrentIndex(selected);

    VString keymapName = t.m_keymapName.GetValue();
    const std::vector<const char*>& keymaps = KeymapNameTable();
    for (size_t i = 0; i < keymaps.size(); ++i) {
        keymap_->addItem(keymaps[i]);
        if (alternateKeymap_ == 0 && strcmp(keymaps[i], keymapName.GetString()) == 0)
            alternateKeymap_ = int(i);
    }

    VString terminalType = t.m_terminalType.GetValue();
    int model = 0;
    const std::vector<Tn3270Model>& models = Tn3270ModelTable();
    for (size_t i = 0; i < models.size(); ++i) {
        terminalType_->addItem(models[i].displayName);
        if (strcmp(models[i].name, terminalType.GetString()) == 0)
            model = int(i);
    }
    terminalType_->setCurrentIndex(model);

    bool alternate = t.m_alternateKeyboard.GetValue();
    keymap_->setCurrentIndex(alternate ? alternateKeymap_ : DefaultKeymapIndex());
    useAlternateKeymap_->setChecked(alternate);
    keymapFilename_->setText(ToQString(t.m_keymapFilename.GetValue()));
    ansiColor_->setChecked(t.m_ansiColor.GetValue());
    useColorScheme_->setChecked(t.m_schemeOverridesAnsi.GetValue());

    rows_->setText(QString::number(t.m_rows.GetValue()));
    columns_->setText(QString::number(t.m_cols.GetValue()));
    scrollback_->setText(QString::number(t.m_scrollback.GetValue()));

    QAbstractButton* mode = resize_->button(t.m_resizeMode.GetValue());
    (mode ? mode : synchronize_)->setChecked(true);

    OnChangeAnsiColor(ansiColor_->isChecked());
    OnUseAlternateKeymap(useAlternateKeymap_->isChecked());
    OnSelchangeKeymap(keymap_->currentIndex());
    bool tn3270 = IsTn3270(emulation_->currentText());
    synchronize_->setEnabled(!tn3270);
    ShowSizeControls(tn3270);
}

// The key map of the emulation now chosen; an emulation the tables lack
// was shown as the first one, and gets that one's key map.
int SessionEmulationPage::DefaultKeymapIndex() const
{
    int index = emulation_->currentIndex();
    const std::vector<EmulationRow>& emulations = EmulationTable();
    return index >= 0 && size_t(index) < emulations.size() ? emulations[size_t(index)].keymapIndex : 1;
}

void SessionEmulationPage::ShowSizeControls(bool tn3270)
{
    for (QWidget* w : {static_cast<QWidget*>(rowsLabel_), static_cast<QWidget*>(rows_),
                       static_cast<QWidget*>(columnsLabel_), static_cast<QWidget*>(columns_)})
        w->setVisible(!tn3270);
    terminalTypeLabel_->setVisible(tn3270);
    terminalType_->setVisible(tn3270);
}

void SessionEmulationPage::OnChangeAnsiColor(bool checked) { useColorScheme_->setEnabled(checked); }

void SessionEmulationPage::OnUseAlternateKeymap(bool checked)
{
    keymap_->setEnabled(checked);
    keymap_->setCurrentIndex(checked ? alternateKeymap_ : DefaultKeymapIndex());
}

void SessionEmulationPage::OnSelchangeKeymap(int index)
{
    if (useAlternateKeymap_->isChecked())
        alternateKeymap_ = index;
    bool custom = keymap_->itemText(index) == kCustomKeymap;
    keymapFilename_->setEnabled(custom);
    browse_->setEnabled(custom);
}

void SessionEmulationPage::OnSelchangeEmulation(int)
{
    QString emulation = emulation_->currentText();
    bool tn3270 = IsTn3270(emulation);
    if (!tn3270) {
        if (resizeMarker_ == 0) {
            synchronize_->setChecked(true);
            resizeMarker_ = -1;
        }
    } else if (synchronize_->isChecked()) {
        resizeMarker_ = 0;
        retain_->setChecked(true);
    }
    synchronize_->setEnabled(!tn3270);
    ShowSizeControls(tn3270);
    ansiColor_->setChecked(UsesAnsiColor(emulation));
    if (!useAlternateKeymap_->isChecked())
        keymap_->setCurrentIndex(DefaultKeymapIndex());
}

void SessionEmulationPage::OnBrowse()
{
    std::string title = MessageLine(kTextSelectKeymapFile).toStdString();
    VString filters = GetKeyMapFileFilters();
    BrowseForFileToEdit(keymapFilename_, true, nullptr, title.c_str(), nullptr, "key", kBrowseOptions,
                        filters.GetString(), this);
}

// A folder is refused too: the session could not load it as its key map.
bool SessionEmulationPage::ValidateCustomKeymapFile()
{
    VString text;
    VStringFromQString(text, keymapFilename_->text());
    VString host = SessionHostForMacros(session_.Get());
    VString name = session_->GetSessionName();
    VString expanded = ExpandPathMacros(text, host.GetString(), name.GetString(), nullptr, 0);
    uint32_t code = 0;
    if (expanded.IsEmpty())
        code = kMessageEmptyKeymapFile;
    else if (!QFileInfo(ToQString(expanded)).isFile())
        code = kMessageKeymapFileNotFound;
    if (code == 0)
        return true;
    ShowMessage(this, code);
    keymapFilename_->setFocus();
    return false;
}

bool SessionEmulationPage::UpdateData()
{
    if (!ValidateIntEdit(rows_, kMinRows, kMaxRows) ||
        !ValidateIntEdit(columns_, kMinColumns, maxColumns_, kMessageColumnRange, kColumnSettingLimit) ||
        !ValidateIntEdit(scrollback_, 0, maxScrollback_))
        return false;
    if (keymap_->currentText() == kCustomKeymap && !ValidateCustomKeymapFile())
        return false;

    TerminalConfig& t = session_->GetTerminalConfig();
    VString text;
    t.m_scrollback.SetValue(scrollback_->text().toInt());
    VStringFromQString(text, keymapFilename_->text());
    t.m_keymapFilename.SetValue(text);
    VStringFromQString(text, emulation_->currentText());
    t.m_emulation.SetValue(text);
    VStringFromQString(text, keymap_->currentText());
    t.m_keymapName.SetValue(text);
    t.m_alternateKeyboard.SetValue(useAlternateKeymap_->isChecked());
    t.m_ansiColor.SetValue(ansiColor_->isChecked());
    t.m_schemeOverridesAnsi.SetValue(useColorScheme_->isChecked());
    if (IsTn3270(emulation_->currentText())) {
        const std::vector<Tn3270Model>& models = Tn3270ModelTable();
        int index = terminalType_->currentIndex();
        const Tn3270Model& model = models.at(index >= 0 && size_t(index) < models.size() ? size_t(index) : 0);
        t.SetSize(model.rows, model.columns);
        t.m_terminalType.SetValue(model.name);
    } else {
        t.SetSize(rows_->text().toInt(), int16_t(columns_->text().toInt()));
    }
    t.m_resizeMode.SetValue(resize_->checkedId() < 0 ? kSynchronize : resize_->checkedId());
    return true;
}
