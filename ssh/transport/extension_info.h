// SSH_MSG_EXT_INFO (RFC 8308): the extensions a server announces after its
// first NEWKEYS. The client asks for it with "ext-info-c" in its first
// KEXINIT; of what it announces only "server-sig-algs" is used.
#pragma once

#include "foundation/text/vstring.h"

namespace SSH2 {

class SSHPacket;

enum : unsigned char { SSH_MSG_EXT_INFO = 7 };

// The kex-list marker a client sends in its first KEXINIT.
extern const char kExtInfoClient[];

struct ExtensionInfo {
    bool hasServerSigAlgs = false;
    // Comma-separated signature algorithm names the server accepts.
    VString serverSigAlgs;
};

// Reads the message after its number. False for a malformed message; a
// count larger than the message can hold is malformed.
bool ParseExtensionInfo(SSHPacket& packet, ExtensionInfo& info);

// Whether `name` is an item of the comma-separated `list`.
bool ListHasName(const VString& list, const char* name);

}  // namespace SSH2
