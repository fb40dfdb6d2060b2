// A terminal session's printing: automatic printing of received data with
// idle page ejection, printing the screen and the selection, and the
// streams that take the host's printer-controller output (to the printer,
// to a printer port, or nowhere when pass-through printing is disabled).
//
//   session->Printing().PrintScreen(false);
//   session->Printing().ToggleAutoPrint(true);   // asks for the printer
#pragma once

#include <QFont>
#include <QTimer>

#include <memory>
#include <string>

#include "foundation/reports/report_message.h"
#include "foundation/text/font_records.h"
#include "halyard/printing/printer_stream_base.h"

namespace Halyard {

class IPrinterStream;
class ITerminalRow;
class TermSession;

// The print settings in force for a session: the global ones when its
// "Use Global Print Settings" is on, else its own.
struct PrintSettings {
    VMarginData margins;
    VString fontFace;
    QFont font;
    VString printerName;
    bool disablePassThrough = false;
    bool bufferPassThrough = false;
    bool usePrinterPort = false;
    VString portName;
    bool forceBlackOnWhite = false;
    int ejectSeconds = 0;
};
PrintSettings GetPrintSettings(TermSession* session);
// The printer the session prints on: the one its print settings name, else
// the application's printer, else the system's default.
VString ActivePrinterName(TermSession* session);
// Makes the named printer the application's and stores it in the session's
// print settings in force; false, changing nothing, when there is none.
bool SelectActivePrinter(TermSession* session, const VString& name);

// The main window's printer choice: prepares the shared printer for the
// settings, with the printer dialog when asked; false when cancelled.
using PrinterChoice = bool (*)(TermSession* session, const PrintSettings& settings, bool dialog);
void SetPrinterChoice(PrinterChoice choice);
bool ChoosePrinter(TermSession* session, const PrintSettings& settings, bool dialog);

class SessionPrinting {
public:
    explicit SessionPrinting(TermSession* session);
    ~SessionPrinting();
    SessionPrinting(const SessionPrinting&) = delete;
    SessionPrinting& operator=(const SessionPrinting&) = delete;

    bool IsAutoPrinting() const { return m_autoPrint != nullptr; }
    void ToggleAutoPrint(bool dialog);
    void AutoPrintOn();
    void AutoPrintOff();
    void StopAutoPrint();
    // A script's "Session.Print": false with the error when already on.
    bool SetAutoPrint(bool on, VReportMessageParams& error);
    void PrintScreen(bool dialog);
    // The view's selection in cells (0-based rows, negative for the
    // scrollback); a block selection takes the same columns of every row.
    struct Selection {
        int startRow = 0, startColumn = 0, endRow = 0, endColumn = 0;
        bool block = false;
    };
    void PrintSelection(bool dialog, const Selection& selection);
    // The view's selection; nothing without one.
    void PrintSelection(bool dialog);
    void CancelPrint();
    void EjectPage();

    // Automatic printing of the cursor's row, which the host just ended
    // with `final` (a line feed or a form feed).
    void PrintCurrentLine(uint8_t final);
    // The stream of automatic printing.
    std::unique_ptr<PrinterStreamBase> CreatePrinterStream(const PrintSettings& settings, int ejectSeconds);
    // The job the emulator feeds with printer-controller output; owned by
    // the emulator, which releases it.
    IPrinterStream* CreateHostPrintStream();

private:
    class HostPrintJob;

    // Writes rows of the screen (0-based, screen or scrollback) between two
    // columns (-1: the row's end), each ended by CR LF.
    struct RowSpan {
        int row, first, last;
    };
    void PrintRows(const PrintSettings& settings, const std::vector<RowSpan>& rows);
    static void WriteRow(PrinterStreamBase& stream, const ITerminalRow* row, const RowSpan& span);
    void CheckIdle();
    void UpdateCommands();

    TermSession* m_session;
    std::unique_ptr<PrinterStreamBase> m_autoPrint;
    HostPrintJob* m_hostJob = nullptr;
    QTimer m_idleTimer;
};

}  // namespace Halyard
