/*
 * Checks packet compression against Python's zlib in both directions, and then the bounds and
 * lifetime of a SegmentWrapper over fixed memory. Each direction keeps a single zlib stream for
 * the whole list of payloads, because a packet may refer back to data in earlier ones; the packets
 * therefore have to be handled in order. They travel to and from the Python process as lines of
 * hex.
 */
#include "ssh/crypto/compression.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ssh/transport/segment_wrapper.h"
#include "ssh_test_helpers.h"

using namespace sshtest;

namespace {

const char kPython[] = "/usr/bin/python3";

// Reads hex payloads, one per line, and answers one hex line per payload.
const char kInflateEach[] =
    "import sys, zlib\n"
    "d = zlib.decompressobj()\n"
    "for line in sys.stdin.read().split():\n"
    "    print(d.decompress(bytes.fromhex(line.strip('-'))).hex())\n";

// A single compressor object serves all lines, and the sync flush after each one makes its output
// decodable without waiting for the next packet.
const char kDeflateEach[] =
    "import sys, zlib\n"
    "c = zlib.compressobj(6)\n"
    "for line in sys.stdin.read().split():\n"
    "    data = bytes.fromhex(line)\n"
    "    print((c.compress(data) + c.flush(zlib.Z_SYNC_FLUSH)).hex())\n";

// Blank lines are kept, since an empty payload prints as one, but the final newline adds no extra
// entry: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> Payloads()
{
    // Repetitive, random and empty payloads, some referring back to earlier
    // packets through the shared window.
    return {std::string(1000, 'a'), Bytes(3000, 40), "", "hello hello hello", Bytes(3000, 40),
            std::string(33000, 'z')};
}

TEST(Compression, PacketsInflateWithPythonZlib)
{
    std::unique_ptr<SSH2::Compressor> compressor(SSH2::CreateCompressor("zlib"));
    ASSERT_TRUE(compressor);
    ASSERT_TRUE(compressor->Init(5));
    // Python's split() drops blank lines, so each line gets a leading dash that the script strips
    // again; otherwise an empty packet would vanish and shift those after it.
    std::string input;
    for (const std::string& payload : Payloads()) {
        std::vector<unsigned char> out(35000);
        // Compress may hold data back, so the packet is its output followed by that of Flush,
        // written directly behind it.
        int n = compressor->Compress(out.data(), (unsigned)out.size(), U(payload), (unsigned)payload.size());
        ASSERT_GE(n, 0);
        int m = compressor->Flush(out.data() + n, (unsigned)out.size() - n);
        ASSERT_GE(m, 0);
        // "-" stands for a packet that compressed to nothing.
        input += "-" + Hex(std::string((char*)out.data(), n + m)) + "\n";
    }
    twtest::ProcessResult result = twtest::RunProcess({kPython, "-c", kInflateEach}, input);
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    std::vector<std::string> lines = Lines(result.output);
    std::vector<std::string> payloads = Payloads();
    ASSERT_EQ(lines.size(), payloads.size());
    for (size_t i = 0; i < payloads.size(); i++)
        EXPECT_EQ(lines[i], Hex(payloads[i])) << "packet " << i;
}

TEST(Compression, PythonZlibPacketsInflate)
{
    // An empty payload is sent as one zero byte, because split() would drop the blank line. The
    // comparison at the end makes the same replacement.
    std::string input;
    for (const std::string& payload : Payloads())
        input += (payload.empty() ? "00" : Hex(payload)) + "\n";
    twtest::ProcessResult result = twtest::RunProcess({kPython, "-c", kDeflateEach}, input);
    ASSERT_EQ(result.exitCode, 0) << result.errors;

    std::unique_ptr<SSH2::Decompressor> decompressor(SSH2::CreateDecompressor("zlib"));
    ASSERT_TRUE(decompressor->Init());
    std::vector<std::string> packets = Lines(result.output);
    std::vector<std::string> payloads = Payloads();
    ASSERT_EQ(packets.size(), payloads.size());
    for (size_t i = 0; i < packets.size(); i++) {
        const std::string packet = Unhex(packets[i]);
        decompressor->SetInput(U(packet), (unsigned)packet.size());
        std::string payload;
        // A small output area makes the receiver loop as the transport does.
        for (;;) {
            unsigned char out[4096];
            // No output alone does not end the packet; the input has to be used up as well. The
            // 33000-byte payload needs at least nine rounds of 4096 bytes and a last one that
            // returns 0.
            int n = decompressor->Decompress(out, sizeof out, true);
            ASSERT_GE(n, 0);
            payload.append((char*)out, n);
            if (n == 0 && decompressor->IsInputConsumed())
                break;
        }
        EXPECT_EQ(Hex(payload), payloads[i].empty() ? "00" : Hex(payloads[i])) << "packet " << i;
    }
}

TEST(Compression, FactoriesByExactName)
{
    struct Row {
        const char* name;
        bool exists;
        bool delayed;
    };
    // "none" gives a null pointer just as an unknown name does, so the result alone cannot tell
    // the two apart.
    const Row rows[] = {
        {"zlib", true, false}, {"zlib@openssh.com", true, true}, {"none", false, false},
        {"ZLIB", false, false}, {"zlib@tarnwick.example", false, false}, {"", false, false},
    };
    for (const Row& row : rows) {
        std::unique_ptr<SSH2::Compressor> c(SSH2::CreateCompressor(row.name));
        std::unique_ptr<SSH2::Decompressor> d(SSH2::CreateDecompressor(row.name));
        ASSERT_EQ(c != nullptr, row.exists) << row.name;
        ASSERT_EQ(d != nullptr, row.exists) << row.name;
        if (!row.exists)
            continue;
        EXPECT_EQ(c->IsDelayed(), row.delayed) << row.name;
        EXPECT_EQ(d->IsDelayed(), row.delayed) << row.name;
        // Also called for plain "zlib", where it must leave the already false flag alone.
        c->StartDelayed();
        d->StartDelayed();
        EXPECT_FALSE(c->IsDelayed());
        EXPECT_FALSE(d->IsDelayed());
    }
}

TEST(Compression, EmptyInputAndEdgeResults)
{
    std::unique_ptr<SSH2::Compressor> c(SSH2::CreateCompressor("zlib"));
    ASSERT_TRUE(c->Init(5));
    unsigned char out[64];
    EXPECT_EQ(c->Compress(out, sizeof out, nullptr, 0), 0);
    // Even with no data to send, a sync flush writes its marker, so the output is not empty.
    int n = c->Flush(out, sizeof out);
    ASSERT_GE(n, 4);
    // A sync flush ends in an empty stored block.
    EXPECT_EQ(Hex(std::string((char*)out + n - 4, 4)), "0000ffff");

    // Input that deflate cannot take in with the output area given is an error.
    const std::string random = Bytes(200000, 41);
    EXPECT_EQ(c->Compress(out, sizeof out, U(random), (unsigned)random.size()), -1);

    std::unique_ptr<SSH2::Decompressor> d(SSH2::CreateDecompressor("zlib"));
    ASSERT_TRUE(d->Init());
    d->SetInput(nullptr, 0);
    // Having no input is not an error: the result is 0, while damaged data below gives -1.
    EXPECT_EQ(d->Decompress(out, sizeof out, true), 0);
    // A zlib header read as a 16-bit number must be a multiple of 31; 0xffff is 65535, which
    // leaves 1.
    const std::string garbage = "\xff\xff\xff\xff";
    d->SetInput(U(garbage), 4);
    EXPECT_EQ(d->Decompress(out, sizeof out, true), -1);
}

// Reports its own destruction through a flag outside the object, since the object cannot be asked
// afterwards. The flag has to outlive it.
class Counted : public VUnknown<IUnknown> {
public:
    explicit Counted(bool* deleted) : m_deleted(deleted) {}
    ~Counted() override { *m_deleted = true; }

private:
    bool* m_deleted;
};

TEST(SegmentWrapper, FixedViewKeepsOwnerAlive)
{
    bool deleted = false;
    VUnknownPointer<Counted> owner(new Counted(&deleted));
    char memory[8] = {};
    // Works directly on the caller's memory and holds a reference to the owner, so that the
    // memory's owner lives as long as the view.
    VUnknownPointer<SegmentWrapper> view(new SegmentWrapper(memory, 8, owner));
    owner.Reset();
    EXPECT_FALSE(deleted);

    view->Append("abcd", 4, 0);
    // Four of the eight bytes are free, so ten are cut to "0123". The result points to where the
    // piece starts, and the 100 does not make fixed memory grow.
    uint8_t* at = view->Append("0123456789", 10, 100);
    EXPECT_EQ(at, reinterpret_cast<uint8_t*>(memory) + 4);
    EXPECT_EQ(view->GetDataLength(), 8u);
    EXPECT_EQ(std::string(memory, 8), "abcd0123");
    EXPECT_EQ(view->GetCapacity(), 8u);

    view->SetDataLength(2);
    EXPECT_EQ(view->GetDataLength(), 2u);
    // Shortening is allowed, but a length of 9 exceeds the capacity of 8 and throws.
    EXPECT_THROW(view->SetDataLength(9), std::overflow_error);

    // The view held the last reference, so the owner goes with it.
    view.Reset();
    EXPECT_TRUE(deleted);
}

}  // namespace
