// FTP server replies turned into engine data: a machine listing line (MLSD
// and MLST facts, RFC 3659), a system reply (SYST) and a passive-mode reply
// (PASV, EPSV). They keep no state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/records/file_attributes.h"
#include "foundation/addresses/internet_address.h"

// "fact=value;...; name", also with the blank MLST puts first: false for a
// line without a blank after the facts, a fact that is not key=value, a
// type other than file or dir, or a bad size or time.
bool ParseMachineListingLine(const char* line, bool utf8, FileAttributes& entry);

// The remote operating-system type of a system reply; false with type 0
// when the reply names none.
bool ParseSystemReply(const char* reply, size_t length, bool utf8, int* type);

// The data connection's address. PASV: the reply's own address and port.
// EPSV: the port of the reply on the host of `peer` (the control
// connection's remote address). Null when the reply does not parse.
IInternetAddress* ParsePassiveReply(const char* reply, size_t length, bool utf8, IInternetAddress* peer,
                                    bool extended);

// A decimal number not above 65535.
bool ParseUInt16(const char* text, uint16_t* value);
