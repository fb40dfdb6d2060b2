// Base-64 (RFC 4648 alphabet and padding) for key files, GSSAPI key-exchange
// method names and proxy authentication.
#pragma once

#include "foundation/text/vstring.h"

class Base64Codec {
public:
    Base64Codec();   // builds the shared decode table on first use

    // Encodes whole groups while the buffer has room, then the padded tail.
    // *length: the buffer's size in, the characters written out; the cursor
    // and *remaining advance over the bytes consumed. False when the buffer
    // was too small for everything.
    bool Encode(char* buffer, unsigned* length, const unsigned char** cursor,
                unsigned* remaining) const;

    // Decodes groups of four significant characters (other characters, such
    // as line breaks, are skipped) while more than three characters remain
    // and the buffer has room. A group that does not fit stays unconsumed.
    // *length: the buffer's size in, the bytes written out.
    void Decode(unsigned char* buffer, unsigned* length, const unsigned char** cursor,
                unsigned* remaining) const;
};

bool Base64Encode(VString& out, const unsigned char* data, unsigned length);
// True when every character of the text was consumed.
bool Base64Decode(unsigned char* buffer, unsigned* length, const VString& text);
