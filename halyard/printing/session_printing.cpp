#include "halyard/printing/session_printing.h"

#include <QGuiApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

#include "config/model/global_config.h"
#include "config/model/printer_config.h"
#include "config/model/terminal_config.h"
#include "halyard/emulation/terminal_emulator.h"
#include "halyard/printing/printer_port_stream.h"
#include "halyard/printing/printer_stream.h"
#include "halyard/session/term_session.h"
#include "widgets/helpers/font_conversion.h"
#include "widgets/helpers/shared_printer.h"
#include "widgets/helpers/string_bridges.h"
#include "options/helpers/print_settings.h"
#include "options/helpers/printer_selection.h"

namespace Halyard {

namespace {

const uint32_t kMsgPrinterPortFailed = 0x610002F0;   // "Unable to open printer port %1:\n%2"
const uint32_t kMsgPrintingEnabled = 0xE11D0005;     // "Printing already enabled."
const uint32_t kMsgNoSuchPrinter = 0xE11D000B;       // "Unable to select printer: %1"

// The session's printer settings carried into the shared printer.
bool ApplySessionPrinter(TermSession* session)
{
    if (GlobalConfig* global = GetGlobalConfig())
        return ApplyPrintSettings(session->Terminal(), *global);
    return ApplyPrintSettings(session->Terminal(), GlobalConfig(nullptr));
}

bool DefaultPrinterChoice(TermSession* session, const PrintSettings& settings, bool dialog)
{
    // Without the dialog a missing printer prints nothing, and the user is
    // told which one; with it the user picks another.
    bool ready = ApplySessionPrinter(session);
    std::shared_ptr<QPrinter> printer = SharedPrinter();
    // No printer named and none in the system: the dialog asks for the PDF file to print to.
    bool nowhere = printer->outputFormat() == QPrinter::PdfFormat && printer->outputFileName().isEmpty();
    if (!dialog && !(nowhere && settings.printerName.IsEmpty())) {
        if (!ready && !settings.printerName.IsEmpty()) {
            VReportMessageParams report(kMsgNoSuchPrinter);
            report.AddArgument(settings.printerName.GetString());
            session->ReportError(report);
        }
        return ready;
    }
    ITermView* view = session->GetView();
    QPrintDialog chooser(printer.get(), view ? view->GetDialogParent() : nullptr);
    chooser.setObjectName("PrintDialog");
    return chooser.exec() == QDialog::Accepted;
}

PrinterChoice g_choice = DefaultPrinterChoice;

bool HaveGui() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

void SetPrinterChoice(PrinterChoice choice)
{
    g_choice = choice ? choice : DefaultPrinterChoice;
}

bool ChoosePrinter(TermSession* session, const PrintSettings& settings, bool dialog)
{
    // Fonts and printers exist only in a graphical application.
    return HaveGui() && g_choice(session, settings, dialog);
}

VString ActivePrinterName(TermSession* session)
{
    VString name = GetPrintSettings(session).printerName;
    if (!name.IsEmpty())
        return name;
    QString chosen;
    if (HaveGui() && SharedPrinter()->isValid())
        chosen = SharedPrinter()->printerName();
    if (chosen.isEmpty())
        chosen = QPrinterInfo::defaultPrinterName();
    VStringFromQString(name, chosen);
    return name;
}

bool SelectActivePrinter(TermSession* session, const VString& name)
{
    if (!HaveGui() || !SelectPrinterByName(name.GetString()))
        return false;
    TerminalConfig& terminal = session->Terminal();
    GlobalConfig* global = GetGlobalConfig();
    if (terminal.m_useGlobalPrint.GetValue() && global)
        global->GetPrinterConfig().SetPrinterName(name.GetString());
    else
        terminal.m_printerName.SetValue(name);
    return true;
}

PrintSettings GetPrintSettings(TermSession* session)
{
    PrintSettings settings;
    TerminalConfig& terminal = session->Terminal();
    GlobalConfig* global = GetGlobalConfig();
    if (terminal.m_useGlobalPrint.GetValue() && global) {
        const PrinterConfig& printer = global->GetPrinterConfig();
        VLogFont font = printer.GetFont();
        settings.margins = printer.GetMargins();
        settings.fontFace = font.lfFaceName;
        if (HaveGui())
            settings.font = LogFontToQFont(font);
        settings.printerName = printer.GetPrinterName();
        settings.disablePassThrough = printer.IsPassThroughDisabled();
        settings.bufferPassThrough = printer.IsPassThroughBuffered();
        settings.usePrinterPort = printer.UsesPrinterPort();
        settings.portName = printer.GetPrinterPort().GetPort();
        settings.forceBlackOnWhite = printer.IsBlackOnWhiteForced();
        settings.ejectSeconds = int(global->GetNumber("Eject Page Interval"));
    } else {
        VLogFont font = terminal.m_printerFont.GetValue();
        settings.margins = terminal.m_pageMargins.GetValue();
        settings.fontFace = font.lfFaceName;
        if (HaveGui())
            settings.font = LogFontToQFont(font);
        settings.printerName = terminal.m_printerName.GetValue();
        settings.disablePassThrough = terminal.m_disablePassThrough.GetValue();
        settings.bufferPassThrough = terminal.m_bufferPassThrough.GetValue();
        settings.usePrinterPort = terminal.m_usePrinterPort.GetValue();
        settings.portName = terminal.m_printerPort.GetPort();
        settings.forceBlackOnWhite = terminal.m_forceBlackOnWhite.GetValue();
        settings.ejectSeconds = terminal.m_ejectPageInterval.GetValue();
    }
    return settings;
}

// The emulator's handle on a job of printer-controller output.
class SessionPrinting::HostPrintJob : public IPrinterStream {
public:
    HostPrintJob(SessionPrinting* owner, std::unique_ptr<PrinterStreamBase> stream)
        : owner_(owner), stream_(std::move(stream))
    {
    }
    bool AcceptData(const uint8_t* data, size_t length, size_t* consumed) override
    {
        return stream_->WriteBuffer(data, length, consumed);
    }
    bool IsDone() override { return false; }
    void Release() override
    {
        if (owner_ && owner_->m_hostJob == this)
            owner_->m_hostJob = nullptr;
        delete this;
    }
    void Detach() { owner_ = nullptr; }
    PrinterStreamBase& Stream() { return *stream_; }

private:
    ~HostPrintJob() override = default;
    SessionPrinting* owner_;
    std::unique_ptr<PrinterStreamBase> stream_;
};

SessionPrinting::SessionPrinting(TermSession* session) : m_session(session)
{
    m_idleTimer.setInterval(1000);
    QObject::connect(&m_idleTimer, &QTimer::timeout, [this] { CheckIdle(); });
}

SessionPrinting::~SessionPrinting()
{
    if (m_hostJob)
        m_hostJob->Detach();
    m_autoPrint.reset();
}

void SessionPrinting::UpdateCommands()
{
    if (ITermDoc* doc = m_session->GetDocument())
        doc->UpdateActions();
}

std::unique_ptr<PrinterStreamBase> SessionPrinting::CreatePrinterStream(const PrintSettings& settings,
                                                                        int ejectSeconds)
{
    PrintLayout layout;
    layout.margins = settings.margins;
    layout.fontFace = settings.fontFace;
    layout.font = settings.font;
    layout.forceBlackOnWhite = settings.forceBlackOnWhite;
    return std::unique_ptr<PrinterStreamBase>(new PrinterStream(SharedPrinter(), layout, m_session->GetTerminalType(),
                                                                ejectSeconds, m_session->GetTransformer()));
}

IPrinterStream* SessionPrinting::CreateHostPrintStream()
{
    PrintSettings settings = GetPrintSettings(m_session);
    VString type = m_session->GetTerminalType();
    std::unique_ptr<PrinterStreamBase> stream;
    if (settings.disablePassThrough) {
        stream.reset(new PrinterPortStream(type, -1));
    } else if (!settings.usePrinterPort) {
        if (!ChoosePrinter(m_session, settings, false))
            stream.reset(new PrinterPortStream(type, -1));
        else
            stream = CreatePrinterStream(settings, settings.ejectSeconds);
    } else {
        std::string path, error;
        int fd = PrinterPortStream::OpenPort(settings.portName, &path, &error);
        if (fd < 0) {
            VReportMessageParams report(kMsgPrinterPortFailed);
            report.AddArgument(path.c_str());
            report.AddArgument(error.c_str());
            m_session->ReportError(report);
        }
        stream.reset(new PrinterPortStream(type, fd));
    }
    auto* job = new HostPrintJob(this, std::move(stream));
    m_hostJob = job;
    m_idleTimer.start();
    return job;
}

void SessionPrinting::ToggleAutoPrint(bool dialog)
{
    PrintSettings settings = GetPrintSettings(m_session);
    if (m_autoPrint) {
        if (!settings.bufferPassThrough)
            StopAutoPrint();
    } else if (ChoosePrinter(m_session, settings, dialog)) {
        m_autoPrint = CreatePrinterStream(settings, settings.ejectSeconds);
        m_idleTimer.start();
    }
    UpdateCommands();
}

void SessionPrinting::AutoPrintOn()
{
    if (!m_autoPrint)
        ToggleAutoPrint(false);
}

void SessionPrinting::AutoPrintOff()
{
    if (m_autoPrint)
        ToggleAutoPrint(false);
}

void SessionPrinting::StopAutoPrint()
{
    m_autoPrint.reset();
    UpdateCommands();
}

bool SessionPrinting::SetAutoPrint(bool on, VReportMessageParams& error)
{
    if (on && m_autoPrint) {
        error.Reset(kMsgPrintingEnabled);
        return false;
    }
    if (on)
        AutoPrintOn();
    else
        AutoPrintOff();
    return true;
}

void SessionPrinting::CancelPrint()
{
    if (!m_autoPrint)
        return;
    m_autoPrint->Abort();
    StopAutoPrint();
}

void SessionPrinting::EjectPage()
{
    if (m_autoPrint) {
        StopAutoPrint();
    } else if (TerminalEmulator* emulator = m_session->GetEmulator()) {
        emulator->StopPrinting();
    }
}

void SessionPrinting::PrintCurrentLine(uint8_t final)
{
    if (!m_autoPrint)
        return;
    TermScreen* screen = m_session->GetScreen();
    int row = screen->GetCursorRow();
    WriteRow(*m_autoPrint, screen->GetRow(row), RowSpan{row, 0, -1});
    m_autoPrint->PutText(U"\r", 0);
    m_autoPrint->PutText(std::u32string(1, char32_t(final)), 0);
}

void SessionPrinting::CheckIdle()
{
    time_t now = time(nullptr);
    if (m_autoPrint)
        m_autoPrint->CheckIdleEject(now);
    if (m_hostJob)
        m_hostJob->Stream().CheckIdleEject(now);
    if (!m_autoPrint && !m_hostJob)
        m_idleTimer.stop();
}

void SessionPrinting::WriteRow(PrinterStreamBase& stream, const ITerminalRow* row, const RowSpan& span)
{
    int end = row ? row->GetUsedLength() : 0;
    if (span.last >= 0)
        end = std::min(end, span.last + 1);
    for (int column = std::max(0, span.first); row && column < end; ++column) {
        if (row->IsContinuation(column))
            continue;
        int width = 1;
        std::u32string text = row->GetCellTextAndWidth(column, &width);
        if (text.empty())
            text = U" ";
        stream.PutText(text, row->GetCellAttributes(column));
    }
}

void SessionPrinting::PrintRows(const PrintSettings& settings, const std::vector<RowSpan>& rows)
{
    std::unique_ptr<PrinterStreamBase> stream = CreatePrinterStream(settings, 0);
    TermScreen* screen = m_session->GetScreen();
    for (const RowSpan& span : rows) {
        WriteRow(*stream, screen->GetRow(span.row), span);
        stream->PutText(U"\r", 0);
        stream->PutText(U"\n", 0);
    }
}

void SessionPrinting::PrintScreen(bool dialog)
{
    PrintSettings settings = GetPrintSettings(m_session);
    if (!ChoosePrinter(m_session, settings, dialog))
        return;
    TermScreen* screen = m_session->GetScreen();
    std::vector<RowSpan> rows;
    for (int row = 0; row < screen->GetRows(); ++row)
        rows.push_back(RowSpan{row, 0, -1});
    PrintRows(settings, rows);
}

void SessionPrinting::PrintSelection(bool dialog)
{
    Selection selection;
    if (m_session->GetScreen()->GetDisplay()->GetSelectionSpan(&selection.startRow, &selection.startColumn,
                                                                &selection.endRow, &selection.endColumn,
                                                                &selection.block))
        PrintSelection(dialog, selection);
}

void SessionPrinting::PrintSelection(bool dialog, const Selection& selection)
{
    PrintSettings settings = GetPrintSettings(m_session);
    if (!ChoosePrinter(m_session, settings, dialog))
        return;
    std::vector<RowSpan> rows;
    for (int row = selection.startRow; row <= selection.endRow; ++row) {
        if (selection.block)
            rows.push_back(RowSpan{row, selection.startColumn, selection.endColumn});
        else if (row == selection.startRow)
            rows.push_back(RowSpan{row, selection.startColumn, row == selection.endRow ? selection.endColumn : -1});
        else if (row == selection.endRow && selection.endColumn >= 0)
            rows.push_back(RowSpan{row, 0, selection.endColumn});
        else if (row == selection.endRow)
            break;
        else
            rows.push_back(RowSpan{row, 0, -1});
    }
    PrintRows(settings, rows);
}

}  // namespace Halyard
