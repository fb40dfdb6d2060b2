// FTP passive-mode replies: the address and port of RFC 959 PASV
// ("h1,h2,h3,h4,p1,p2") and of RFC 2428 EPSV ("|proto|address|port|").
#pragma once

#include <cstdint>

#include "foundation/addresses/internet_address.h"
#include "foundation/text/vunicode_string.h"

// text: for PASV the reply from the first digit after the code, for EPSV the
// text between the parentheses. On failure address and port are unchanged.
// The address is the server's word; the caller decides whether to use it.
bool ParsePassiveReply(const wchar_t* text, bool extended, VUnicodeString& address,
                       uint16_t& port);

// ParsePassiveReply, then a socket address of it (an empty address gives the
// unspecified address). The caller owns the reference; null on failure.
IInternetAddress* CreatePassiveAddress(const wchar_t* text, bool extended);
