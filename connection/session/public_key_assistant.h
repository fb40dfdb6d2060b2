// The public-key assistant of an open SSH2 session: the configuration
// library, which sits above this one, installs the window that runs it.
#pragma once

#include "foundation/base/unknown.h"

class QWidget;

namespace SSH2 {

// An open connection's assistant, asked of the connection by
// IID_IPublicKeyAssistantHandler.
class IPublicKeyAssistantHandler : public IUnknown {
public:
    // The dialog's result; 2 once the connection is gone.
    virtual int RunPublicKeyAssistant(QWidget* parent) = 0;
};
extern const IID IID_IPublicKeyAssistantHandler;

// `service`: the session's connection service (its packet pump).
using PublicKeyAssistantRunner = int (*)(const char* user, const char* host, IUnknown* service, QWidget* parent);

void SetPublicKeyAssistantRunner(PublicKeyAssistantRunner runner);
bool HasPublicKeyAssistant();
// The assistant's result; 2 (Cancel), showing nothing, without a runner or
// a service.
int RunPublicKeyAssistant(const char* user, const char* host, IUnknown* service, QWidget* parent);

}  // namespace SSH2
