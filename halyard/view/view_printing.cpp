// The view's Print commands: each runs the session's printing operation.
#include "halyard/printing/session_printing.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"

namespace Halyard {

namespace {

SessionPrinting* PrintingOf(TermView* view)
{
    TermSessionQt* session = view->GetSession();
    return session ? &session->Printing() : nullptr;
}

}  // namespace

void TermView::OnPrintScreen()
{
    if (SessionPrinting* printing = PrintingOf(this))
        printing->PrintScreen(false);
}

void TermView::OnPrintScreenWithDialog()
{
    if (SessionPrinting* printing = PrintingOf(this))
        printing->PrintScreen(true);
}

void TermView::OnPrintAuto()
{
    if (SessionPrinting* printing = PrintingOf(this))
        printing->ToggleAutoPrint(false);
}

void TermView::OnPrintAutoWithDialog()
{
    if (SessionPrinting* printing = PrintingOf(this))
        printing->ToggleAutoPrint(true);
}

void TermView::OnPrintSelection()
{
    if (SessionPrinting* printing = PrintingOf(this))
        printing->PrintSelection(false);
}

void TermView::OnPrintSelectionWithDialog()
{
    if (SessionPrinting* printing = PrintingOf(this))
        printing->PrintSelection(true);
}

void TermView::OnPrintEjectPage()
{
    if (SessionPrinting* printing = PrintingOf(this))
        printing->EjectPage();
}

void TermView::OnPrintCancel()
{
    if (SessionPrinting* printing = PrintingOf(this))
        printing->CancelPrint();
}

}  // namespace Halyard
