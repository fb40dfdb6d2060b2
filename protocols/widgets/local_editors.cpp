#include "protocols/widgets/local_editors.h"

LocalConfigPlugin::LocalConfigPlugin(QWidget* parent) : VPluginDialog(parent)
{
    setObjectName("LocalConfigPlugin");
    setWindowTitle(tr("Local:Local Options"));
}

VPluginDialog* CreateLocalConfigPlugin(QWidget* parent, SessionConfig*) { return new LocalConfigPlugin(parent); }
