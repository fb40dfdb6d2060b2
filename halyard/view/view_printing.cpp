// The view's Print commands: each runs the session's printing operation.
#include "halyard/printing/session_printing.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"

namespace Halyard {

namespace {

// Lends the session's printing object to the operation for the length of the call. A view without
// a session ignores the command, so the handlers below need no check of their own.
template <class Operation>
void WithPrinting(TermView* view, Operation operation)
{
    if (TermSessionQt* session = view->GetSession())
        operation(session->Printing());
}

}  // namespace

// The argument tells whether the dialog is shown; the handlers come in pairs that differ only in
// it.
void TermView::OnPrintScreen() { WithPrinting(this, [](SessionPrinting& p) { p.PrintScreen(false); }); }

void TermView::OnPrintScreenWithDialog() { WithPrinting(this, [](SessionPrinting& p) { p.PrintScreen(true); }); }

// A toggle: the same command turns automatic printing on and off.
void TermView::OnPrintAuto() { WithPrinting(this, [](SessionPrinting& p) { p.ToggleAutoPrint(false); }); }

void TermView::OnPrintAutoWithDialog() { WithPrinting(this, [](SessionPrinting& p) { p.ToggleAutoPrint(true); }); }

void TermView::OnPrintSelection() { WithPrinting(this, [](SessionPrinting& p) { p.PrintSelection(false); }); }

void TermView::OnPrintSelectionWithDialog()
{
    WithPrinting(this, [](SessionPrinting& p) { p.PrintSelection(true); });
}

// Ejecting and cancelling take no dialog argument.
void TermView::OnPrintEjectPage() { WithPrinting(this, [](SessionPrinting& p) { p.EjectPage(); }); }

void TermView::OnPrintCancel() { WithPrinting(this, [](SessionPrinting& p) { p.CancelPrint(); }); }

}  // namespace Halyard
