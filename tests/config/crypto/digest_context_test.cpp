// The library-free digests against their published vectors and against
// the system's own tools (openssl, md5sum, sha1sum) on data fed in pieces.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "config/crypto/aes128.h"
#include "config/crypto/digest_context.h"
#include "support/process.h"
#include "support/peer.h"

namespace {

// Runs messages through DigestContext and blocks through Aes128Encrypt, and compares the results
// as lower-case hex text with fixed values or with what command line tools give for the same
// bytes. Digest carries one message through create, reset, update and final on a context of its
// own, so comparisons built on it share no state. The tests that hold a context themselves look at
// what it keeps after a failed or finished Final: the message, the key and the cached pad. Random
// data is seeded, so a failure repeats with the same bytes.
std::string Hex(const uint8_t* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// tolower is undefined for negative values other than EOF, so a byte above 0x7F has to go through
// unsigned char first.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Repeat(const std::string& part, size_t times)
{
    std::string s;
    s.reserve(part.size() * times);
    for (size_t i = 0; i < times; ++i)
        s += part;
    return s;
}

// The same seed gives the same bytes on every run; each byte is the low eight bits of one
// generator value.
std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = char(gen());
    return s;
}

// Hands the context to Delete when the scope ends, which also covers Digest's early returns and a
// failed ASSERT. Do not copy one: both copies would pass the same pointer to Delete.
struct Owned {
    DigestContext* ctx = nullptr;
    ~Owned() { DigestContext::Delete(ctx); }
};

// The closing zero of each literal makes these arrays 17 and 9 bytes long, so sizeof gives neither
// the 16-byte key length nor the 8-byte nonce length.
const uint8_t kUmacKey[] = "abcdefghijklmnop";
const uint8_t kUmacNonce[] = "bcdefghi";

// Digest of `data` fed in pieces of `piece` bytes (0 = one call).
std::string Digest(int kind, const std::string& data, size_t piece, const uint8_t* nonce = kUmacNonce)
{
    Owned o;
    // Failures come back as words, which cannot equal a hex digest, so a comparison with an
    // expected digest fails and shows the step that went wrong.
    if (DigestContext::Create(&o.ctx, kind, kind == DigestContext::kUmac64 ? kUmacKey : nullptr) != 0)
        return "create failed";
    DigestContext::Reset(o.ctx);
    if (piece == 0)
        piece = data.size() ? data.size() : 1;
    // An empty message makes no Update call, so its digest comes from Reset and Final alone.
    // Otherwise the last piece is what remains: 80 bytes in pieces of 33 go in as 33, 33 and 14.
    for (size_t off = 0; off < data.size(); off += piece)
        if (DigestContext::Update(o.ctx, data.data() + off, std::min(piece, data.size() - off)) != 0)
            return "update failed";
    uint8_t out[32];
    // len goes in as the room in out and comes back as the number of bytes written. The longest
    // digest here is SHA-1's 20 bytes, so 32 is enough.
    unsigned len = sizeof out;
    if (DigestContext::Final(o.ctx, out, &len, nonce) != 0)
        return "final failed";
    return Hex(out, len);
}

struct Vector {
    int kind;
    std::string message;
    const char* digest;
};

TEST(DigestContext, PublishedVectors)
{
    using D = DigestContext;
    const std::string digits = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    const Vector vectors[] = {
        // RFC 1320
        {D::kMd4, "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {D::kMd4, "a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {D::kMd4, "abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {D::kMd4, "message digest", "d9130a8164549fe818874806e1c7014b"},
        {D::kMd4, "abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {D::kMd4, digits, "e33b4ddc9c38f2199c3e7b164fcc0536"},
        // RFC 1321
        {D::kMd5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {D::kMd5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {D::kMd5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {D::kMd5, digits, "57edf4a22be3c955ac49da2e2107b67a"},
        // RFC 3174
        {D::kSha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {D::kSha1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {D::kSha1, Repeat("a", 1000000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {D::kSha1, Repeat("0123456701234567012345670123456701234567012345670123456701234567", 10),
         "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
        // RFC 4418, key "abcdefghijklmnop", nonce "bcdefghi"
        {D::kUmac64, "", "6e155fad26900be1"},
        {D::kUmac64, "aaa", "44b5cb542f220104"},
        {D::kUmac64, Repeat("a", 1 << 10), "26bf2f5d60118bd9"},
        {D::kUmac64, Repeat("a", 1 << 15), "27f8ef643b0d118d"},
        {D::kUmac64, Repeat("a", 1 << 20), "a4477e87e9f55853"},
        {D::kUmac64, "abc", "d4d7b9f6bd4fbfcf"},
        {D::kUmac64, Repeat("abc", 500), "d4cf26ddefd5c01a"},
    };
    for (const auto& v : vectors) {
        SCOPED_TRACE("kind " + std::to_string(v.kind) + ", " + std::to_string(v.message.size()) + " bytes");
        // The second run feeds 33-byte pieces; the second of them covers bytes 33 to 65 and so
        // crosses the edge of a 64-byte block.
        EXPECT_EQ(Digest(v.kind, v.message, 0), v.digest);
        EXPECT_EQ(Digest(v.kind, v.message, 33), v.digest);
    }
}

// Past 2^24 message bytes the second-level hash moves to the 128-bit prime.
// RFC 4418 erratum 3507 corrects the value printed for this vector.
TEST(DigestContext, UmacLongMessageUsesWidePolynomial)
{
    // 2^25 bytes is twice the point of change, so both polynomials take part in one tag. In pieces
    // of 1500 the message ends with a piece of 932.
    const std::string message = Repeat("a", 1 << 25);
    EXPECT_EQ(Digest(DigestContext::kUmac64, message, 0), "faca46f856e9b45f");
    EXPECT_EQ(Digest(DigestContext::kUmac64, message, 1500), "faca46f856e9b45f");
}

TEST(DigestContext, PieceSizesDoNotChangeTheResult)
{
    const std::string data = RandomBytes(5000, 7);
    // Walks the kinds as integers, so it relies on their values being consecutive; a kind added
    // after kUmac64 is not covered until this bound moves.
    for (int kind = DigestContext::kMd4; kind <= DigestContext::kUmac64; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        const std::string whole = Digest(kind, data, 0);
        // 31 and 33 never line up with a 64-byte block for long, 64 always does, and 1023 and 1025
        // lie on either side of UMAC's 1024-byte chunk.
        for (size_t piece : {1, 31, 33, 64, 1023, 1025, 1500})
            EXPECT_EQ(Digest(kind, data, piece), whole) << "pieces of " << piece;
    }
}

// Lengths around block, chunk and padding boundaries, checked against the
// system's tools.
TEST(DigestContext, MatchesSystemTools)
{
    struct Tool {
        int kind;
        std::vector<std::string> argv;
    };
    // With -r openssl prints the digest first and then a space, as md5sum and sha1sum do, so one
    // cut at the first space serves every tool. OpenSSL 3 keeps MD4 in the legacy provider, and
    // naming a provider stops the default one from loading by itself, so both are named.
    const Tool tools[] = {
        {DigestContext::kMd4, {"openssl", "dgst", "-md4", "-r", "-provider", "legacy", "-provider", "default"}},
        {DigestContext::kMd5, {"md5sum"}},
        {DigestContext::kMd5, {"openssl", "dgst", "-md5", "-r"}},
        {DigestContext::kSha1, {"sha1sum"}},
        {DigestContext::kSha1, {"openssl", "dgst", "-sha1", "-r"}},
    };
    for (const auto& tool : tools) {
        if (!twtest::HaveProgram(tool.argv[0]))
            TW_SKIP_WITHOUT_PEER(tool.argv[0] << " not installed");
        // Padding adds one byte and an 8-byte length: 55 + 9 = 64 still fits one block, while 56
        // needs a second. 119 and 120 are the same edge one block later.
        for (size_t n : {0, 1, 55, 56, 63, 64, 65, 119, 120, 4099}) {
            const std::string data = RandomBytes(n, unsigned(n) + 1);
            twtest::ProcessResult r = twtest::RunProcess(tool.argv, data);
            ASSERT_EQ(r.exitCode, 0) << tool.argv[0] << ": " << r.errors;
            const std::string expected = r.output.substr(0, r.output.find(' '));
            // Pieces of 7 do not divide a block: nine of them give 63 bytes, and the tenth
            // completes the block and starts the next.
            EXPECT_EQ(Digest(tool.kind, data, 7), expected) << tool.argv[0] << " " << tool.argv.size()
                                                            << " on " << n << " bytes";
        }
    }
}

TEST(DigestContext, FinalChecksRoomAndNonce)
{
    Owned md5;
    ASSERT_EQ(DigestContext::Create(&md5.ctx, DigestContext::kMd5, nullptr), 0);
    DigestContext::Reset(md5.ctx);
    DigestContext::Update(md5.ctx, "abc", 3);
    uint8_t out[20];
    // The fill makes a write by the refused Final visible.
    memset(out, 0xEE, sizeof out);
    // One byte less than an MD5 digest needs.
    unsigned len = 15;
    EXPECT_EQ(DigestContext::Final(md5.ctx, out, &len, nullptr), -1);
    EXPECT_EQ(len, 15u);
    EXPECT_EQ(out[0], 0xEE) << "nothing written";
    len = 16;
    ASSERT_EQ(DigestContext::Final(md5.ctx, out, &len, nullptr), 0);
    EXPECT_EQ(len, 16u);
    EXPECT_EQ(Hex(out, 16), "900150983cd24fb0d6963f7d28e17f72") << "a failed Final keeps the message";

    // After Final the context holds the empty message.
    len = 20;
    // 20 is more room than needed; the empty message's digest is 16 bytes, and Hex below relies on
    // len having been lowered to that.
    ASSERT_EQ(DigestContext::Final(md5.ctx, out, &len, nullptr), 0);
    EXPECT_EQ(Hex(out, len), "d41d8cd98f00b204e9800998ecf8427e");

    Owned umac;
    ASSERT_EQ(DigestContext::Create(&umac.ctx, DigestContext::kUmac64, kUmacKey), 0);
    // There is no Reset after Create here, so the right tag below also shows that a new context is
    // ready for data.
    DigestContext::Update(umac.ctx, "aaa", 3);
    len = 8;
    // UMAC cannot finish without a nonce, although the room is sufficient; MD5 above accepts null.
    EXPECT_EQ(DigestContext::Final(umac.ctx, out, &len, nullptr), -1);
    len = 7;
    EXPECT_EQ(DigestContext::Final(umac.ctx, out, &len, kUmacNonce), -1);
    len = 8;
    // Gives the published tag for "aaa", so neither the missing nonce nor the short room used up
    // the message.
    ASSERT_EQ(DigestContext::Final(umac.ctx, out, &len, kUmacNonce), 0);
    EXPECT_EQ(Hex(out, len), "44b5cb542f220104");
    ASSERT_EQ(DigestContext::Final(umac.ctx, out, &len, kUmacNonce), 0);
    EXPECT_EQ(Hex(out, len), "6e155fad26900be1") << "the next message starts empty";
}

TEST(DigestContext, CreateRefusesBadArguments)
{
    // A non-null start value shows whether a refused Create overwrites the pointer: Delete could
    // not take the address 1.
    DigestContext* ctx = reinterpret_cast<DigestContext*>(1);
    EXPECT_EQ(DigestContext::Create(nullptr, DigestContext::kMd5, nullptr), -1);
    for (int kind : {0, 5, -1}) {
        EXPECT_EQ(DigestContext::Create(&ctx, kind, nullptr), -1) << kind;
        EXPECT_EQ(DigestContext::Delete(ctx), 0);
    }
    EXPECT_EQ(DigestContext::Create(&ctx, DigestContext::kUmac64, nullptr), -1);
    EXPECT_EQ(DigestContext::Delete(ctx), 0);
    EXPECT_EQ(DigestContext::Delete(nullptr), 0);
}

// Packet numbers 2k and 2k+1 share one AES block of the pad; the cached
// block must serve both, in either order, and be replaced for the next pair.
TEST(DigestContext, UmacNoncePairsShareThePad)
{
    const std::string message = RandomBytes(300, 3);
    std::vector<std::array<uint8_t, 8>> nonces;
    // The order visits 0 then 1, but 3 then 2 and ...09 then ...08, so a pair is entered from its
    // odd side as well. The closing 0 returns to a pair whose pad has been replaced since.
    for (uint64_t n : {0ull, 1ull, 3ull, 2ull, 0x0102030405060709ull, 0x0102030405060708ull, 0ull}) {
        std::array<uint8_t, 8> b;
        // Writes the number with its high byte first, so 1 becomes seven zero bytes and a 1, and
        // the two nonces of a pair differ only in the last byte.
        for (int i = 0; i < 8; ++i)
            b[i] = uint8_t(n >> (56 - 8 * i));
        nonces.push_back(b);
    }
    Owned shared;
    ASSERT_EQ(DigestContext::Create(&shared.ctx, DigestContext::kUmac64, kUmacKey), 0);
    std::vector<std::string> tags;
    for (const auto& nonce : nonces) {
        // No Reset between rounds: each Final leaves the context empty for the next message but
        // keeps its key.
        DigestContext::Update(shared.ctx, message.data(), message.size());
        uint8_t tag[8];
        unsigned len = 8;
        ASSERT_EQ(DigestContext::Final(shared.ctx, tag, &len, nonce.data()), 0);
        // A fresh context has only the all-zero nonce cached.
        EXPECT_EQ(Hex(tag, 8), Digest(DigestContext::kUmac64, message, 0, nonce.data()));
        tags.push_back(Hex(tag, 8));
    }
    // Sharing an AES block must not mean sharing a tag: the two nonces of a pair take different
    // halves of it.
    EXPECT_NE(tags[0], tags[1]);
    EXPECT_NE(tags[2], tags[3]);
    EXPECT_EQ(tags[0], tags[6]);
}

TEST(Aes128, MatchesFips197AndOpenssl)
{
    Aes128Key schedule;
    uint8_t key[16], in[16], out[16];
    for (int i = 0; i < 16; ++i) {
        key[i] = uint8_t(i);
        in[i] = uint8_t(i * 0x11);
    }
    Aes128SetKey(&schedule, key);
    Aes128Encrypt(&schedule, in, out);
    EXPECT_EQ(Hex(out, 16), "69c4e0d86a7b0430d8cdb78070b4c55a");  // FIPS 197, C.1

    if (!twtest::HaveProgram("openssl"))
        TW_SKIP_WITHOUT_PEER("openssl not installed");
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const std::string k = RandomBytes(16, seed * 100);
        const std::string plain = RandomBytes(16 * 37, seed);
        // ECB encrypts each block by itself, so separate Aes128Encrypt calls can be joined and
        // compared with one openssl run. Without -nopad openssl would append a block, and 592
        // bytes would come back as 608.
        twtest::ProcessResult r = twtest::RunProcess(
            {"openssl", "enc", "-aes-128-ecb", "-nopad", "-K", Hex(reinterpret_cast<const uint8_t*>(k.data()), 16)},
            plain);
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        ASSERT_EQ(r.output.size(), plain.size());
        // The schedule is reused, so setting a key has to replace everything left from the
        // previous one.
        Aes128SetKey(&schedule, reinterpret_cast<const uint8_t*>(k.data()));
        std::string mine;
        for (size_t off = 0; off < plain.size(); off += 16) {
            Aes128Encrypt(&schedule, reinterpret_cast<const uint8_t*>(plain.data() + off), out);
            mine.append(reinterpret_cast<char*>(out), 16);
        }
        EXPECT_EQ(Lower(Hex(reinterpret_cast<const uint8_t*>(mine.data()), mine.size())),
                  Hex(reinterpret_cast<const uint8_t*>(r.output.data()), r.output.size()));
    }
}

}  // namespace
