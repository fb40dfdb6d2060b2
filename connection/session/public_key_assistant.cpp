/*
 * Holds one process-wide function pointer through which the assistant's window is reached, so that
 * the code here needs no link to it.
 */
#include "connection/session/public_key_assistant.h"

#include <atomic>

namespace SSH2 {

const IID IID_IPublicKeyAssistantHandler = {0x6e09ee3e, 0x4659, 0x42d3, {0x80, 0xfc, 0x28, 0x95, 0xa9, 0x23, 0x3e, 0x49}};

namespace {
std::atomic<PublicKeyAssistantRunner> g_runner{nullptr};
}

void SetPublicKeyAssistantRunner(PublicKeyAssistantRunner runner) { g_runner = runner; }

bool HasPublicKeyAssistant() { return g_runner.load() != nullptr; }

int RunPublicKeyAssistant(const char* user, const char* host, IUnknown* service, QWidget* parent)
{
    // Loaded once, so the pointer tested is the one called even if it is replaced meanwhile.
    PublicKeyAssistantRunner runner = g_runner.load();
    if (!runner || !service)
        return 2;
    return runner(user, host, service, parent);
}

}  // namespace SSH2
