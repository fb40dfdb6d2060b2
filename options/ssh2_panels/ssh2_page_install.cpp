#include "options/ssh2_panels/ssh2_page_install.h"

#include "protocols/widgets/ssh2_page_creators.h"
#include "options/ssh2_panels/advanced_options_page.h"
#include "options/ssh2_panels/authentication_plugin.h"
#include "options/ssh2_panels/connect_fields.h"
#include "options/ssh2_panels/ssh2_config_plugin.h"
#include "options/ssh2_panels/ssh2_connect_page.h"

void InstallSSH2OptionPages()
{
    SSH2PageCreators creators;
    creators.connectPage = CreateSessionSSH2ConnectPage;
    creators.advancedPage = CreateSSH2AdvancedOptionsPage;
    creators.authenticationPanel = SSH2::CreateAuthenticationPlugin;
    creators.configPanel = CreateSSH2ConfigPlugin;
    creators.uploadRunner = SSH2::UploadForSession;
    SetSSH2PageCreators(creators);
}
