// A key exchange for tests and fuzzing only. The server's reply is taken
// without arithmetic or signature check, the host key is one fixed Ed25519
// key and the session keys derive from a fixed secret, so a fuzzer, which
// cannot forge a signature, reaches the handlers that follow the key
// exchange. The library never registers it: only a program that calls
// EnableFixedKeyTestKex offers it, under a name no peer offers.
#pragma once

#include "foundation/text/vstring.h"

namespace SSH2 {

// "fixed-key-test@tarnwick.example"
extern const char kFixedKeyTestKexName[];

// Registers the method after library start-up; again is harmless.
void EnableFixedKeyTestKex();

// The method is in no algorithm table: the transport keeps its name from the
// configured list, in its place, only while it is registered.
// `implemented` is the configured list filtered through the tables.
VString KeepFixedKeyTestKex(const VString& configured, const VString& implemented);

}  // namespace SSH2
