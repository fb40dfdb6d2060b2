// The class of every terminal session object: a TermSession that fills in
// what needs the toolkit, the tab's view or the main window. Without its
// document (gone first, or never set) those operations do nothing.
#pragma once

#include "halyard/session/term_session.h"

namespace Halyard {

class ITermMainFrame;
class TermDoc;

class TermSessionQt : public TermSession {
public:
    // One reference for the caller; the document is not referenced.
    TermSessionQt(TermDoc* doc, SessionConfig* config, int rows, int columns);
    ~TermSessionQt() override;

    void DetachDocument() { doc_ = nullptr; }
    // The screen marks the keywords of the session's "Keyword Set" (none for
    // "<None>" or a list that is missing or empty) and rescans its rows.
    void ApplyKeywordSet();

    ITermDoc* GetDocument() override;
    void OnDataReady() override;
    bool OnDataAvailable() override;
    void RefreshView() override;
    void RefreshMenus() override;
    void Beep() override;
    void ReportError(VReportMessageParams& report) override;
    bool CanUseClipboard() override { return true; }
    // The host asks for 80 or 132 columns.
    void SetColumns(int columns) override;
    // A running paste of any kind: the streams send its text as it is, past
    // their local line editing.
    bool IsBusyPasting() override { return TermSession::IsBusyPasting() || IsPasting(); }

    // Gives the configuration the main window as the parent of its prompts.
    void AttachParentWindow();
    // The session's print settings' printer, else the application's.
    VString GetActivePrinterName();
    void SetCommandWindowVisible(bool visible);
    bool IsCommandWindowVisible();
    // A script's input prompt: false when cancelled.
    bool Prompt(const VString& message, const VString& title, const VString& defaultText, bool password,
                VString* result);

protected:
    // A running paste's prompt wait sees the pass's bytes first.
    void BeforeReceivePass(TermDataBuffer& buffer) override;

private:
    ITermMainFrame* MainFrame();

    TermDoc* doc_;
};

}  // namespace Halyard
