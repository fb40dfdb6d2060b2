// What the options-dialog benches share: a configuration folder of their
// own as the store, the file client running with its protocol modules, and
// the median of a run's times.
#pragma once

#include <stdio.h>

#include <algorithm>
#include <vector>

#include "config/ini_backend.h"
#include "config/model/config_passphrase.h"
#include "config/model/product_identity.h"
#include "config/model/protocol_registry.h"
#include "config/model/sibling_programs.h"
#include "protocols/modules/module_table.h"
#include "support/temp_dir.h"

class FileClientBenchSetup {
public:
    explicit FileClientBenchSetup(const char* name)
        : folder_(name), factory_(VString(folder_.path().c_str()), VString(""))
    {
        SetIniFileStoreFactory(&factory_);
        SetFileClientInstalled(true);
        SetStoredProductId(kProductFileClient);
        SetConfigPassphrase(L"bench");
    }
    ~FileClientBenchSetup()
    {
        GetProtocolModuleRegistry().Clear();
        SetIniFileStoreFactory(nullptr);
    }
    // False, having said why, when none loads. The file client's alone
    // unless a product (and its partner, -1 for none) is named.
    bool LoadModules(int product = kProductFileClient, int partner = -1)
    {
        VReportMessageParams error;
        if (LoadProtocolModules(GetProtocolModuleRegistry(), product, partner, "/usr/lib/tarnwick",
                                ResolveProtocolModule, nullptr, error) != 0)
            return true;
        fprintf(stderr, "no protocol modules: %s\n", error.GetText());
        return false;
    }

private:
    twtest::TempDir folder_;
    VIniFileStoreFactory factory_;
};

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
