/*
 * Edits a copy of one colour scheme in a dialog and gives it back only on OK. The base class keeps
 * the record and the blink phase; the window turns clicks into changes of that record and
 * repaints. The sample delegate holds pointers to the same record and phase, so a repaint is
 * enough to show a change. Row numbers are shared by the combo box, the sample list and the colour
 * arrays, and the bits of a row number tell which effects it combines.
 */
#include "options/session_options/color_scheme_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "config/model/config_library_setup.h"
#include "config/model/global_config.h"
#include "widgets/environment/ui_texts.h"
#include "options/dialogs/choosers.h"
#include "options/session_options/color_swatch.h"

namespace {

// Bits of a row number: row 5 is 1 + 4, bold and blinking.
const unsigned kBoldBit = 1;
const unsigned kUnderlineBit = 2;
const unsigned kBlinkBit = 4;
// Style bits handed to the painter; they differ from the row bits, so bold is 1 in a row number
// and 8 in a style.
const unsigned kStyleUnderline = 1;
const unsigned kStyleBold = 8;
const int kSwatchSize = 16;

// The order is fixed by the row bits: entry 6 is underline 2 plus blink 4. The entries are only
// marked for translation here and looked up in SchemeAttributeName.
const char* const kAttributeNames[kSchemeAttributeCount] = {
    QT_TRANSLATE_NOOP("ColorSchemesDialog", "Normal"),
    QT_TRANSLATE_NOOP("ColorSchemesDialog", "Bold"),
    QT_TRANSLATE_NOOP("ColorSchemesDialog", "Underline"),
    QT_TRANSLATE_NOOP("ColorSchemesDialog", "Bold Underline"),
    QT_TRANSLATE_NOOP("ColorSchemesDialog", "Blink"),
    QT_TRANSLATE_NOOP("ColorSchemesDialog", "Blink Bold"),
    QT_TRANSLATE_NOOP("ColorSchemesDialog", "Blink Underline"),
    QT_TRANSLATE_NOOP("ColorSchemesDialog", "Blink Bold Underline"),
};

QColor ToColor(uint32_t colorRef) { return QColor::fromRgb(ColorRefToQRgb(colorRef)); }

// Without a registered painter: the run in its colours (0xRRGGBB, as the
// painters take them), bold drawn again a pixel to the right, underline as
// a line at the offset.
int DrawPlainRun(const QFontMetrics& metrics, QPainter* painter, uint32_t foreground, uint32_t background,
                 unsigned style, int x, int y, int underlineOffset, const QString& text)
{
    int width = metrics.horizontalAdvance(text);
    painter->fillRect(QRect(x, y, width, metrics.height()), QColor::fromRgb(background));
    painter->setPen(QColor::fromRgb(foreground));
    painter->drawText(x, y + metrics.ascent(), text);
    if (style & kStyleBold)
        painter->drawText(x + 1, y + metrics.ascent(), text);
    if (style & kStyleUnderline)
        painter->drawLine(x, y + underlineOffset, x + width - 1, y + underlineOffset);
    return width;
}

}  // namespace

QString SchemeAttributeName(int attribute)
{
    if (attribute < 0 || attribute >= kSchemeAttributeCount)
        return QString();
    return QCoreApplication::translate("ColorSchemesDialog", kAttributeNames[attribute]);
}

// The row must be 0 to 7, as it indexes the colour arrays unchecked. Row 5 with overstrike bold
// and blink on gets style 8, and in the blink phase its text takes the fill colour and disappears.
SampleRowLook LookOfSampleRow(const ColorScheme& scheme, int row, bool blinkPhase)
{
    SampleRowLook look{scheme.foreground[row], scheme.background[row], 0};
    if (scheme.overstrikeBold && (unsigned(row) & kBoldBit))
        look.style |= kStyleBold;
    if (scheme.showUnderline && (unsigned(row) & kUnderlineBit))
        look.style |= kStyleUnderline;
    if (blinkPhase && scheme.blink && (unsigned(row) & kBlinkBit))
        look.text = look.fill;
    return look;
}

int RunColorSchemeEditor(ProfileColorScheme& scheme, int32_t blinkInterval, QWidget* parent)
{
    ColorSchemesDialog dialog(scheme, blinkInterval, parent);
    int result = dialog.DoModal();
    if (result == kResultOk)
        scheme = dialog.Scheme();
    return result == kResultOk ? kResultOk : kResultCancel;
}

// ---- the logic ----

ColorSchemesDialogBase::ColorSchemesDialogBase(const ProfileColorScheme& scheme, int32_t blinkInterval,
                                               QWidget* parent)
    : VDialog(parent), scheme_(scheme), blinkInterval_(blinkInterval)
{
}

// Gives the colour the chooser opens with. Rows 0 and 1 both at 0x000000FF give 0x000000FF; if row
// 1 holds 0x0000FF00 instead, or no row is given, the result is kMixedColor.
uint32_t ColorSchemesDialogBase::StartingColor(const std::vector<int>& rows, bool foreground) const
{
    const uint32_t* colors = foreground ? scheme_.foreground : scheme_.background;
    if (rows.empty())
        return kMixedColor;
    for (int row : rows)
        if (colors[row] != colors[rows.front()])
            return kMixedColor;
    return colors[rows.front()];
}

void ColorSchemesDialogBase::StoreColor(const std::vector<int>& rows, bool foreground, uint32_t color)
{
    uint32_t* colors = foreground ? Record().foreground : Record().background;
    for (int row : rows)
        colors[row] = color;
}

// ---- the window ----

ColorSchemesDialog::ColorSchemesDialog(const ProfileColorScheme& scheme, int32_t blinkInterval, QWidget* parent)
    : ColorSchemesDialogBase(scheme, blinkInterval, parent)
{
    setObjectName("ColorSchemesDialog");
    BuildForm();
    timer_ = new QTimer(this);
    samples_->setSelectionModel(new SampleItemSelectionModel(samples_->model(), samples_));
    setWindowTitle(tr("Color Scheme: %1").arg(QString::fromUtf8(Scheme().GetName().GetString())));
    // The boxes and lists are filled before the signals are connected; otherwise setting them
    // would run the slots during construction.
    bold_->setChecked(Scheme().overstrikeBold != 0);
    underline_->setChecked(Scheme().showUnderline != 0);
    blink_->setChecked(Scheme().blink != 0);
    advanced_->setChecked(Scheme().advanced != 0);

    QFont font(tr("Courier New"));
    font.setPointSize(this->font().pointSize());
    samples_->setFont(font);
    // The delegate keeps these addresses, which point into the dialog's own copy, so later edits
    // need no new delegate.
    delegate_ = new SampleItemDelegate(samples_, &Scheme().GetValue(), &BlinkPhaseRef());
    samples_->setItemDelegate(delegate_);
    RebuildAttributeLists();
    ApplyListPalette();
    // Needs a filled row 0 to measure. The height is for eight rows even when two are shown, so
    // switching Advanced does not resize the list: a row of 24 without spacing gives 8 * 24 + 4 =
    // 196.
    int row = samples_->sizeHintForRow(0);
    samples_->setFixedHeight(8 * (row + 2 * samples_->spacing()) + 4);

    UpdateSwatches();
    connect(buttons_, &QDialogButtonBox::accepted, this, &ColorSchemesDialog::OnOK);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(samples_, &QListWidget::clicked, this, &ColorSchemesDialog::OnClickedSampleItem);
    connect(attribute_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ColorSchemesDialog::OnSelchangeAttribute);
    connect(timer_, &QTimer::timeout, this, &ColorSchemesDialog::OnBlinkTimer);
    connect(bold_, &QCheckBox::stateChanged, this, &ColorSchemesDialog::OnBold);
    connect(underline_, &QCheckBox::stateChanged, this, &ColorSchemesDialog::OnUnderline);
    connect(blink_, &QCheckBox::stateChanged, this, &ColorSchemesDialog::OnBlink);
    connect(advanced_, &QCheckBox::stateChanged, this, &ColorSchemesDialog::OnAdvanced);
    connect(foreground_, &QPushButton::clicked, this, &ColorSchemesDialog::OnForeground);
    connect(background_, &QPushButton::clicked, this, &ColorSchemesDialog::OnBackground);
    // A timer of 0 would fire on every pass of the event loop and a negative interval is invalid,
    // so 1 ms is the least.
    timer_->start(std::max<int32_t>(blinkInterval, 1));
}

// The delegate points into members of the base class, which are gone by the time QWidget deletes
// the child list. It is therefore detached and deleted here, while those members still exist.
ColorSchemesDialog::~ColorSchemesDialog()
{
    timer_->stop();
    samples_->setItemDelegate(nullptr);
    delete delegate_;
}

void ColorSchemesDialog::BuildForm()
{
    auto* column = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Attributes"), this);
    group->setObjectName("pgroupAttributes");
    auto* grid = new QGridLayout(group);
    instruction_ = new QLabel(tr("Select items in the list below to change the Foreground and Background colors."),
                              group);
    instruction_->setObjectName("plabelInstruction");
    instruction_->setWordWrap(true);
    grid->addWidget(instruction_, 0, 0, 1, 2);
    attribute_ = new QComboBox(group);
    attribute_->setObjectName("pcomboAttribute");
    grid->addWidget(attribute_, 1, 0);
    samples_ = new QListWidget(group);
    samples_->setObjectName("plistSamples");
    samples_->setFocusPolicy(Qt::NoFocus);
    samples_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    samples_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->addWidget(samples_, 2, 0, 6, 1);

    foreground_ = new QPushButton(tr("&Foreground..."), group);
    foreground_->setObjectName("pbtnForeground");
    background_ = new QPushButton(tr("&Background..."), group);
    background_->setObjectName("pbtnBackground");
    for (QPushButton* button : {foreground_, background_}) {
        button->setIconSize(QSize(kSwatchSize, kSwatchSize));
        button->setAutoDefault(false);
    }
    advanced_ = new QCheckBox(tr("&Advanced"), group);
    advanced_->setObjectName("pchkAdvanced");
    grid->addWidget(foreground_, 2, 1);
    grid->addWidget(background_, 3, 1);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 1);
    grid->addWidget(advanced_, 5, 1);

    auto* effects = new QHBoxLayout();
    bold_ = new QCheckBox(tr("&Overstrike bold"), group);
    bold_->setObjectName("pchkBold");
    underline_ = new QCheckBox(tr("&Show underline"), group);
    underline_->setObjectName("pchkUnderline");
    blink_ = new QCheckBox(tr("&Enable blink"), group);
    blink_->setObjectName("pchkBlink");
    for (QCheckBox* box : {bold_, underline_, blink_})
        effects->addWidget(box);
    effects->addStretch();
    grid->addLayout(effects, 8, 0, 1, 2);
    column->addWidget(group);
    column->addStretch();

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->setObjectName("pbtnOkCancel");
    column->addWidget(buttons_);

    setTabOrder(attribute_, foreground_);
    setTabOrder(foreground_, background_);
    setTabOrder(background_, advanced_);
    setTabOrder(advanced_, bold_);
    setTabOrder(bold_, underline_);
    setTabOrder(underline_, blink_);
    setTabOrder(blink_, buttons_);
}

// Refills both lists to RowCount rows and keeps the combo's row if it still exists. Row 5 falls
// back to 0 when Advanced goes off and two rows remain, and so does -1, the state with several
// rows selected.
void ColorSchemesDialog::RebuildAttributeLists()
{
    int remembered = attribute_->currentIndex();
    // Clearing and filling the combo changes its index; unblocked, OnSelchangeAttribute would run
    // against half-filled lists.
    QSignalBlocker blockCombo(attribute_);
    attribute_->clear();
    samples_->clear();
    for (int i = 0; i < RowCount(); ++i) {
        attribute_->addItem(SchemeAttributeName(i));
        samples_->addItem(SchemeAttributeName(i));
    }
    if (remembered >= 0 && remembered < RowCount()) {
        attribute_->setCurrentIndex(remembered);
        samples_->setCurrentRow(remembered, QItemSelectionModel::ClearAndSelect);
    } else {
        attribute_->setCurrentIndex(0);
        samples_->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    }
    UpdateSwatches();
}

// Sorted because the selection model promises no order; callers rely on front() being the lowest
// row, and on 0 there meaning Normal is selected.
std::vector<int> ColorSchemesDialog::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : samples_->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ColorSchemesDialog::UpdateSwatches()
{
    std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    foreground_->setIcon(ColorSwatchIcon(Scheme().foreground[rows.front()], kSwatchSize, true));
    background_->setIcon(ColorSwatchIcon(Scheme().background[rows.front()], kSwatchSize, true));
}

// The list's background follows row 0. Highlight is set equal to the base, so the selection shows
// only as the frame that the delegate draws.
void ColorSchemesDialog::ApplyListPalette()
{
    QPalette palette = samples_->palette();
    QColor text = ToColor(Scheme().foreground[0]);
    QColor base = ToColor(Scheme().background[0]);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::HighlightedText, text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::Highlight, base);
    }
    samples_->setPalette(palette);
}

void ColorSchemesDialog::Redraw() { samples_->viewport()->update(); }

void ColorSchemesDialog::OnSelchangeAttribute(int index)
{
    if (index < 0 || index >= samples_->count())
        return;
    // A row that is already selected is left alone, so a selection of several rows is not reduced
    // to one.
    if (samples_->item(index)->isSelected())
        return;
    samples_->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    UpdateSwatches();
}

// Carries a click in the list over to the combo. Its signals are blocked so that
// OnSelchangeAttribute does not answer and change the selection. Several rows have no single name,
// so the combo goes blank with -1.
void ColorSchemesDialog::OnClickedSampleItem(const QModelIndex&)
{
    std::vector<int> rows = SelectedRows();
    QSignalBlocker block(attribute_);
    if (rows.size() == 1) {
        attribute_->setCurrentIndex(rows.front());
        UpdateSwatches();
    } else if (rows.size() > 1) {
        attribute_->setCurrentIndex(-1);
    }
}

void ColorSchemesDialog::ChooseFor(bool foreground)
{
    std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    uint32_t start = StartingColor(rows, foreground);
    GlobalConfig* global = GetGlobalConfig();
    CustomColors custom = global ? global->GetColors("Custom Colors") : CustomColors{};
    uint32_t chosen = start;
    bool picked = ChooseColor(start, chosen, custom.colors, nullptr);
    // The custom colours are saved on any confirmed choice, before the test below, since they may
    // have changed even when the chosen colour did not.
    if (picked && global)
        global->SetColors("Custom Colors", custom);
    if (!picked || chosen == start)
        return;
    StoreColor(rows, foreground, chosen);
    // Sorted rows make this the test for row 0, whose colours the list palette is built from.
    bool normal = rows.front() == 0;
    if (normal || (!foreground && attribute_->currentIndex() == 0))
        ApplyListPalette();
    (foreground ? foreground_ : background_)->setIcon(ColorSwatchIcon(chosen, kSwatchSize, true));
    Redraw();
}

void ColorSchemesDialog::OnForeground() { ChooseFor(true); }
void ColorSchemesDialog::OnBackground() { ChooseFor(false); }

void ColorSchemesDialog::OnBold(int state)
{
    SetFlag(Record().overstrikeBold, state == Qt::Checked);
    Redraw();
}

void ColorSchemesDialog::OnUnderline(int state)
{
    SetFlag(Record().showUnderline, state == Qt::Checked);
    Redraw();
}

void ColorSchemesDialog::OnBlink(int state)
{
    SetFlag(Record().blink, state == Qt::Checked);
    Redraw();
}

void ColorSchemesDialog::OnAdvanced(int state)
{
    // The flag has to be stored first, as RowCount reads it during the rebuild. Colours of the
    // rows that go away stay in the record.
    SetFlag(Record().advanced, state == Qt::Checked);
    RebuildAttributeLists();
    Redraw();
}

// The phase keeps turning while blink is off; LookOfSampleRow ignores it then, so only the repaint
// is skipped.
void ColorSchemesDialog::OnBlinkTimer()
{
    ToggleBlinkPhase();
    if (Scheme().blink)
        Redraw();
}

// ---- the sample rows ----

SampleItemDelegate::SampleItemDelegate(QListWidget* list, const ColorScheme* scheme, const bool* blinkPhase)
    : QStyledItemDelegate(list), list_(list), scheme_(scheme), blinkPhase_(blinkPhase)
{
}

// Draws one row: the fill, the text, then a frame if selected. The painter is shared with the
// other rows, so its state is saved and restored.
void SampleItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    int row = index.row();
    if (row < 0 || row >= kSchemeAttributeCount)
        return;
    SampleRowLook look = LookOfSampleRow(*scheme_, row, *blinkPhase_);
    QString text = index.data(Qt::DisplayRole).toString();
    const QRect& r = option.rect;
    painter->save();
    painter->setFont(option.font);
    painter->setBackgroundMode(Qt::OpaqueMode);
    QFontMetrics metrics = painter->fontMetrics();
    QRect bounds = metrics.boundingRect(text);
    painter->fillRect(QRect(r.left() + 3, r.top() + 1, bounds.width() + 17, r.height() - 4), ToColor(look.fill));
    SamplePainter draw = GetSamplePainter();
    if (!draw)
        draw = DrawPlainRun;
    // The masks drop the alpha byte of a QRgb, so 0xFFFF0000 goes in as 0x00FF0000, the 0xRRGGBB
    // form.
    draw(metrics, painter, ColorRefToQRgb(look.text) & 0xFFFFFFu, ColorRefToQRgb(look.fill) & 0xFFFFFFu,
         look.style, r.left() + 10, r.top() + 4, metrics.height() - 2, text);
    if (list_->selectionModel()->isSelected(index)) {
        // The frame uses the look's text colour, so on a blinking row it changes to the fill
        // colour together with the text.
        QColor frame = ToColor(look.text);
        QRect inner(QPoint(r.left() + 2, r.top() + 2), QPoint(r.right() - 2, r.bottom() - 2));
        painter->fillRect(QRect(inner.left(), inner.top(), inner.width(), 2), frame);
        painter->fillRect(QRect(inner.left(), inner.bottom() - 1, inner.width(), 2), frame);
        painter->fillRect(QRect(inner.left(), inner.top(), 2, inner.height()), frame);
        painter->fillRect(QRect(inner.right() - 1, inner.top(), 2, inner.height()), frame);
    }
    painter->restore();
}

QSize SampleItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.decorationSize.width(), option.decorationSize.height() + 8);
}

void SampleItemSelectionModel::select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command)
{
    // The command can carry a Clear even without a valid index, and passing it on would empty the
    // selection.
    if (!index.isValid())
        return;
    QItemSelectionModel::select(index, command);
}

void SampleItemSelectionModel::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command)
{
    // An empty range with ClearAndSelect would deselect everything, and the colour buttons would
    // then have no row to work on.
    if (selection.isEmpty())
        return;
    QItemSelectionModel::select(selection, command);
}
