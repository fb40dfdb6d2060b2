// The modal connect dialog and what it shares with the session-manager
// pane: the host side of the session tree (ConnectDialogBase) and the
// filter box.
#pragma once

#include "widgets/widgets/line_edit.h"

#include <vector>

#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"
#include "options/session_tree/session_tree_host.h"

class FilterEditBox;
class IConnectDialogSink;
class QCheckBox;
class QDialogButtonBox;
class QGridLayout;
class SessionConfig;
class SessionTreeWidget;

// The host logic of the tree shared by the dialog and the pane.
class ConnectDialogBase : public ISessionTreeHost {
public:
    explicit ConnectDialogBase(IConnectDialogSink* sink) : m_sink(sink) {}

    virtual SessionTreeWidget* GetTree() = 0;
    virtual QWidget* GetWidget() = 0;
    virtual FilterEditBox* GetFilterBox() const = 0;
    // Gives the filter box the focus with all its text selected.
    void FocusFilter();

    // The tree's chosen sessions, each with one reference added.
    void CollectSelectedSessions(std::vector<SessionConfig*>& sessions);
    void CollectSelectedPaths(VStringArray& paths);
    // An override once; else 1 (tabs) or 2 (windows) from the options.
    int TakeConnectMode();
    void SetHostFilter(const char* host, uint16_t port);
    IConnectDialogSink* GetSink() const { return m_sink; }

    // ISessionTreeHost.
    void NotifySessionDatabaseChanged(bool sortChanged, bool otherInstances) override;
    void NotifyRefresh() override;
    bool HostSupportsTabs() override;
    void SetConnectModeOverride(int mode) override { m_modeOverride = mode; }
    bool FilterHasFocus() override;
    VString GetFilterText() override;

private:
    IConnectDialogSink* m_sink;
    int m_modeOverride = 0;
};

// The session filter box: Escape clears it, then gives the tree the focus.
class FilterEditBox : public VLineEdit {
    Q_OBJECT
public:
    FilterEditBox(ConnectDialogBase* host, QWidget* parent, QWidget* tree, const QString& placeholder, bool inPane);
    void KeepOnFocusLoss() { m_keepOnFocusLoss = true; }
    // The width that shows the whole placeholder beside the clear button.
    int PlaceholderWidth() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    ConnectDialogBase* m_host;
    QWidget* m_tree;
    bool m_keepOnFocusLoss = false;
    bool m_inPane;
};

class ConnectDialog : public VDialog, public ConnectDialogBase {
    Q_OBJECT
public:
    // selectMode makes it a picker; singleProduct hides "Open in a tab".
    ConnectDialog(const char* title, bool singleProduct, bool selectMode, const char* initialPath,
                  QWidget* parent);
    // Stores "Connect Dialog Size".
    ~ConnectDialog() override;

    SessionTreeWidget* GetTree() override { return m_tree; }
    QWidget* GetWidget() override { return this; }
    FilterEditBox* GetFilterBox() const override { return m_filter; }

    // ISessionTreeHost.
    void EnableConnectButton(bool enable) override;
    void EndDialog(int how) override { VDialog::EndDialog(how); }

private slots:
    void OnSetSessionFilterFocus();
    void OnShowConnectDialog(bool checked);
    void OnOpenInTab(bool checked);

private:
    void RestoreSize();

    SessionTreeWidget* m_tree;
    FilterEditBox* m_filter;
    QCheckBox* m_showOnStartup;
    QCheckBox* m_openInTab;
    QDialogButtonBox* m_buttons;
};
