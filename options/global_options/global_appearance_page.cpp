/*
 * Lays out the appearance options in two groups, loads them from the configuration and writes them
 * back once the three number fields pass their range checks. The constructor does all the building
 * and loading and connects the signals last. Two of the check boxes each govern another control,
 * and the slots that enable or disable it also serve to set the state at the start. The
 * configuration is held by reference and must outlive the page.
 */
#include "options/global_options/global_appearance_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config/model/global_config.h"
#include "widgets/helpers/validators.h"
#include "options/global_options/page_form.h"
#include "options/session_options/page_widgets.h"

namespace {

// In characters. The largest number UpdateData accepts, 32000, needs five.
const int kFieldLength = 6;

// These helpers are free functions without a tr() of their own, so they name the translation
// context themselves. It has to stay the class name for the texts to be found along with those the
// page translates through tr().
QCheckBox* Box(const char* text, const char* name, QWidget* parent)
{
    auto* box = NamedWidget<QCheckBox>(name, parent);
    box->setText(QCoreApplication::translate("GlobalAppearancePage", text));
    return box;
}

QLineEdit* Field(const char* name, QWidget* parent)
{
    auto* edit = NamedWidget<QLineEdit>(name, parent);
    edit->setMaxLength(kFieldLength);
    edit->setMaximumWidth(70);
    return edit;
}

// With a buddy, the letter marked by an ampersand in the text moves the focus to that control. The
// unit labels pass none.
QLabel* Label(const char* text, const char* name, QWidget* parent, QWidget* buddy = nullptr)
{
    auto* label = NamedWidget<QLabel>(name, parent);
    label->setText(QCoreApplication::translate("GlobalAppearancePage", text));
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

}  // namespace

GlobalAppearancePage::GlobalAppearancePage(GlobalConfig& config) : config_(config)
{
    setObjectName("GlobalAppearancePage");
    setWindowTitle(tr("Appearance:Global Appearance"));
    QVBoxLayout* page = PageLayout(this);

    QGroupBox* options = FormGroup(QT_TRANSLATE_NOOP("GlobalAppearancePage", "Options"), "pgrpOptions", this);
    auto* grid = FormGroupLayout<QGridLayout>(options);
    fontSmoothing_ = Box("&Enable font smoothing", "pchkEnableFontSmoothing", options);
    horizontal_ = Box("Show &horizontal scroll bar", "pchkShowHorizScrollBar", options);
    commandWindow_ = Box("Show Command &window", "pchkShowCommandWindow", options);
    vertical_ = Box("Show &vertical scroll bar", "pchkShowVertScrollBar", options);
    buttonBar_ = Box("Show &button bar on", "pchkShowButtonBar", options);
    buttonBarLocation_ = NamedWidget<QComboBox>("pcomboButtonBarLocation", options);
    leftMargin_ = Field("peditLeftMargin", options);
    // Limits what can be typed to digits within four places; the limit of 1024 is applied only in
    // UpdateData. So 5000 can be entered but is then refused.
    leftMargin_->setValidator(new QIntValidator(0, 9999, leftMargin_));
    maxColumns_ = Field("peditMaxColumns", options);
    history_ = Field("peditCommandHistory", options);
    grid->addWidget(fontSmoothing_, 0, 0);
    grid->addWidget(horizontal_, 0, 1);
    grid->addWidget(commandWindow_, 1, 0);
    grid->addWidget(vertical_, 1, 1);
    auto* barRow = new QHBoxLayout;
    barRow->addWidget(buttonBar_);
    barRow->addWidget(buttonBarLocation_);
    barRow->addStretch(1);
    grid->addLayout(barRow, 2, 0, 1, 2);
    struct FieldRow {
        const char* text;
        const char* labelName;
        QLineEdit* edit;
        const char* unit;
        const char* unitName;
    };
    // Each entry becomes one grid row of label, field and unit. A null unit, as for the maximum
    // columns, leaves the third cell empty.
    const FieldRow rows[] = {
        {"Wi&ndow left margin:", "plblLeftMargin", leftMargin_, "pixels", "plblPixels"},
        {"Ma&ximum columns:", "plblMaxColumns", maxColumns_, nullptr, nullptr},
        {"Comm&and window history:", "plblCommandWindowHistory", history_, "commands", "plblCommands"},
    };
    auto* fields = new QGridLayout;
    for (int i = 0; i < 3; ++i) {
        fields->addWidget(Label(rows[i].text, rows[i].labelName, options, rows[i].edit), i, 0);
        fields->addWidget(rows[i].edit, i, 1);
        if (rows[i].unit)
            fields->addWidget(Label(rows[i].unit, rows[i].unitName, options), i, 2);
    }
    // Column 3 holds nothing and takes the spare width, which keeps the fields and units together
    // on the left.
    fields->setColumnStretch(3, 1);
    grid->addLayout(fields, 3, 0, 1, 2);
    page->addWidget(options);

    QGroupBox* status = FormGroup(QT_TRANSLATE_NOOP("GlobalAppearancePage", "Status bar"), "pgrpStatusBar", this);
    auto* statusGrid = FormGroupLayout<QGridLayout>(status);
    cursorPosition_ = Box("Show cursor &position", "pchkShowCursorPosition", status);
    elapsedTime_ = Box("Sh&ow elapsed time", "pchkShowElapsedTime", status);
    windowSize_ = Box("Show window si&ze", "pchkShowWindowSize", status);
    neverSeconds_ = Box("Never show secon&ds", "pchkNeverShowSeconds", status);
    // An empty label used as a spacer: it moves the seconds box 6 pixels in beneath the
    // elapsed-time box it depends on.
    auto* indent = NamedWidget<QLabel>("plblIndent", status);
    indent->setFixedWidth(6);
    auto* secondsRow = new QHBoxLayout;
    secondsRow->setContentsMargins(0, 0, 0, 0);
    secondsRow->addWidget(indent);
    secondsRow->addWidget(neverSeconds_);
    statusGrid->addWidget(cursorPosition_, 0, 0);
    statusGrid->addWidget(elapsedTime_, 0, 1);
    statusGrid->addWidget(windowSize_, 1, 0);
    statusGrid->addLayout(secondsRow, 1, 1);
    page->addWidget(status);
    page->addStretch();

    // Sets the keyboard order apart from the order of creation. A control added to the page has to
    // be listed here as well.
    QWidget* order[] = {fontSmoothing_, horizontal_, commandWindow_, vertical_, buttonBar_, buttonBarLocation_,
                        leftMargin_, maxColumns_, history_, cursorPosition_, elapsedTime_, windowSize_,
                        neverSeconds_};
    ChainTabOrder(order, sizeof order / sizeof order[0]);

    commandWindow_->setChecked(config_.GetFlag("Show Chat Window"));
    buttonBar_->setChecked(config_.GetFlag("User Button Bar"));
    buttonBarLocation_->addItem(tr("bottom"));
    buttonBarLocation_->addItem(tr("top"));
    int location = config_.GetNumber("Button Bar Location");
    // The index is also the stored number, 0 for bottom and 1 for top, so the items must be added
    // in that order. Any other stored number, such as 2, shows as bottom and is written back as 0.
    buttonBarLocation_->setCurrentIndex(location == 1 ? 1 : 0);
    // Called by hand because the signal is not connected yet, and because setChecked emits nothing
    // when the state stays the same: a box that starts unticked would leave the location list
    // enabled.
    OnShowButtonBar(buttonBar_->checkState());
    // The file client shows the terminal's scroll bars without changing them.
    bool terminal = QCoreApplication::applicationName() != "Portage";
    // The disabled boxes still load their values below, and UpdateData writes the same values
    // back.
    horizontal_->setEnabled(terminal);
    vertical_->setEnabled(terminal);
    horizontal_->setChecked(config_.GetFlag("Horizontal Scrollbar"));
    vertical_->setChecked(config_.GetFlag("Vertical Scrollbar"));
    fontSmoothing_->setChecked(config_.GetFlag("Enable Font Smoothing"));
    leftMargin_->setText(QString::number(config_.GetNumber("View Left Margin")));
    maxColumns_->setText(QString::number(config_.GetNumber("Max Columns")));
    history_->setText(QString::number(config_.GetNumber("Max Chat Window History")));
    cursorPosition_->setChecked(config_.GetFlag("Show Cursor Position Indicator"));
    elapsedTime_->setChecked(config_.GetFlag("Show Elapsed Time"));
    windowSize_->setChecked(config_.GetFlag("Show Window Size Indicator"));
    neverSeconds_->setChecked(config_.GetFlag("Never Show Seconds"));
    // Needs the elapsed-time box to be loaded already, since its state decides whether the seconds
    // box is enabled.
    OnShowElapsedTime(elapsedTime_->checkState());
    connect(buttonBar_, &QCheckBox::stateChanged, this, &GlobalAppearancePage::OnShowButtonBar);
    connect(elapsedTime_, &QCheckBox::stateChanged, this, &GlobalAppearancePage::OnShowElapsedTime);
}

// The list keeps its selection while disabled, so the location is still stored when the bar is
// switched off.
void GlobalAppearancePage::OnShowButtonBar(int state) { buttonBarLocation_->setEnabled(state != Qt::Unchecked); }
// Leaves the tick of the seconds box as it is; UpdateData stores it even while the box is
// disabled.
void GlobalAppearancePage::OnShowElapsedTime(int state) { neverSeconds_->setEnabled(state != Qt::Unchecked); }

bool GlobalAppearancePage::UpdateData()
{
    // All three checks come before the first write, so a refused page leaves the configuration
    // untouched. The first field that fails ends the test: with 100 as the maximum columns the
    // history is not checked and the page returns false.
    if (!ValidateIntEdit(leftMargin_, 0, 1024) || !ValidateIntEdit(maxColumns_, 132, 32000) ||
        !ValidateIntEdit(history_, 0, 32000))
        return false;
    config_.SetFlag("Show Chat Window", commandWindow_->isChecked());
    config_.SetFlag("User Button Bar", buttonBar_->isChecked());
    config_.SetNumber("Button Bar Location", buttonBarLocation_->currentIndex());
    config_.SetFlag("Horizontal Scrollbar", horizontal_->isChecked());
    config_.SetFlag("Vertical Scrollbar", vertical_->isChecked());
    config_.SetFlag("Enable Font Smoothing", fontSmoothing_->isChecked());
    // toInt gives 0 for text that is not a number, so these conversions rely on the checks above.
    config_.SetNumber("View Left Margin", leftMargin_->text().toInt());
    config_.SetNumber("Max Columns", maxColumns_->text().toInt());
    config_.SetNumber("Max Chat Window History", history_->text().toInt());
    config_.SetFlag("Show Cursor Position Indicator", cursorPosition_->isChecked());
    config_.SetFlag("Show Window Size Indicator", windowSize_->isChecked());
    config_.SetFlag("Show Elapsed Time", elapsedTime_->isChecked());
    config_.SetFlag("Never Show Seconds", neverSeconds_->isChecked());
    return true;
}
