// The host-key database's index, in the current format or the old map
// file (the first byte picks which), loaded and walked like a connection
// does, then changed as a user's answers change it: the server's key
// looked up, saved for a new host, replaced, copied, removed one by one and
// as a list; each line also goes to the line parsers directly.
#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "foundation/text/istring.h"
#include "fuzz_support.h"
#include "ssh/keys/host_key_db.h"
#include "ssh/keys/key_model.h"
#include "ssh/transport/ssh_packet.h"

namespace {

// The key file every seed line names, so that loading reaches the keys.
const char kSeedKey[] =
    "---- BEGIN SSH2 PUBLIC KEY ----\n"
    "Comment: \"fuzz seed\"\n"
    "AAAAC3NzaC1lZDI1NTE5AAAAIAGGUT5qNqltmvBMzXS6KBlsGzg3DB44VfSgFJ/AX/MZ\n"
    "---- END SSH2 PUBLIC KEY ----\n";

// The seed key, or with `other` a second Ed25519 key.
std::unique_ptr<SSH2::PublicKey> Key(bool other)
{
    static const unsigned char kBlob[] = {
        0x00, 0x00, 0x00, 0x0b, 's',  's',  'h',  '-',  'e',  'd',  '2',  '5',  '5',  '1',  '9',
        0x00, 0x00, 0x00, 0x20, 0x01, 0x86, 0x51, 0x3e, 0x6a, 0x36, 0xa9, 0x6d, 0x9a, 0xf0, 0x4c, 0xcd,
        0x74, 0xba, 0x28, 0x19, 0x6c, 0x1b, 0x38, 0x37, 0x0c, 0x1e, 0x38, 0x55, 0xf4, 0xa0, 0x14, 0x9f,
        0xc0, 0x5f, 0xf3, 0x19};
    unsigned char blob[sizeof kBlob];
    memcpy(blob, kBlob, sizeof blob);
    if (other)
        blob[sizeof blob - 1] ^= 0x40;
    std::unique_ptr<SSH2::PublicKey> key(SSH2::CreatePublicKey("ssh-ed25519"));
    SSH2::SSHPacket packet(blob, sizeof blob);
    if (!key || !key->LoadBlob(packet))
        abort();
    return key;
}

// Every file of the folder (not its folders) goes: what the last input saved or removed.
void EmptyFolder(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir))
        if (entry->d_type != DT_DIR)
            unlink((folder + "/" + entry->d_name).c_str());
    closedir(dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz::StartSshLibrary();
    const bool old = data[0] & 1;
    const std::string folder = fuzz::ScratchFolder() + "/hostkeys";
    static const bool made = mkdir(folder.c_str(), 0700) == 0 && mkdir((folder + "/copy").c_str(), 0700) == 0;
    if (!made)
        abort();
    EmptyFolder(folder);
    EmptyFolder(folder + "/copy");
    fuzz::WriteScratchFile(old ? "hostkeys/hostsmap.txt" : "hostkeys/HostKeyDB.txt", data + 1, size - 1);
    fuzz::WriteScratchFile("hostkeys/seed.pub", reinterpret_cast<const uint8_t*>(kSeedKey), sizeof kSeedKey - 1);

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
    std::unique_ptr<SSH2::PublicKey> key = Key(false), other = Key(true);
    if (database->Load("host.example", "192.0.2.1", 22, false) > 0) {
        database->First();
        database->FindKey(key.get());
        database->GetPort();
        database->GetKind();
        unsigned char* bytes = nullptr;
        uint32_t length = 0;
        int handle = -1;
        if (database->GetEntryFileInfo(&bytes, &length, &handle))
            database->ReleaseEntryFileInfo(bytes, handle);
        database->CopyEntryTo((folder + "/copy").c_str(), true);
        database->ReplaceEntryKey(other.get());
        database->RemoveEntry();
    }
    database->AddKey(key.get(), "added.example", "192.0.2.7", 2222, false);
    static const SSH2::HostKeyEntryName kNames[] = {{"host.example", "192.0.2.1", 22, false},
                                                    {"added.example", "192.0.2.7", 2222, false}};
    int removed = 0;
    database->RemoveEntries(kNames, 2, &removed);
    database->Release();
    return 0;
}
