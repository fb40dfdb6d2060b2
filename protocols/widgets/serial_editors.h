// The serial editors: the session options page ("Serial:Serial Options"),
// the new-session wizard page and the quick-connect panel, sharing one set
// of operations on their lists. A value the lists do not offer (a baud rate,
// parity, stop bits or data bits given on the command line, a device not
// found) is shown as an extra item and kept as it is.
#pragma once

#include "foundation/base/unknown.h"

#include "protocols/modules/protocol_pages.h"
#include "protocols/widgets/new_session_wizard_page.h"
#include "protocols/widgets/single_page_set.h"
#include "widgets/property_tree/property_tree_page.h"

class QCheckBox;
class QComboBox;
class QSpinBox;
class SerialConfig;

struct SerialControls {
    QComboBox* port = nullptr;
    QComboBox* baudRate = nullptr;
    QComboBox* dataBits = nullptr;
    QComboBox* parity = nullptr;
    QComboBox* stopBits = nullptr;
    QCheckBox* rtsCts = nullptr;
    QCheckBox* xonXoff = nullptr;
    QSpinBox* breakLength = nullptr;   // the options page only
};

namespace SerialPageMixin {
// Fills the lists once, then ShowConfig.
void InitControls(SerialConfig* config, const SerialControls& controls);
void ShowConfig(SerialConfig* config, const SerialControls& controls);
// DTR, RTS and DSR flow, the pipe name and the work-around mask are not
// touched: no editor offers them.
void SaveControls(SerialConfig* config, const SerialControls& controls);
}  // namespace SerialPageMixin

class SessionSerialConnectPage : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit SessionSerialConnectPage(SessionConfig* session);
    ~SessionSerialConnectPage() override;
    bool UpdateData() override;
    const SerialControls& Controls() const { return m_controls; }

private:
    VUnknownPointer<SerialConfig> m_config;   // null for another protocol
    SerialControls m_controls;
};

class NewSessionWizardSerialPage : public NewSessionWizardPage {
    Q_OBJECT
public:
    explicit NewSessionWizardSerialPage(SessionConfig* session);
    void initializePage() override;
    void OnPageChanged() override;
    // Also going Back: keeps what the page shows.
    bool UpdateData(bool save) override;
    const SerialControls& Controls() const { return m_controls; }

private:
    SerialConfig* m_config = nullptr;   // bound on the first show; no reference
    SerialControls m_controls;
};

class SerialConfigPlugin : public VPluginDialog {
    Q_OBJECT
public:
    SerialConfigPlugin(QWidget* parent, SessionConfig* session);
    void SetTabOrder(QWidget* before, QWidget* after) override;
    void SetInitialFocus() override;
    bool UpdateData() override;
    const SerialControls& Controls() const { return m_controls; }

private slots:
    // The port is stored at once, so the dialog can tell whether it may connect.
    void OnPortChanged(const QString& text);
    void OnPortChanged();

private:
    SerialConfig* m_config;   // no reference
    SerialControls m_controls;
};

using SerialProtocolPages = SinglePageProtocolPages<SessionSerialConnectPage>;

VPluginDialog* CreateSerialConfigPlugin(QWidget* parent, SessionConfig* session);
IProtocolPages* CreateSerialProtocolPages(IPropertyTreeDialog* dialog, int mode, SessionConfig* session,
                                          VPropertyTreePage* parentPage);
NewSessionWizardPage* CreateSerialWizardPage(SessionConfig* session);
void DestroySerialWizardPage(NewSessionWizardPage* page);
