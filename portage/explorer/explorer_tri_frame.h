// The session window: the local window's toolbar, tree and list with the
// log pane under them in a second splitter. The pane can be switched off
// and on; its height is kept in "Remote ExplorerFrame State" with the rest
// of the layout.
#pragma once

#include "portage/explorer/explorer_frame.h"

class DebugView;
class RemoteDocument;
class SessionConfig;

class ExplorerTriFrame : public ExplorerFrame {
    Q_OBJECT
public:
    ExplorerTriFrame(RemoteDocument* document, ChildFrameHost* host);
    ~ExplorerTriFrame() override;

    EditState GetEditState() const override;
    void ApplyLayout() override;

    DebugView* GetLogView() const { return m_log; }
    QSplitter* GetLogSplitter() const { return m_logSplitter; }
    bool IsLogShown() const { return m_logShown; }
    // The height of the middle part the splitter shares out.
    int GetLogAreaHeight();
    int GetLogSplitterHandleWidth() const;
    int GetStatusBarHeight() const;
    void ShowLogPane();
    void HideLogPane();
    void SetLogSizes(int upper, int lower);
    // The stored upper height, or three quarters without a usable one.
    void SizeLogPane(int upper);
    int GetLogPosition() const { return m_logSplitter ? m_logPosition : -1; }
    // Options > Use PGP For All Transfers: offered when the session names a
    // PGP command, checked by the session's flag.
    bool CanUsePgpForAllTransfers() const;
    bool IsUsingPgpForAllTransfers() const;

public slots:
    void OnViewLog();
    void OnHorizontalSplitterMoved(int position, int index);
    void OnOptionsUsePgpForAllTransfers();
    // File > Manual Download and Manual Upload on the selection (or the
    // shown folder), through their dialogs.
    void OnFileDownloadSpecial();
    void OnFileUploadSpecial();

protected:
    void PlaceContent(QWidget* content) override;
    void FillLayout(ExplorerFrameLayout& layout) const override;

private:
    void MakeLogView();
    SessionConfig* GetSessionConfig() const;

    bool m_logShown = true;
    QSplitter* m_logSplitter = nullptr;
    DebugView* m_log = nullptr;
    int m_logPosition = -1;
    RemoteDocument* m_remote;
};

// The remote template's frame factory: the window for the document, shown
// at its default place, titled after the session. Opening the session is
// the caller's next step, so that the log pane hears its first lines.
ExplorerTriFrame* NewExplorerTriFrame(RemoteDocument* document, ChildFrameHost* host);
