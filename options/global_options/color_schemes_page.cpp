#include "options/global_options/color_schemes_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "config/model/global_config.h"

namespace {

const int kTickInterval = 15;

QLabel* Label(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QSlider* Slider(const char* name, int minimum, int value, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(minimum, 255);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(kTickInterval);
    slider->setValue(value);
    return slider;
}

}  // namespace

GlobalColorSchemesPage::GlobalColorSchemesPage(GlobalConfig& config, const char* schemeName, int32_t blinkInterval)
    : GlobalColorSchemesPageBase(config, blinkInterval)
{
    setObjectName("GlobalColorSchemesPage");
    // The third part keeps its tree state apart from the other "Advanced" pages.
    setWindowTitle(tr("Advanced:Advanced:Color Schemes"));
    BuildForm();
    for (int i = 0; i < Schemes().Count(); ++i)
        list_->addItem(QString::fromUtf8(Schemes().At(i).GetName().GetString()));
    QString first = QString::fromUtf8(config.GetColorSchemes().Find(schemeName ? schemeName : "").GetName().GetString());
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->text() == first)
            list_->setCurrentRow(row);
    OnSelchangeSchemesList();

    OnActiveWindowScroll(active_->value());
    OnInactiveWindowScroll(inactive_->value());
    for (QLabel* label : {activeValue_, inactiveValue_}) {
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumSize(label->fontMetrics().size(0, "000"));
    }
    connect(edit_, &QPushButton::clicked, this, &GlobalColorSchemesPage::OnEditScheme);
    connect(delete_, &QPushButton::clicked, this, &GlobalColorSchemesPage::OnDeleteScheme);
    connect(new_, &QPushButton::clicked, this, &GlobalColorSchemesPage::OnNewScheme);
    connect(list_, &QListWidget::itemSelectionChanged, this, &GlobalColorSchemesPage::OnSelchangeSchemesList);
    connect(list_, &QListWidget::itemDoubleClicked, this, &GlobalColorSchemesPage::OnEditScheme);
    connect(active_, &QSlider::valueChanged, this, &GlobalColorSchemesPage::OnActiveWindowScroll);
    connect(inactive_, &QSlider::valueChanged, this, &GlobalColorSchemesPage::OnInactiveWindowScroll);
}

void GlobalColorSchemesPage::BuildForm()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* schemes = new QGroupBox(tr("Color schemes"), this);
    schemes->setObjectName("pgroupColorSchemes");
    auto* grid = new QGridLayout(schemes);
    list_ = new QListWidget(schemes);
    list_->setObjectName("plistSchemesList");
    list_->setSortingEnabled(true);
    grid->addWidget(list_, 0, 0, 4, 1);
    edit_ = new QPushButton(tr("&Edit..."), schemes);
    edit_->setObjectName("pbtnEdit");
    new_ = new QPushButton(tr("&New..."), schemes);
    new_->setObjectName("pbtnNew");
    delete_ = new QPushButton(tr("&Delete"), schemes);
    delete_->setObjectName("pbtnDelete");
    grid->addWidget(edit_, 0, 1);
    grid->addWidget(new_, 1, 1);
    grid->addWidget(delete_, 2, 1);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 1);
    column->addWidget(schemes);

    auto* transparency = new QGroupBox(tr("Window transparency"), this);
    transparency->setObjectName("pgroupWindowTransparency");
    auto* sliders = new QGridLayout(transparency);
    GlobalConfig& config = Config();
    struct Row {
        const char* text;
        const char* labelName;
        const char* opaqueName;
        const char* sliderName;
        const char* valueName;
        int minimum;
        const char* key;
        QSlider** slider;
        QLabel** value;
    };
    const Row rows[] = {
        {QT_TR_NOOP("Active window"), "plabelActiveWindow", "plabelActiveWindowOpaque", "psliderActiveWindow",
         "plabelActiveWindowRange", 15, "Active Window Alpha Transparency", &active_, &activeValue_},
        {QT_TR_NOOP("Inactive window"), "plabelInactiveWindow", "plabelInactiveWindowOpaque", "psliderInactiveWindow",
         "plabelInactiveWindowRange", 0, "Inactive Window Alpha Transparency", &inactive_, &inactiveValue_},
    };
    int line = 0;
    for (const Row& r : rows) {
        auto* heading = new QHBoxLayout;
        heading->addWidget(Label(tr(r.text), r.labelName, transparency));
        heading->addStretch();
        QLabel* opaque = Label(tr("Opaque"), r.opaqueName, transparency);
        opaque->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        heading->addWidget(opaque);
        sliders->addLayout(heading, line, 0);
        *r.slider = Slider(r.sliderName, r.minimum, config.GetNumber(r.key) & 0xFF, transparency);
        sliders->addWidget(*r.slider, line + 1, 0);
        *r.value = Label(QString(), r.valueName, transparency);
        sliders->addWidget(*r.value, line + 1, 1);
        line += 2;
    }
    column->addWidget(transparency);
    column->addStretch();

    setTabOrder(list_, edit_);
    setTabOrder(edit_, new_);
    setTabOrder(new_, delete_);
    setTabOrder(delete_, active_);
    setTabOrder(active_, inactive_);
}

bool GlobalColorSchemesPage::UpdateData()
{
    WriteTransparency(active_->value(), inactive_->value());
    WriteSchemes();
    return true;
}

void GlobalColorSchemesPage::OnActiveWindowScroll(int value) { activeValue_->setText(QString::number(value)); }
void GlobalColorSchemesPage::OnInactiveWindowScroll(int value) { inactiveValue_->setText(QString::number(value)); }

void GlobalColorSchemesPage::AddSchemeItem(const QString& name)
{
    auto* item = new QListWidgetItem(name);
    list_->addItem(item);
    list_->setCurrentItem(item);
}

QString GlobalColorSchemesPage::GetSelectedSchemeName() const
{
    QListWidgetItem* item = list_->currentItem();
    return item ? item->text() : QString();
}

void GlobalColorSchemesPage::RemoveSelectedItem() { delete list_->takeItem(list_->currentRow()); }
void GlobalColorSchemesPage::SetCurrentRow(int row) { list_->setCurrentRow(row); }
void GlobalColorSchemesPage::EnableDeleteButton(bool enable) { delete_->setEnabled(enable); }
void GlobalColorSchemesPage::EnableEditButton(bool enable) { edit_->setEnabled(enable); }
bool GlobalColorSchemesPage::IsEditEnabled() const { return edit_->isEnabled(); }
