// A configuration folder whose user chose to go without a configuration
// passphrase, as a first start leaves it: the programs then start without
// asking for one.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "config/crypto/encrypted_string.h"

namespace twtest {

// Sets the check value of "no passphrase" (the empty text encrypted with the
// empty passphrase) in the folder's Global.ini, keeping its other lines.
inline void SettleWithoutPassphrase(const std::string& folder)
{
    const std::string path = folder + "/Global.ini";
    std::ifstream in(path);
    std::stringstream kept;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("S:\"Config Passphrase\"=", 0) != 0)
            kept << line << "\n";
    VEncryptedString none;
    none.EncryptWide(L"", L"");
    std::ofstream(path) << kept.str() << "S:\"Config Passphrase\"=" << none.GetString() << "\n";
}

}  // namespace twtest
