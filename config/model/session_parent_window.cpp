// Where the prompts of a session's connections appear.
#include "config/model/session_config.h"
#include "foundation/base/parentable.h"

void SessionConfig::SetParentWindow(QWidget* parent)
{
    // The firewall entry is read afresh for each connection and asks its
    // questions over the parent its connection hands it, so the connect
    // configurations are all that hold one.
    IConnectConfig* sides[] = {HasTerminalProtocol() ? m_terminalConfig.Get() : nullptr,
                               HasTransferProtocol() ? m_transferConfig.Get() : nullptr};
    for (IConnectConfig* side : sides)
        if (IParentable* parentable = QueryHeldInterface<IParentable>(side, IID_IParentable))
            parentable->SetParent(parent);
}
