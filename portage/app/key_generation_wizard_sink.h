// The file client's answers to the key-generation wizard: errors in a
// message box through the report router, new keys in the "Identity" folder
// of the user's data folder, never a host key.
#pragma once

#include <functional>

#include "foundation/text/vstring.h"
#include "ssh/keys/key_generation_wizard_sink.h"

class KeyGenerationWizardSink : public VUnknown<SSH2::IKeyGenerationWizardSink> {
public:
    // The configuration folder, asked only when no data folder is known.
    explicit KeyGenerationWizardSink(std::function<VString()> configurationFolder);

    void OnKeyGenerated() override {}
    void ShowError(IReportMessageParams* message) override;
    void GetDefaultKeyFilePath(IString* path) override;
    bool IsHostKey() override { return false; }

private:
    std::function<VString()> m_configurationFolder;
};
