/*
 * Picks the printer name from the session or the global settings and passes it to SelectPrinter
 * with the global page settings.
 */
#include "options/helpers/print_settings.h"

#include "config/model/global_config.h"
#include "config/model/printer_config.h"
#include "config/model/terminal_config.h"
#include "widgets/helpers/shared_printer.h"
#include "options/helpers/printer_selection.h"

bool ApplyPrintSettings(const TerminalConfig& session, const GlobalConfig& global)
{
    const PrinterConfig& printer = global.GetPrinterConfig();
    // An empty session name does not fall back to the global name; with an output file set,
    // printing then goes to that file.
    VString name = session.m_useGlobalPrint.GetValue() ? printer.GetPrinterName() : session.m_printerName.GetValue();
    // Nothing named: the printer chosen earlier (or the system's) stays.
    if (name.IsEmpty() && printer.GetOutputFile().IsEmpty())
        return SharedPrinter()->isValid();
    return SelectPrinter(name.GetString(), printer.GetOutputFile().GetString(), printer.GetOrientation(),
                         printer.GetPaperSize(), printer.GetPaperSource());
}
