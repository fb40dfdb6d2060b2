// The messages of the SSH2 connection switches, and the forward
// specification they share with the port-forward editors' input.
#pragma once

#include <cstdint>

class VStringArray;

namespace SSH2 {
class PortForwardItem;
}

const uint32_t kMsgCompressionIgnored = 0xA1060008;
const uint32_t kMsgUserNameRequired = 0x6106001B;
const uint32_t kMsgCipherRequired = 0x6106001C;
const uint32_t kMsgInvalidCipher = 0x6106001D;
const uint32_t kMsgPortRequired = 0x6106001E;
const uint32_t kMsgInvalidPort = 0x6106001F;
const uint32_t kMsgCompressionLevelRequired = 0x61060020;
const uint32_t kMsgCompressionLevelRange = 0x61060021;
const uint32_t kMsgCompressionsRequired = 0x61060022;
const uint32_t kMsgAuthRequired = 0x61060023;
const uint32_t kMsgIdentityRequired = 0x61060024;
const uint32_t kMsgPasswordRequired = 0x61060025;
const uint32_t kMsgEncryptedPasswordRequired = 0x61060026;
const uint32_t kMsgMacRequired = 0x61060027;
const uint32_t kMsgInvalidMac = 0x61060028;
const uint32_t kMsgLocalForwardSyntax = 0x61060029;
const uint32_t kMsgRemoteForwardSyntax = 0x6106002A;
const uint32_t kMsgPassphraseRequired = 0x6106002B;
const uint32_t kMsgInvalidSsh2Option = 0x6106002C;

// "[bind:]port:host:port", each field may be "[...]" (an IPv6 address);
// both ports decimal and not 0. False for any other form. The item is
// named after the text.
bool ParseForwardSpecification(const char* text, SSH2::PortForwardItem& item);

// Takes "/PASSWORD", "/ENCRYPTEDPASSWORD" and "/PASSPHRASE" with their
// values out of a command line before it is handed to another instance or
// kept anywhere.
void RemoveSecretSwitches(VStringArray& words);
