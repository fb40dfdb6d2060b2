// The host, port, firewall and user-name fields the SSH2 connection page
// and the quick-connect SSH2 panel share, and the upload both start.
#pragma once

#include <cstdint>

#include <QString>

#include "foundation/text/vstring.h"

class IConnectConfig;
class ISSH2ConnectConfig;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace SSH2 {

class SSH2PluginBase;

struct ConnectFields {
    QLabel* plabelHostname = nullptr;
    QLineEdit* peditHostname = nullptr;
    QLabel* plabelPort = nullptr;
    QLineEdit* peditPort = nullptr;
    QLabel* plabelFirewall = nullptr;
    QComboBox* pcomboFirewall = nullptr;
    QLabel* plabelUsername = nullptr;
    QLineEdit* peditUsername = nullptr;
    QVBoxLayout* playoutPlugins = nullptr;

    // Builds the eight widgets and the panel layout into `form`.
    void Build(QWidget* form);
    void Show(const VString& host, uint16_t port, const VString& user);
    // The port, then each panel's own check; nothing is written. True
    // with the port when all pass.
    bool Check(uint16_t& port, SSH2PluginBase* auth, SSH2PluginBase* kex) const;
    // Host and user name trimmed, the port and the firewall.
    void Write(ISSH2ConnectConfig* config, uint16_t port, const VString& firewall) const;
};

// Uploads a key (null: the password change) for the session; true with
// the host name the session ended with.
bool UploadForSession(IConnectConfig* config, const char* keyFilePath, bool flag, QWidget* parent,
                      VString& host);

}  // namespace SSH2
