// DER as PEM keys and certificates carry it: every element read as its tag
// says, constructed ones walked into.
#include <cryptopp/integer.h>

#include "fuzz_support.h"
#include "ssh/keys/der_codec.h"

namespace {

// Recursion ends at depth 32: the loop is not entered there, so that content stays unread and the
// caller goes on with its next element.
void Walk(SSH2::DerStream& stream, int depth)
{
    while (stream.GetRemaining() && depth < 32) {
        // Copied before ReadElement moves stream on, so the typed readers below start at the
        // element's tag and not behind it.
        SSH2::DerStream typed(stream);
        SSH2::DerStream content;
        int tag = 0;
        bool constructed = false;
        unsigned char tagClass = 0;
        // A malformed element ends this level only; the level above continues after the element
        // that held it.
        if (!stream.ReadElement(content, tag, constructed, tagClass))
            return;
        if (constructed) {
            Walk(content, depth + 1);
            continue;
        }
        // The typed results are dropped: a read that fails here does not stop the walk, which goes
        // by stream alone.
        switch (tag) {
        case SSH2::DerStream::kTagInteger: {
            CryptoPP::Integer value;
            typed.ReadInteger(value);
            break;
        }
        case SSH2::DerStream::kTagObjectId: {
            VString text;
            typed.ReadObjectIdText(text);
            break;
        }
        case SSH2::DerStream::kTagBitString: {
            SSH2::DerStream bits;
            typed.ReadBitString(bits);
            break;
        }
        case SSH2::DerStream::kTagOctetString: {
            VString value;
            typed.ReadOctetString(value);
            break;
        }
        case SSH2::DerStream::kTagUtcTime:
        case SSH2::DerStream::kTagGeneralizedTime: {
            time_t value = 0;
            typed.ReadTime(value);
            break;
        }
        default: {
            uint32_t small = 0;
            typed.ReadSmallInteger(small);
            break;
        }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SSH2::DerStream stream(data, uint32_t(size));
    Walk(stream, 0);
    return 0;
}
