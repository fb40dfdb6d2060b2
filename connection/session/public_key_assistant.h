// The public-key assistant of an open SSH2 session: the configuration
// library, which sits above this one, installs the window that runs it.
#pragma once

class IUnknown;
class QWidget;

namespace SSH2 {

// `service`: the session's connection service (its packet pump).
using PublicKeyAssistantRunner = int (*)(const char* user, const char* host, IUnknown* service, QWidget* parent);

void SetPublicKeyAssistantRunner(PublicKeyAssistantRunner runner);
bool HasPublicKeyAssistant();
// The assistant's result; 2 (Cancel), showing nothing, without a runner or
// a service.
int RunPublicKeyAssistant(const char* user, const char* host, IUnknown* service, QWidget* parent);

}  // namespace SSH2
