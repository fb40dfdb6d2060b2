// The host-key database's index, in the current format or the old map
// file (the first byte picks which), loaded and walked like a connection
// does; each line also goes to the line parsers directly.
#include <stdio.h>

#include "foundation/text/istring.h"
#include "fuzz_support.h"
#include "ssh/keys/host_key_db.h"

namespace {

// The key file every seed line names, so that loading reaches the keys.
const char kSeedKey[] =
    "---- BEGIN SSH2 PUBLIC KEY ----\n"
    "Comment: \"fuzz seed\"\n"
    "AAAAC3NzaC1lZDI1NTE5AAAAIAGGUT5qNqltmvBMzXS6KBlsGzg3DB44VfSgFJ/AX/MZ\n"
    "---- END SSH2 PUBLIC KEY ----\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz::StartSshLibrary();
    const bool old = data[0] & 1;
    const std::string folder = fuzz::ScratchFolder();
    remove((folder + "/HostKeyDB.txt").c_str());
    remove((folder + "/hostsmap.txt").c_str());
    fuzz::WriteScratchFile(old ? "hostsmap.txt" : "HostKeyDB.txt", data + 1, size - 1);
    static bool seeded = false;
    if (!seeded) {
        fuzz::WriteScratchFile("seed.pub", reinterpret_cast<const uint8_t*>(kSeedKey), sizeof kSeedKey - 1);
        seeded = true;
    }

    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        SSH2::HostKeyDatabase::Entry entry;
        SSH2::HostKeyDatabase::ParseIndexLine(VString(line.c_str()), entry);
        SSH2::HostKeyDatabase::ParseOldIndexLine(VString(line.c_str()), entry);
    }

    SSH2::IHostKeyDatabase* database = SSH2::CreateHostKeyDatabase(folder.c_str());
    for (int query = 0; query < 4; query++) {
        const bool ssh1 = query & 1, listing = query < 2;
        if (database->Load(listing ? nullptr : "host.example", listing ? nullptr : "192.0.2.1",
                           listing ? 0 : 22, ssh1) <= 0)
            continue;
        database->First();
        do {
            database->GetHost();
            database->GetAddress();
            VStringI sha1, md5, sha256;
            database->GetEntryKey(&sha1, &md5, &sha256);
        } while (database->Next());
    }
    database->Release();
    return 0;
}
