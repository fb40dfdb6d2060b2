/*
 * Carries stored printer settings into the shared printer and back. SelectPrinter does the main
 * work: it keeps or replaces the shared printer and sets its page, and each of its failures leaves
 * a default printer in place. ApplyPrinterConfig adds the margins, ReadPrinterConfig copies the
 * printer's state into a configuration, and the dialogs run between the two. Paper and bin codes
 * are translated by tables on the way.
 */
#include "options/helpers/printer_selection.h"

#include <QApplication>
#include <QPageSetupDialog>
#include <QPalette>
#include <QPrintDialog>
#include <QPrinterInfo>

#include <memory>

#include "config/model/printer_config.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/helpers/shared_printer.h"
#include "widgets/helpers/string_bridges.h"

namespace {

// Several codes may share one size, so a code can change on its way through the printer: 10
// selects A4, and A4 is read back as 9.
struct PaperCode {
    int code;
    QPageSize::PageSizeId size;
};

// In stored-code order: reading back takes the first code of a size.
const PaperCode kPaperCodes[] = {
    {1, QPageSize::Letter},     {2, QPageSize::Letter},  {3, QPageSize::Tabloid}, {4, QPageSize::Ledger},
    {5, QPageSize::Legal},      {7, QPageSize::Executive}, {8, QPageSize::A3},    {9, QPageSize::A4},
    {10, QPageSize::A4},        {11, QPageSize::A5},     {12, QPageSize::B4},     {13, QPageSize::B5},
    {14, QPageSize::Folio},     {20, QPageSize::Comm10E}, {27, QPageSize::DLE},   {29, QPageSize::C5E},
    {50, QPageSize::Letter},    {51, QPageSize::Legal},  {52, QPageSize::Tabloid}, {53, QPageSize::A4},
    {54, QPageSize::Letter},    {55, QPageSize::A4},     {56, QPageSize::Letter}, {57, QPageSize::A4},
    {58, QPageSize::A3},        {59, QPageSize::Letter}, {60, QPageSize::A4},     {61, QPageSize::A5},
    {62, QPageSize::B5},        {63, QPageSize::A3},     {64, QPageSize::A5},     {65, QPageSize::B5},
    {66, QPageSize::A2},        {67, QPageSize::A3},     {68, QPageSize::A3},
};

struct BinCode {
    int code;
    QPrinter::PaperSource source;
};

// Each source appears once, so a listed code comes back unchanged.
const BinCode kBinCodes[] = {
    {1, QPrinter::OnlyOne},        {2, QPrinter::Lower},        {3, QPrinter::Middle},
    {4, QPrinter::Manual},         {5, QPrinter::Envelope},     {6, QPrinter::EnvelopeManual},
    {7, QPrinter::Auto},           {8, QPrinter::Tractor},      {9, QPrinter::SmallFormat},
    {10, QPrinter::LargeFormat},   {11, QPrinter::LargeCapacity}, {14, QPrinter::Cassette},
    {15, QPrinter::FormSource},
};

QString Text(const char* text)
{
    return text ? ToQString(VString(text)) : QString();
}

// Red goes into the lowest byte: red 0x11, green 0x22 and blue 0x33 give 0x332211.
uint32_t ColorRef(const QColor& color)
{
    return uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16;
}

// A name the system does not list is refused: the toolkit would make it a
// file printer without a file, and printing would produce nothing.
bool IsKnownPrinter(const QString& name)
{
    return !QPrinterInfo::printerInfo(name).isNull();
}

template <class Dialog>
bool RunOnSharedPrinter(QWidget* parent, PrinterConfig& config)
{
    // The dialog must start from the stored settings, so they are applied first. After a cancel
    // the configuration is untouched, but the shared printer keeps what was applied.
    ApplyPrinterConfig(config);
    // Held for the dialog's run: a selection made meanwhile cannot delete it.
    std::shared_ptr<QPrinter> printer = SharedPrinter();
    Dialog dialog(printer.get(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    ReadPrinterConfig(config);
    return true;
}

}  // namespace

QPageSize::PageSizeId PageSizeOfPaperCode(int code)
{
    for (const PaperCode& entry : kPaperCodes)
        if (entry.code == code)
            return entry.size;
    // Code 0 and codes outside the table end here, which leaves the printer's page size as it is.
    return QPageSize::Custom;
}

int PaperCodeOfPageSize(QPageSize::PageSizeId size)
{
    if (size == QPageSize::Letter)
        return 1;
    if (size == QPageSize::Custom)
        return 0;
    // The first match wins, so Tabloid gives 3 and not 52. A size without an entry gives 0, the
    // same as Custom.
    for (const PaperCode& entry : kPaperCodes)
        if (entry.code >= 2 && entry.size == size)
            return entry.code;
    return 0;
}

QPrinter::PaperSource PaperSourceOfBinCode(int code)
{
    for (const BinCode& entry : kBinCodes)
        if (entry.code == code)
            return entry.source;
    // A code outside the table is passed on as the toolkit's own number, and BinCodeOfPaperSource
    // does the same in reverse.
    return QPrinter::PaperSource(code);
}

int BinCodeOfPaperSource(QPrinter::PaperSource source)
{
    for (const BinCode& entry : kBinCodes)
        if (entry.source == source)
            return entry.code;
    return int(source);
}

bool SelectPrinter(const char* printerName, const char* outputFile, int orientation, int paperCode, int binCode)
{
    WaitCursor wait;
    QString name = Text(printerName);
    QString file = Text(outputFile);
    // With neither a printer nor a file there is nothing to select.
    if (name.isEmpty() && file.isEmpty()) {
        ReplaceSharedPrinter(MakeDefaultPrinter());
        return false;
    }
    std::shared_ptr<QPrinter> printer;
    // A shared printer of the same name is kept, with any state not set below; only another name
    // creates a new one.
    if (HasSharedPrinter() && SharedPrinter()->printerName() == name) {
        printer = SharedPrinter();
    } else {
        // An empty name skips this check because it stands for printing to a file. When a name is
        // given, the file is ignored.
        if (!name.isEmpty() && !IsKnownPrinter(name)) {
            ReplaceSharedPrinter(MakeDefaultPrinter());
            return false;
        }
        printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setPrinterName(name);
        ReplaceSharedPrinter(printer);
    }
    // Also on a kept printer: a second file must not overwrite the first.
    if (name.isEmpty())
        printer->setOutputFileName(file);
    // The new printer is already shared at this point, so an invalid one has to be replaced before
    // returning.
    if (!printer->isValid()) {
        ReplaceSharedPrinter(MakeDefaultPrinter());
        return false;
    }
    // Any value other than kPortrait selects landscape.
    printer->setPageOrientation(orientation == kPortrait ? QPageLayout::Portrait : QPageLayout::Landscape);
    // The toolkit refuses Custom without dimensions; the size then stays.
    printer->setPageSize(QPageSize(PageSizeOfPaperCode(paperCode)));
    printer->setPaperSource(PaperSourceOfBinCode(binCode));
    return true;
}

bool SelectPrinterByName(const char* printerName)
{
    QString name = Text(printerName);
    // Checked before SelectPrinter is called, which would answer an unknown name by installing the
    // default printer. Here a refusal leaves the current printer in place.
    if (name.isEmpty() || !IsKnownPrinter(name))
        return false;
    std::shared_ptr<QPrinter> current = SharedPrinter();
    // The page settings are taken from the current printer, since selecting another name replaces
    // it. They pass through the stored codes, so a size without a code is not carried over.
    QPageLayout layout = current->pageLayout();
    return SelectPrinter(printerName, "", layout.orientation() == QPageLayout::Landscape ? kLandscape : kPortrait,
                         PaperCodeOfPageSize(layout.pageSize().id()), BinCodeOfPaperSource(current->paperSource()));
}

void ApplyPrinterConfig(const PrinterConfig& config)
{
    SelectPrinter(config.GetPrinterName().GetString(), config.GetOutputFile().GetString(), config.GetOrientation(),
                  config.GetPaperSize(), config.GetPaperSource());
    // Margins come last because the range a printer allows depends on the page size and
    // orientation. If the selection failed, they are set on the default printer.
    VMarginData margins = config.GetMargins();
    SharedPrinter()->setPageMargins(QMarginsF(margins.left, margins.top, margins.right, margins.bottom),
                                    QPageLayout::Inch);
}

void ReadPrinterConfig(PrinterConfig& config)
{
    std::shared_ptr<QPrinter> printer = SharedPrinter();
    QPageLayout layout = printer->pageLayout();
    QMarginsF margins = layout.margins(QPageLayout::Inch);
    // VMarginData takes left, right, top, bottom, whereas QMarginsF takes left, top, right,
    // bottom; swapping the two orders would exchange right and top.
    config.SetMargins(VMarginData(margins.left(), margins.right(), margins.top(), margins.bottom()));
    VString name;
    VStringFromQString(name, printer->printerName());
    config.SetPrinterName(name.GetString());
    config.SetOrientation(layout.orientation() == QPageLayout::Landscape ? kLandscape : kPortrait);
    config.SetPaperSize(PaperCodeOfPageSize(layout.pageSize().id()));
    config.SetPaperSource(BinCodeOfPaperSource(printer->paperSource()));
    VString file;
    VStringFromQString(file, printer->outputFileName());
    config.SetOutputFile(file.GetString());
}

bool RunPageSetupDialog(QWidget* parent, PrinterConfig& config)
{
    return RunOnSharedPrinter<QPageSetupDialog>(parent, config);
}

bool RunPrintDialog(QWidget* parent, PrinterConfig& config)
{
    return RunOnSharedPrinter<QPrintDialog>(parent, config);
}

namespace ConfigLibrary {

bool GetSystemTextColors(uint32_t& foreground, uint32_t& background)
{
    // The Active group gives the colours of a focused window, with Base as the background of text
    // entries. The answer is true in every case.
    QPalette palette = QApplication::palette();
    foreground = ColorRef(palette.color(QPalette::Active, QPalette::Text));
    background = ColorRef(palette.color(QPalette::Active, QPalette::Base));
    return true;
}

}  // namespace ConfigLibrary
