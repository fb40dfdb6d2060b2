// The graphical program's start-up steps for its personal-data folder: the
// question for the folder, and the move of the personal values out of the
// configuration folder or back.
#include <QApplication>

#include "portage/app/gui_app.h"
#include "widgets/dialogs/application_name.h"
#include "options/setup/config_folders.h"
#include "options/setup/personal_data_folders.h"

VString GuiApp::ResolvePersonalDataFolder()
{
    return SettlePersonalDataFolder(m_configFolder, QApplication::windowIcon());
}

void GuiApp::ApplyPersonalDataSettings()
{
    ApplyPersonalDataRequests(m_configFolder);
}
