// The session's side of printing: the emulator's and the keys' requests
// reach the session's printing, made when first asked for.
#include "halyard/emulation/terminal_emulator.h"
#include "halyard/printing/session_printing.h"
#include "halyard/session/term_session.h"

namespace Halyard {

SessionPrinting& TermSession::Printing()
{
    if (!m_printing)
        m_printing.reset(new SessionPrinting(this));
    return *m_printing;
}

bool TermSession::IsAutoPrinting() const { return m_printing && m_printing->IsAutoPrinting(); }

bool TermSession::IsPrinterBusy() { return m_emulator && m_emulator->IsPrinting(); }

void TermSession::PrintScreen() { Printing().PrintScreen(false); }

void TermSession::StartAutoPrint() { Printing().AutoPrintOn(); }

void TermSession::StopAutoPrint() { Printing().AutoPrintOff(); }

void TermSession::AutoPrintByte(uint8_t final)
{
    if (m_printing && m_printing->IsAutoPrinting())
        m_printing->PrintCurrentLine(final);
}

IPrinterStream* TermSession::CreatePrinterStream() { return Printing().CreateHostPrintStream(); }

}  // namespace Halyard
