// The printer choice of the printing options, kept in the stored codes
// (orientation 1 or 2, numeric paper and bin codes, margins in inches), and
// carried into the shared printer and back.
#pragma once

#include <cstdint>

#include <QPageSize>
#include <QPrinter>

class PrinterConfig;
class QWidget;

// Makes the shared printer the named one with these settings. An empty
// name prints to `outputFile`. False, leaving a fresh default printer, when
// both are empty or the printer is not usable.
bool SelectPrinter(const char* printerName, const char* outputFile, int orientation, int paperCode, int binCode);
// The named printer with the shared printer's page settings; false, leaving
// the choice as it was, when the system has no printer of that name.
bool SelectPrinterByName(const char* printerName);
// SelectPrinter with the configuration's choice, then its margins.
void ApplyPrinterConfig(const PrinterConfig& config);
// The shared printer's state back into the configuration.
void ReadPrinterConfig(PrinterConfig& config);
// The toolkit's dialogs on the shared printer. Rejected: false and the
// configuration unchanged.
bool RunPageSetupDialog(QWidget* parent, PrinterConfig& config);
bool RunPrintDialog(QWidget* parent, PrinterConfig& config);

// Custom for a code without a size.
QPageSize::PageSizeId PageSizeOfPaperCode(int code);
// 0 for a size without a code.
int PaperCodeOfPageSize(QPageSize::PageSizeId size);
// Codes without a source of their own pass through as the toolkit value.
QPrinter::PaperSource PaperSourceOfBinCode(int code);
int BinCodeOfPaperSource(QPrinter::PaperSource source);

namespace ConfigLibrary {
// The application palette's text and base colours (active group) as
// 0x00BBGGRR; the configuration library's default-colours callback.
bool GetSystemTextColors(uint32_t& foreground, uint32_t& background);
}  // namespace ConfigLibrary
