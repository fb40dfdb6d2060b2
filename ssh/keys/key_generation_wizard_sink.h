// What a program hands the key-generation wizard: told when the keys are
// written, shown the wizard's errors, asked where a new key goes and
// whether it is a host key.
#pragma once

#include "foundation/base/unknown.h"

class IReportMessageParams;
class IString;

namespace SSH2 {

class IKeyGenerationWizardSink : public IUnknown {
public:
    // After the wizard wrote both key files.
    virtual void OnKeyGenerated() = 0;
    virtual void ShowError(IReportMessageParams* message) = 0;
    // The private key file offered first (a file path, not a folder).
    virtual void GetDefaultKeyFilePath(IString* path) = 0;
    virtual bool IsHostKey() = 0;
};

}  // namespace SSH2
