// How the SSH2 and SFTP page sets, the login panels and the quick-connect
// dialog make the SSH2 connection page, its advanced page and the two
// connection panels: these live in the configuration dialogs above this
// library, whose set-up installs them. Without them the stand-ins of
// ssh2_option_pages.h are shown.
#pragma once

#include "widgets/property_tree/hostname_changed.h"

class IConnectConfig;
class ISSH2ConnectConfig;
class IUpdateData;
class QWidget;
class SessionConfig;
class VPluginDialog;
class VPropertyTreePage;
class VString;
class VStringArray;

namespace SSH2 {
class IUploadPublicKey;
}

// `firewalls`: "None" and the stored firewall entries.
using SSH2ConnectPageCreator = VPropertyTreePage* (*)(QWidget* parent, int mode, IConnectConfig* config,
                                                      const VStringArray& firewalls);
using SSH2AdvancedPageCreator = VPropertyTreePage* (*)(QWidget* parent, bool connectionLocked,
                                                       ISSH2ConnectConfig* config, bool hideCloseOnDisconnect);
// The ordered authentication-method list; `owner` commits the embedding
// page's fields before a method's properties open.
using AuthenticationPanelCreator = VPluginDialog* (*)(IUpdateData* owner, int mode, ISSH2ConnectConfig* config,
                                                      SSH2::IUploadPublicKey* uploader);
// The quick-connect dialog's SSH2 panel.
using SSH2ConfigPanelCreator = VPluginDialog* (*)(QWidget* parent, int mode, IConnectConfig* config);

// Runs the public-key upload (null path: the password change) for the
// session; true with the host name the session ended with, which the
// upload asks for when the session has none.
using SSH2UploadRunner = bool (*)(IConnectConfig* config, const char* keyFilePath, bool flag, QWidget* parent,
                                  VString& host);

struct SSH2PageCreators {
    SSH2ConnectPageCreator connectPage = nullptr;
    SSH2AdvancedPageCreator advancedPage = nullptr;
    AuthenticationPanelCreator authenticationPanel = nullptr;
    SSH2ConfigPanelCreator configPanel = nullptr;
    SSH2UploadRunner uploadRunner = nullptr;
};

void SetSSH2PageCreators(const SSH2PageCreators& creators);
const SSH2PageCreators& GetSSH2PageCreators();

// The installed page, or the stand-in.
VPropertyTreePage* MakeSSH2ConnectPage(int mode, IConnectConfig* config);
VPropertyTreePage* MakeSSH2AdvancedPage(bool connectionLocked, ISSH2ConnectConfig* config, bool hideCloseOnDisconnect);
// The SSH2 module's quick-connect panel of a terminal session; null
// without an installed creator.
VPluginDialog* CreateSsh2QuickConnectPanel(QWidget* parent, SessionConfig* session);
VPluginDialog* MakeAuthenticationPanel(IUpdateData* owner, int mode, ISSH2ConnectConfig* config,
                                       SSH2::IUploadPublicKey* uploader);
// The installed upload; false without one.
bool RunSSH2Upload(IConnectConfig* config, const char* keyFilePath, bool flag, QWidget* parent, VString& host);
