#include "config/crypto/digest_context.h"

#include <cstring>
#include <new>

#include "config/crypto/digest_algorithms.h"
#include "config/crypto/umac.h"
#include "foundation/base/wipe.h"

unsigned DigestContext::DigestSize(int kind)
{
    switch (kind) {
    case kMd4: return kMd4Size;
    case kMd5: return kMd5Size;
    case kSha1: return kSha1Size;
    case kUmac64: return kUmac64Size;
    default: return 0;
    }
}

int DigestContext::Create(DigestContext** out, int kind, const uint8_t* key)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (DigestSize(kind) == 0 || (kind == kUmac64 && !key))
        return -1;
    DigestContext* ctx = new (std::nothrow) DigestContext{kind, nullptr};
    if (!ctx)
        return -1;
    switch (kind) {
    case kMd4:
    case kMd5:
        ctx->state = new (std::nothrow) MdState();
        break;
    case kSha1:
        ctx->state = new (std::nothrow) Sha1State();
        break;
    case kUmac64:
        ctx->state = UmacContext::Create(key);
        break;
    }
    if (!ctx->state) {
        delete ctx;
        return -1;
    }
    if (kind != kUmac64)
        Reset(ctx);     // harmless for callers that reset first, as they must
    *out = ctx;
    return 0;
}

int DigestContext::Delete(DigestContext* ctx)
{
    if (!ctx)
        return 0;
    switch (ctx->kind) {
    case kMd4:
    case kMd5:
        if (ctx->state) {
            WipeBytes(ctx->state, sizeof(MdState));
            delete static_cast<MdState*>(ctx->state);
        }
        break;
    case kSha1:
        if (ctx->state) {
            WipeBytes(ctx->state, sizeof(Sha1State));
            delete static_cast<Sha1State*>(ctx->state);
        }
        break;
    case kUmac64:
        if (ctx->state)
            static_cast<UmacContext*>(ctx->state)->Destroy();
        break;
    }
    delete ctx;
    return 0;
}

int DigestContext::Reset(DigestContext* ctx)
{
    if (!ctx || !ctx->state)
        return -1;
    switch (ctx->kind) {
    case kMd4: Md4Init(static_cast<MdState*>(ctx->state)); return 0;
    case kMd5: Md5Init(static_cast<MdState*>(ctx->state)); return 0;
    case kSha1: return Sha1Reset(static_cast<Sha1State*>(ctx->state)) == kSha1Success ? 0 : -1;
    case kUmac64: static_cast<UmacContext*>(ctx->state)->Reset(); return 0;
    }
    return -1;
}

int DigestContext::Update(DigestContext* ctx, const void* data, size_t length)
{
    if (!ctx || !ctx->state || (length && !data))
        return -1;
    switch (ctx->kind) {
    case kMd4: Md4Update(static_cast<MdState*>(ctx->state), data, length); return 0;
    case kMd5: Md5Update(static_cast<MdState*>(ctx->state), data, length); return 0;
    case kSha1: return Sha1Input(static_cast<Sha1State*>(ctx->state), data, length) == kSha1Success ? 0 : -1;
    case kUmac64: return static_cast<UmacContext*>(ctx->state)->Update(data, length) ? 0 : -1;
    }
    return -1;
}

int DigestContext::Final(DigestContext* ctx, uint8_t* output, unsigned* length, const uint8_t* nonce)
{
    if (!ctx || !ctx->state || !output || !length)
        return -1;
    unsigned size = DigestSize(ctx->kind);
    if (*length < size || (ctx->kind == kUmac64 && !nonce))
        return -1;
    switch (ctx->kind) {
    case kMd4:
        Md4Final(static_cast<MdState*>(ctx->state), output);
        Md4Init(static_cast<MdState*>(ctx->state));
        break;
    case kMd5:
        Md5Final(static_cast<MdState*>(ctx->state), output);
        Md5Init(static_cast<MdState*>(ctx->state));
        break;
    case kSha1: {
        Sha1State* s = static_cast<Sha1State*>(ctx->state);
        if (Sha1Result(s, output) != kSha1Success)
            return -1;
        Sha1Reset(s);
        break;
    }
    case kUmac64:
        if (!static_cast<UmacContext*>(ctx->state)->Final(output, nonce))
            return -1;
        break;
    default:
        return -1;
    }
    *length = size;
    return 0;
}
