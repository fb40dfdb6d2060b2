// The group-exchange prime file: line checks, and the choice of a group per
// request.
#include "ssh/kex/moduli_file.h"

#include <gtest/gtest.h>

#include <string>

#include "ssh/crypto/hashes.h"
#include "ssh/library_startup.h"
#include "support/temp_dir.h"

namespace {

using SSH2::DHGexPrimeManager;

// A text of `bytes` bytes whose first byte has its top bit set.
std::string PrimeHex(size_t bytes, const char* first = "C7")
{
    // The first byte comes from `first` and each later byte is FF, so PrimeHex(256) gives 512
    // digits, a 2048-bit number. Passing "7F" keeps the length and clears the top bit.
    return std::string(first) + std::string((bytes - 1) * 2, 'F');
}

std::string Line(unsigned bits, size_t bytes, const char* first = "C7")
{
    return std::to_string(bits) + " 02 " + PrimeHex(bytes, first) + "\n";
}

// Each bad line stands between two good ones, so a count of 2 proves that loading goes on past the
// refusal. The load still returns true; the refusal shows up in the error alone.
TEST(PrimeFile, BadLinesAreRefusedWithTheirNumberAndTheRestLoads)
{
    struct Case {
        std::string line;
        uint32_t code;
    } cases[] = {
        {Line(2047, 256), 0xE11000DE},            // not a multiple of 64
        {Line(2048, 255), 0xE11000DE},            // one byte short
        {Line(2048, 256, "7F"), 0xE11000DE},      // top bit clear
        {"2048 02\n", 0xE11000DD},                // two pieces
        {"-2048 02 " + PrimeHex(256) + "\n", 0xE11000DD},
        {"2048  " + PrimeHex(256) + "\n", 0xE11000DD},  // empty generator piece
        {"2048 " + PrimeHex(256) + " " + PrimeHex(256) + "\n", 0xE11000DE},  // generator not below prime
    };
    twtest::TempDir dir("tw-primes");
    for (const Case& c : cases) {
        std::string path = dir.Write("primes", "\n" + Line(1024, 128) + c.line + Line(0x800, 256));
        DHGexPrimeManager manager;
        VReportMessageParams error;
        ASSERT_TRUE(manager.Load(path.c_str(), &error)) << c.line;
        EXPECT_EQ(2u, manager.GetCount()) << c.line;
        EXPECT_EQ(c.code, error.GetCode()) << c.line;
        std::string text = error.GetText();
        EXPECT_NE(std::string::npos, text.find(path + " at line 3.")) << text;
    }
}

TEST(PrimeFile, HexBitCountsAndMissingFiles)
{
    twtest::TempDir dir("tw-primes");
    // The bit count may be hexadecimal: 0x400 is 1024, which matches the 128 bytes. Blanks around
    // the line and pieces after the third do not stop it from loading.
    std::string path = dir.Write("primes", "  0x400 05 " + PrimeHex(128) + " extra pieces  \n");
    DHGexPrimeManager manager;
    VReportMessageParams error;
    ASSERT_TRUE(manager.Load(path.c_str(), &error));
    EXPECT_EQ(1u, manager.GetCount());
    EXPECT_EQ(0u, error.GetCode());
    EXPECT_FALSE(manager.Load(dir.File("absent").c_str(), &error));
    EXPECT_EQ(2u, error.GetCode());  // ENOENT
    // A load that fails also drops the prime taken from the earlier file. The empty path that
    // follows counts as success.
    EXPECT_EQ(0u, manager.GetCount());
    EXPECT_TRUE(manager.Load("", &error));
}

TEST(PrimeSelection, SizesAreChosenByThePreferredSizeWithinTheBounds)
{
    VReportMessageParams result;
    SSH2::Initialize(&result);  // the random source
    DHGexPrimeManager manager;
    for (size_t bytes : {128, 256, 256, 512})
        ASSERT_TRUE(manager.AddPrime(bytes * 8, "02", PrimeHex(bytes).c_str(), nullptr));
    // With 1024, 2048 and 4096 loaded, a preferred 3072 with a maximum of 3072 gets 2048, since
    // 4096 is over the limit. A preferred size outside its own bounds is refused even where a
    // prime would fit: 4096, 2048, 8192 fails although 4096 is there.
    struct Case {
        unsigned min, preferred, max;
        unsigned bits;  // 0: refused
    } cases[] = {
        {1024, 2048, 8192, 2048}, {1024, 3072, 3072, 2048}, {3072, 3072, 3072, 0},
        {1024, 8192, 8192, 4096}, {4096, 2048, 8192, 0},    {1024, 1024, 512, 0},
        {511, 512, 8192, 1024},
    };
    for (const Case& c : cases) {
        unsigned bits = 0;
        VString prime, generator;
        // The call takes the maximum before the preferred size, unlike the order of the table's
        // columns.
        bool ok = manager.SelectPrime(c.min, c.max, c.preferred, &bits, &prime, &generator);
        EXPECT_EQ(c.bits != 0, ok) << c.min << " " << c.preferred << " " << c.max;
        if (ok) {
            EXPECT_EQ(c.bits, bits);
            EXPECT_EQ((int)c.bits / 8, prime.GetLength());
            EXPECT_EQ(1, generator.GetLength());
        }
    }
    // One selection uses up the single prime. It is 1024 bits for a preferred 2048, so a smaller
    // prime serves when nothing larger is loaded.
    DHGexPrimeManager single;
    single.AddPrime(1024, "05", PrimeHex(128).c_str(), nullptr);
    EXPECT_TRUE(single.HasUnusedPrime());
    unsigned bits = 0;
    VString prime, generator;
    ASSERT_TRUE(single.SelectPrime(1024, 8192, 2048, &bits, &prime, &generator));
    EXPECT_FALSE(single.HasUnusedPrime());
    EXPECT_EQ("\x05", std::string(generator.GetString()));
    SSH2::Uninitialize();
}

}  // namespace
