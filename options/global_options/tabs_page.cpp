#include "options/global_options/tabs_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QStyle>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpinBox>
#include <QVBoxLayout>

#include "config/model/global_config.h"
#include "widgets/environment/ui_texts.h"
#include "options/dialogs/choosers.h"
#include "options/dialogs/sample_tab_bar.h"
#include "options/global_options/page_form.h"
#include "options/session_options/page_widgets.h"

namespace {

const char kContext[] = "GlobalTabsPage";

struct TabState {
    const char* text;
    const char* icon;
    const char* key;
    QStyle::StandardPixmap standIn;   // while the image is not in the resources
};
const TabState kStates[kTabStateCount] = {
    {QT_TRANSLATE_NOOP("GlobalTabsPage", "Connected"), ":/ClientConfigUiQt/Resources/ok_16.png", "Connected Color", QStyle::SP_DialogApplyButton},
    {QT_TRANSLATE_NOOP("GlobalTabsPage", "Disconnected"), ":/ClientConfigUiQt/Resources/cancel_16.png",
     "Disconnected Color", QStyle::SP_DialogCancelButton},
    {QT_TRANSLATE_NOOP("GlobalTabsPage", "New Input"), ":/ClientConfigUiQt/Resources/info_16.png",
     "New Input Color", QStyle::SP_MessageBoxInformation},
    {QT_TRANSLATE_NOOP("GlobalTabsPage", "Inactivity"), ":/ClientConfigUiQt/Resources/clock_16.png",
     "Inactivity Color", QStyle::SP_MessageBoxWarning},
    {QT_TRANSLATE_NOOP("GlobalTabsPage", "Locked"), ":/ClientConfigUiQt/Resources/lock_16.png", "Locked Color", QStyle::SP_DialogNoButton},
};

const int kStyleIcons = 0;
const int kStyleBackground = 1;
const int kStyleRectangles = 2;

struct Action {
    const char* text;
    int value;
};
const Action kActions[] = {
    {QT_TRANSLATE_NOOP("GlobalTabsPage", "Nothing"), 0},
    {QT_TRANSLATE_NOOP("GlobalTabsPage", "Close Tab"), 1},
    {QT_TRANSLATE_NOOP("GlobalTabsPage", "Clone Tab"), 2},
    {QT_TRANSLATE_NOOP("GlobalTabsPage", "Clone Tab in New Window"), 5},
    {QT_TRANSLATE_NOOP("GlobalTabsPage", "Send Tab to New Window"), 3},
    {QT_TRANSLATE_NOOP("GlobalTabsPage", "Reconnect Tab"), 4},
};

const int kRectangleHeight = 16;
const int kIconSize = 16;

QString Text(const char* text) { return QCoreApplication::translate(kContext, text); }

QColor FromColorRef(uint32_t colorRef) { return QColor::fromRgb(ColorRefToQRgb(colorRef)); }

uint32_t ToColorRef(const QColor& color)
{
    return uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16;
}

template <class W>
W* Named(const char* name, QWidget* parent) { return NamedWidget<W>(name, parent); }

QLabel* Label(const char* text, const char* name, QWidget* parent, QWidget* buddy = nullptr)
{
    auto* label = Named<QLabel>(name, parent);
    label->setText(Text(text));
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

QCheckBox* Box(const char* text, const char* name, QWidget* parent)
{
    auto* box = Named<QCheckBox>(name, parent);
    box->setText(Text(text));
    return box;
}

}  // namespace

GlobalTabsPage::GlobalTabsPage(GlobalConfig& config) : config_(config)
{
    setObjectName("GlobalTabsPage");
    setWindowTitle(tr("Tabs/Tiling:Tabs/Tiling"));
    BuildForm();
    confirmClose_->setChecked(config_.GetFlag("Confirm Close Multiple Tabs"));
    switchingHistory_->setChecked(config_.GetFlag("Enable Tab Switching History"));
    reuseTabs_->setChecked(config_.GetFlag("Reuse Disconnected Tabs"));
    minWidth_->setValue(config_.GetNumber("Min Tab Width"));
    showIndicators_->setChecked(config_.GetFlag("Show Status Indicators"));
    showInactivity_->setChecked(config_.GetFlag("Show Inactivity Status"));
    inactivity_->setValue(config_.GetNumber("Inactivity Timeout Value") / 1000);

    for (int i = 0; i < kTabStateCount; ++i) {
        colors_[i] = FromColorRef(uint32_t(config_.GetNumber(kStates[i].key)));
        icons_[i] = QFile::exists(kStates[i].icon) ? QIcon(kStates[i].icon)
                                                   : style()->standardIcon(kStates[i].standIn);
        sample_->addTab(Text(kStates[i].text));
    }
    instruction_ = clickText_->text();

    style_->addItem(Text(QT_TRANSLATE_NOOP("GlobalTabsPage", "Icons")), kStyleIcons);
    style_->addItem(Text(QT_TRANSLATE_NOOP("GlobalTabsPage", "Color rectangles")), kStyleRectangles);
    int style = config_.GetNumber("Status Indicator Style");
    if (style == kStyleBackground) {
        // Background colours are not offered here: shown and kept as icons.
        config_.SetNumber("Status Indicator Style", kStyleIcons);
        style = kStyleIcons;
    }
    style_->setCurrentIndex(style_->findData(style));

    for (const Action& action : kActions)
        doubleClick_->addItem(Text(action.text), action.value);
    int chosen = doubleClick_->findData(config_.GetNumber("Double Click Action"));
    doubleClick_->setCurrentIndex(chosen < 0 ? 0 : chosen);
    location_->setCurrentIndex(config_.GetNumber("Tab Location") == 1 ? 1 : 0);

    OnSelChangeStatusIndicatorType();
    EnableIndicatorControls();
    connect(showIndicators_, &QCheckBox::toggled, this, &GlobalTabsPage::OnShowStatusIndicator);
    connect(showInactivity_, &QCheckBox::toggled, this, &GlobalTabsPage::OnShowInactivityStatus);
    connect(sample_, &SampleTabBar::clicked, this, &GlobalTabsPage::OnClickedSampleTabBar);
    connect(style_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &GlobalTabsPage::OnSelChangeStatusIndicatorType);
}

void GlobalTabsPage::BuildForm()
{
    QVBoxLayout* page = PageLayout(this);
    QGroupBox* appearance = FormGroup(QT_TRANSLATE_NOOP("GlobalTabsPage", "Appearance"), "pgrpAppearance", this);
    auto* grid = FormGroupLayout<QGridLayout>(appearance);
    clickText_ = Label("Click on each tab below to set its status indicator color.", "plabelClickText", appearance);
    sample_ = new SampleTabBar(appearance);
    sample_->setObjectName("ptabIndicator");
    sample_->setFocusPolicy(Qt::ClickFocus);
    sample_->setExpanding(false);
    // Every state tab in view: the page grows rather than scroll the bar.
    sample_->setUsesScrollButtons(false);
    showIndicators_ = Box("&Show status indicators as:", "pchkShowStatusIndicator", appearance);
    style_ = Named<QComboBox>("pcomboStatusIndicatorType", appearance);
    showInactivity_ = Box("Show i&nactivity status after:", "pchkShowInactivityStatus", appearance);
    inactivity_ = Named<QSpinBox>("pspinInactivityTimeout", appearance);
    inactivity_->setRange(1, 99999);
    seconds_ = Label("seconds", "plabelInactivityTimeout", appearance);
    minWidth_ = Named<QSpinBox>("pspinMinimumTabWidth", appearance);
    minWidth_->setRange(20, 300);
    auto* widthLabel = Label("Minimum &tab width:", "plabelMinimumTabWidth", appearance, minWidth_);
    auto* pixels = Label("pixels", "plabelMinimumTabWidthPixels", appearance);
    grid->addWidget(clickText_, 0, 0, 1, 4);
    grid->addWidget(sample_, 1, 0, 1, 4);
    grid->addWidget(showIndicators_, 2, 0);
    grid->addWidget(style_, 2, 1, 1, 2);
    grid->addWidget(showInactivity_, 3, 0);
    grid->addWidget(inactivity_, 3, 1);
    grid->addWidget(seconds_, 3, 2);
    grid->addWidget(widthLabel, 4, 0);
    grid->addWidget(minWidth_, 4, 1);
    grid->addWidget(pixels, 4, 2);
    grid->setColumnStretch(3, 1);
    page->addWidget(appearance);

    QGroupBox* options = FormGroup(QT_TRANSLATE_NOOP("GlobalTabsPage", "Options"), "pgrpOptions", this);
    auto* optionGrid = FormGroupLayout<QGridLayout>(options);
    doubleClick_ = Named<QComboBox>("pcomboDoubleClickAction", options);
    auto* actionLabel = Label("&Double-click action:", "plabelDoubleClickAction", options, doubleClick_);
    location_ = Named<QComboBox>("pcomboTabLocation", options);
    location_->addItem(tr("Top"));
    location_->addItem(tr("Bottom"));
    auto* locationLabel = Label("Tab &location:", "label_2", options, location_);
    confirmClose_ = Box("Confirm &when closing multiple tabbed or tiled sessions", "pchkConfirmMultipleTabs", options);
    switchingHistory_ =
        Box("CTRL+TAB switches to &most recently used tabbed or tiled session", "pchkTabSwitchingHistory", options);
    reuseTabs_ = Box("&Reuse disconnected tabs", "pchkReuseDisconnectedTabs", options);
    optionGrid->addWidget(actionLabel, 0, 0);
    optionGrid->addWidget(doubleClick_, 0, 1);
    optionGrid->addWidget(locationLabel, 1, 0);
    optionGrid->addWidget(location_, 1, 1);
    optionGrid->addWidget(confirmClose_, 2, 0, 1, 3);
    optionGrid->addWidget(switchingHistory_, 3, 0, 1, 3);
    optionGrid->addWidget(reuseTabs_, 4, 0, 1, 3);
    optionGrid->setColumnStretch(2, 1);
    page->addWidget(options);
    page->addStretch();

    QWidget* order[] = {showIndicators_, style_, showInactivity_, inactivity_, minWidth_, doubleClick_,
                        location_, confirmClose_, switchingHistory_, reuseTabs_, sample_};
    ChainTabOrder(order, sizeof order / sizeof order[0]);
}

bool GlobalTabsPage::ColorRectangles() const
{
    return style_->currentIndex() >= 0 && style_->currentData().toInt() == kStyleRectangles;
}

void GlobalTabsPage::EnableIndicatorControls()
{
    bool shown = showIndicators_->isChecked();
    style_->setEnabled(shown);
    showInactivity_->setEnabled(shown);
    bool inactivity = shown && showInactivity_->isChecked();
    inactivity_->setEnabled(inactivity);
    seconds_->setEnabled(inactivity);
}

void GlobalTabsPage::UpdateSample()
{
    if (!showIndicators_->isChecked()) {
        sample_->setIconSize(QSize(0, 0));
        for (int i = 0; i < kTabStateCount; ++i)
            sample_->setTabIcon(i, QIcon());
        return;
    }
    if (ColorRectangles()) {
        QSize size(config_.GetNumber("Status Indicator Width"), kRectangleHeight);
        sample_->setIconSize(size);
        for (int i = 0; i < kTabStateCount; ++i) {
            QPixmap rectangle(size);
            rectangle.fill(colors_[i]);
            sample_->setTabIcon(i, QIcon(rectangle));
        }
        return;
    }
    sample_->setIconSize(QSize(kIconSize, kIconSize));
    for (int i = 0; i < kTabStateCount; ++i)
        sample_->setTabIcon(i, icons_[i]);
}

void GlobalTabsPage::OnShowStatusIndicator(bool)
{
    EnableIndicatorControls();
    UpdateSample();
}

void GlobalTabsPage::OnShowInactivityStatus(bool checked)
{
    inactivity_->setEnabled(checked);
    seconds_->setEnabled(checked);
}

void GlobalTabsPage::OnSelChangeStatusIndicatorType()
{
    // A blank keeps the label's height.
    clickText_->setText(ColorRectangles() ? instruction_ : QString(" "));
    UpdateSample();
}

void GlobalTabsPage::OnClickedSampleTabBar(int tab)
{
    if (!showIndicators_->isChecked() || !ColorRectangles() || busy_ || tab < 0 || tab >= kTabStateCount)
        return;
    busy_ = true;
    CustomColors custom = config_.GetColors("Custom Colors");
    uint32_t start = ToColorRef(colors_[tab]);
    uint32_t chosen = start;
    if (ChooseColor(start, chosen, custom.colors, this))
        config_.SetColors("Custom Colors", custom);
    if (chosen != start) {
        colors_[tab] = FromColorRef(chosen);
        UpdateSample();
    }
    busy_ = false;
}

bool GlobalTabsPage::UpdateData()
{
    config_.SetFlag("Confirm Close Multiple Tabs", confirmClose_->isChecked());
    config_.SetFlag("Enable Tab Switching History", switchingHistory_->isChecked());
    config_.SetFlag("Reuse Disconnected Tabs", reuseTabs_->isChecked());
    config_.SetNumber("Min Tab Width", minWidth_->value());
    config_.SetFlag("Show Status Indicators", showIndicators_->isChecked());
    config_.SetFlag("Show Inactivity Status", showInactivity_->isChecked());
    config_.SetNumber("Inactivity Timeout Value", inactivity_->value() * 1000);
    for (int i = 0; i < kTabStateCount; ++i)
        config_.SetNumber(kStates[i].key, int32_t(ToColorRef(colors_[i])));
    config_.SetNumber("Double Click Action", doubleClick_->currentData().toInt());
    config_.SetNumber("Tab Location", location_->currentIndex());
    config_.SetNumber("Status Indicator Style", style_->currentIndex() < 0 ? 0 : style_->currentData().toInt());
    return true;
}
