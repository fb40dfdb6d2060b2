// Quick connect: a session made from the "Default" session and the chosen
// protocol's connection panel, optionally saved under a name made from
// the host.
#pragma once

#include <QString>

#include <cstdint>

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"
#include "widgets/property_tree/hostname_changed.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QVBoxLayout;
class SessionConfig;
class VPluginDialog;

class QuickConnectDialog : public VDialog, public IHostnameChanged {
    Q_OBJECT
public:
    // `folder` is where a saved session goes ("" the top level).
    QuickConnectDialog(const char* folder, int productId, QWidget* parent, bool supportsTabs);
    ~QuickConnectDialog() override;

    // Runs it, then applies the choice on OK.
    int DoModal() override;
    // No reference added.
    SessionConfig* GetSession() const { return m_session.Get(); }
    // Where the last save went ("" when nothing was saved).
    const VString& GetSavedPath() const { return m_savedPath; }
    // The panel wrote a new host name into the session.
    void HostnameChanged() override;

public slots:
    void UpdateConnectButton();

private slots:
    void OnConnect();
    void OnSelchangeProtocol(int index);

private:
    void PrepareSession();
    void CreatePanel();
    bool ValidateAndStore();
    void ApplyQuickConnect();
    int CurrentModule() const;

    VString m_folder;
    int m_productId;
    bool m_supportsTabs;
    VUnknownPointer<SessionConfig> m_session;
    VPluginDialog* m_panel = nullptr;
    bool m_saveSession = true;
    bool m_openInTab = false;
    bool m_showOnStartup = false;
    int m_moduleIndex = -1;
    uint16_t m_initialPort = 0;
    bool m_portUntouched = true;
    VString m_savedPath;

    QComboBox* m_protocols;
    QVBoxLayout* m_placeholder;
    QCheckBox* m_showOnStartupBox;
    QCheckBox* m_saveSessionBox;
    QCheckBox* m_openInTabBox;
    QDialogButtonBox* m_buttons;
};

// The name a host is saved under: each character a session name may not
// hold, ':', '\' and '/' among them, becomes '_', and "." or ".." becomes
// "_" or "__".
VString QuickConnectNameForHost(const char* host);
// The process's quick-connect template is dropped (at exit).
void ReleaseQuickConnectTemplate();
