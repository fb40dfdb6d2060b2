/*
 * Shows one printer configuration as a panel of controls and writes it back. The constructor fills
 * the controls from the configuration and connects the signals last. Choosing a printer changes
 * the shared printer at once, and the font and page set-up dialogs change the configuration at
 * once; margins, printer name and check boxes wait for UpdateData. That call checks the margins
 * before it stores anything.
 */
#include "options/helpers/print_plugin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "config/model/printer_config.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/environment/number_texts.h"
#include "widgets/helpers/font_conversion.h"
#include "widgets/helpers/margin_validator.h"
#include "options/dialogs/choosers.h"
#include "options/helpers/printer_selection.h"
#include "widgets/helpers/string_bridges.h"

namespace {

QStringList SystemPrinterNames()
{
    return QPrinterInfo::availablePrinterNames();
}

// Both hooks are shared by all panels. The printer names are read once, when a panel is built, so
// a new source does not reach panels that exist already; the page set-up runner is looked up at
// each click.
PrinterNamesSource g_printerNames = SystemPrinterNames;
PageSetupRunner g_pageSetup = RunPageSetupDialog;


QString MarginText(double value)
{
    return Utf8ToQString(FormatDecimalText(value));
}

}  // namespace

PrinterNamesSource SetPrinterNamesSource(PrinterNamesSource source)
{
    PrinterNamesSource old = g_printerNames;
    g_printerNames = source ? source : SystemPrinterNames;
    return old;
}

PageSetupRunner SetPageSetupRunner(PageSetupRunner runner)
{
    PageSetupRunner old = g_pageSetup;
    g_pageSetup = runner ? runner : RunPageSetupDialog;
    return old;
}

// The configuration is read here and kept by pointer, so it must not be null. The controls have
// the panel or one of its groups as parent, and Qt deletes them with it.
PrintPlugin::PrintPlugin(PrinterConfig* config, bool enabled) : QWidget(nullptr), config_(config), enabled_(enabled)
{
    setObjectName("PrintPluginClass");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* margins = new QGroupBox(tr("&Margins"), this);
    margins->setObjectName("pgroupMargins");
    auto* marginGrid = new QGridLayout(margins);
    // This limits typing to 0 to 100 with three decimals, and standard notation keeps out
    // exponents such as "1e1". Whether the margins suit the printer is decided in UpdateData.
    m_validator = new QDoubleValidator(0, 100, 3, this);
    m_validator->setNotation(QDoubleValidator::StandardNotation);
    // Each call fills two neighbouring cells, label and edit. The buddy lets the label's shortcut
    // key focus the edit, and the order of the calls gives the default tab order: left, top,
    // right, bottom.
    auto field = [&](const char* labelName, const QString& text, const char* editName, int row, int column) {
        auto* label = new QLabel(text, margins);
        label->setObjectName(labelName);
        auto* edit = new QLineEdit(margins);
        edit->setObjectName(editName);
        edit->setValidator(m_validator);
        label->setBuddy(edit);
        marginGrid->addWidget(label, row, column);
        marginGrid->addWidget(edit, row, column + 1);
        return edit;
    };
    m_left = field("plblLeft", tr("&Left:"), "peditLeft", 0, 0);
    m_top = field("plblTop", tr("&Top:"), "peditTop", 0, 2);
    m_right = field("plblRight", tr("&Right:"), "peditRight", 1, 0);
    m_bottom = field("plblBottom", tr("&Bottom:"), "peditBottom", 1, 2);
    auto* units = new QLabel(tr("Margins units are in inches"), margins);
    units->setObjectName("plblUnits");
    marginGrid->addWidget(units, 2, 0, 1, 4);
    outer->addWidget(margins);

    auto* fonts = new QGroupBox(tr("Pri&nter fonts"), this);
    fonts->setObjectName("pgroupPrinterFonts");
    auto* fontRow = new QHBoxLayout(fonts);
    m_font = new QLabel(tr("Font name and size:"), fonts);
    m_font->setObjectName("plblFont");
    m_choose = new QPushButton(tr("C&hoose..."), fonts);
    m_choose->setObjectName("pbtnChoose");
    // Keeps Enter in a dialog from pressing this button while the user is in another control.
    m_choose->setAutoDefault(false);
    fontRow->addWidget(m_font, 1);
    fontRow->addWidget(m_choose);
    outer->addWidget(fonts);

    auto* setup = new QGroupBox(tr("S&etup"), this);
    setup->setObjectName("pgroupPrint");
    auto* setupRow = new QHBoxLayout(setup);
    auto* printerLabel = new QLabel(tr("&Printer"), setup);
    printerLabel->setObjectName("plblPrinter");
    m_printers = new QComboBox(setup);
    m_printers->setObjectName("pcomboPrinters");
    printerLabel->setBuddy(m_printers);
    m_pageSetup = new QPushButton(tr("Page &Setup..."), setup);
    m_pageSetup->setObjectName("pbtnPageSetup");
    m_pageSetup->setAutoDefault(false);
    setupRow->addWidget(printerLabel);
    setupRow->addWidget(m_printers, 1);
    setupRow->addWidget(m_pageSetup);
    outer->addWidget(setup);

    auto* passThrough = new QGroupBox(tr("Pass-through printing"), this);
    passThrough->setObjectName("pgroupPassThroughPrinting");
    auto* passColumn = new QVBoxLayout(passThrough);
    m_disablePassThrough = new QCheckBox(tr("&Disable pass-through printing"), passThrough);
    m_disablePassThrough->setObjectName("pchkDisablePassThrough");
    m_bufferPassThrough = new QCheckBox(tr("B&uffer pass-through printing"), passThrough);
    m_bufferPassThrough->setObjectName("pchkBufferPassThrough");
    passColumn->addWidget(m_disablePassThrough);
    passColumn->addWidget(m_bufferPassThrough);
    outer->addWidget(passThrough);

    auto* other = new QGroupBox(tr("&Other"), this);
    other->setObjectName("pgroupOther");
    auto* otherColumn = new QVBoxLayout(other);
    m_forceBlackOnWhite = new QCheckBox(tr("&Force black on white"), other);
    m_forceBlackOnWhite->setObjectName("pchkForceBlackOnWhite");
    otherColumn->addWidget(m_forceBlackOnWhite);
    outer->addWidget(other);
    outer->addStretch();

    // The controls are filled before the signals are connected. Otherwise adding the printers
    // would already call OnCurrentIndexChangedPrinter and switch the shared printer just by
    // opening the page.
    ShowMargins();
    m_disablePassThrough->setChecked(config_->IsPassThroughDisabled());
    m_bufferPassThrough->setChecked(config_->IsPassThroughBuffered());
    m_forceBlackOnWhite->setChecked(config_->IsBlackOnWhiteForced());
    m_printers->addItems(g_printerNames());
    // The name must match in letter case too. Without a match the first printer is shown; with an
    // empty list the combo box keeps no selection.
    int configured = m_printers->findText(Utf8ToQString(config_->GetPrinterName()), Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_printers->setCurrentIndex(configured >= 0 ? configured : 0);
    ShowFont();
    SetControlsEnabled(enabled_);
    connect(m_choose, &QPushButton::clicked, this, &PrintPlugin::OnChoose);
    connect(m_printers, &QComboBox::currentTextChanged, this, &PrintPlugin::OnCurrentIndexChangedPrinter);
    connect(m_pageSetup, &QPushButton::clicked, this, &PrintPlugin::OnPageSetup);
}

void PrintPlugin::ShowMargins()
{
    VMarginData margins = config_->GetMargins();
    m_left->setText(MarginText(margins.left));
    m_right->setText(MarginText(margins.right));
    m_top->setText(MarginText(margins.top));
    m_bottom->setText(MarginText(margins.bottom));
}

void PrintPlugin::ShowFont()
{
    // The size is in tenths of a point and is shown in whole points, rounded up: 95 gives (95 + 9)
    // / 10 = 10, and 100 also gives 10.
    VLogFont font = config_->GetFont();
    m_font->setText(QString("%1 %2pt").arg(QString::fromUtf8(font.lfFaceName)).arg((font.size + 9) / 10));
}

void PrintPlugin::SetControlsEnabled(bool enabled)
{
    // findChildren descends through the groups, so the nested controls are switched as well as the
    // group boxes.
    for (QWidget* child : findChildren<QWidget*>())
        child->setEnabled(enabled);
}

void PrintPlugin::OnCurrentIndexChangedPrinter(const QString& text)
{
    // Orientation, paper and source come from the configuration, so they carry over to the newly
    // chosen printer. The empty file name means that no output file is asked for.
    SelectPrinter(text.toUtf8().constData(), "", config_->GetOrientation(), config_->GetPaperSize(),
                  config_->GetPaperSource());
}

void PrintPlugin::OnPageSetup()
{
    // An accepted page whose paper has no stored code comes back as size 0. The user is told and
    // the dialog opens again, until a size with a code is accepted or the dialog is cancelled. The
    // margins are shown anew because the dialog may have changed them.
    while (g_pageSetup(this, *config_)) {
        if (config_->GetPaperSize() != 0) {
            ShowMargins();
            return;
        }
        VReportMessageParams message(kMessageCustomPaperUnsupported);
        VReportMessageBox(this, message, 0, nullptr);
    }
}

void PrintPlugin::OnChoose()
{
    QFont font = LogFontToQFont(config_->GetFont());
    if (!ChooseFont(font, this))
        return;
    VLogFont chosen("");
    // Size and height are set after this conversion and replace what it stored. The small amount
    // subtracted below keeps floating-point noise, such as 100.0000001, from being rounded up to
    // 101.
    QFontToLogFont(chosen, font);
    // Whole tenths of a point, rounded up: 9.95 points is kept as 10.
    chosen.size = int32_t(std::ceil(font.pointSizeF() * 10 - 1e-6));
    // Converts tenths of a point to pixels at 96 per inch, with 720 tenths to the inch: size 100
    // gives 9600 / 720, cut to 13 and stored as -13. A negative value means character height in
    // this font structure.
    chosen.lfHeight = -(chosen.size * 96) / 720;
    config_->SetFont(chosen);
    ShowFont();
}

bool PrintPlugin::UpdateData()
{
    // A disabled panel counts as valid, so the page can be saved without its margins being
    // checked.
    if (!enabled_)
        return true;
    VMarginData margins;
    ParseMarginTexts(margins, m_left->text(), m_right->text(), m_top->text(), m_bottom->text());
    VValidateMargins check;
    check.SetMargins(margins, 0);
    // The margins are first checked as a whole; the single checks below run only if that passes.
    if (!check.ValidateAll()) {
        VMessageBoxQt(nullptr, Utf8ToQString(check.GetErrorText()), 0, QString(), 0x61330014u);
        return false;
    }
    // Follows the tab order, so the focus lands on the first failing edit the user would reach. If
    // left and right both fail, one message lists both and left gets the focus.
    struct {
        unsigned which;
        QLineEdit* edit;
    } const order[] = {{kMarginLeft, m_left}, {kMarginTop, m_top}, {kMarginRight, m_right}, {kMarginBottom, m_bottom}};
    VString failures;
    QLineEdit* firstFailing = nullptr;
    for (const auto& margin : order) {
        double minimum = 0;
        if (check.ValidateMargin(margin.which, minimum))
            continue;
        failures += check.GetErrorText() + "\n";
        if (!firstFailing)
            firstFailing = margin.edit;
    }
    if (firstFailing) {
        VReportMessageParams message(kMessageModifyMargins);
        message.AddTextArgument(failures.GetString());
        VReportMessageBoxNoParent(message, 0, nullptr);
        firstFailing->setFocus();
        return false;
    }
    // Reached only when every check has passed, so a refusal leaves the configuration as it was.
    config_->SetMargins(margins);
    config_->SetPrinterName(m_printers->currentText().toUtf8().constData());
    config_->SetPassThroughDisabled(m_disablePassThrough->isChecked());
    config_->SetPassThroughBuffered(m_bufferPassThrough->isChecked());
    config_->SetBlackOnWhiteForced(m_forceBlackOnWhite->isChecked());
    return true;
}
