// The file client's answers to the key-generation wizard: errors in a
// message box through the report router, new keys as "Identity" in the
// user's home folder (HOME, else the password entry's, else the configuration
// folder), never a host key.
#pragma once

#include <functional>

#include "foundation/text/vstring.h"
#include "ssh/keys/key_generation_wizard_sink.h"

class KeyGenerationWizardSink : public VUnknown<SSH2::IKeyGenerationWizardSink> {
public:
    // The configuration folder, asked only when no home folder is known.
    explicit KeyGenerationWizardSink(std::function<VString()> configurationFolder);

    void OnKeyGenerated() override {}
    void ShowError(IReportMessageParams* message) override;
    void GetDefaultKeyFilePath(IString* path) override;
    bool IsHostKey() override { return false; }

private:
    std::function<VString()> m_configurationFolder;
};
