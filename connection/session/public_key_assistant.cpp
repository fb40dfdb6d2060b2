#include "connection/session/public_key_assistant.h"

#include <atomic>

namespace SSH2 {

namespace {
std::atomic<PublicKeyAssistantRunner> g_runner{nullptr};
}

void SetPublicKeyAssistantRunner(PublicKeyAssistantRunner runner) { g_runner = runner; }

bool HasPublicKeyAssistant() { return g_runner.load() != nullptr; }

int RunPublicKeyAssistant(const char* user, const char* host, IUnknown* service, QWidget* parent)
{
    PublicKeyAssistantRunner runner = g_runner.load();
    if (!runner || !service)
        return 2;
    return runner(user, host, service, parent);
}

}  // namespace SSH2
