// One-time passwords: the challenge in a reply, RFC 2289's published test
// vectors, and responses computed apart from the engine with hashlib.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "filesystems/ftp/one_time_password.h"
#include "support/process.h"

namespace {

// Checks one-time passwords at three levels: recognising a challenge in reply text, the bare fold
// against fixed vectors, and the whole way from challenge to response against a Python script. The
// first and third tests use an object, on which FindChallenge has to succeed before Compute can
// answer. The second calls the static Fold and Hex, so it needs no challenge and no state.
TEST(OneTimePassword, FindsChallenges)
{
    struct Case {
        const char* reply;
        bool found;
        OneTimePassword::Algorithm algorithm;
        unsigned sequence;
        const char* seed;
    };
    // Seeds are expected in lower case whatever the reply used, so "TeSt" becomes "test". The long
    // sequence number, 20 nines, does not fit even 64 bits and must be refused rather than
    // wrapped. In rows with found false the last three values are not compared.
    const Case cases[] = {
        {"331 otp-md5 499 ke1234 ext", true, OneTimePassword::kMd5, 499, "ke1234"},
        {"331 Response to otp-sha1 99 TeSt required for skey.", true, OneTimePassword::kSha1, 99, "test"},
        {"331 OTP-MD5 7 Seed99", true, OneTimePassword::kMd5, 7, "seed99"},
        {"331 Please specify the password.", false, OneTimePassword::kMd5, 0, ""},
        {"331 otp-md4 499 ke1234", false, OneTimePassword::kMd5, 0, ""},
        {"331 otp-md5 ke1234", false, OneTimePassword::kMd5, 0, ""},
        {"331 otp-md5 499 ", false, OneTimePassword::kMd5, 0, ""},
        {"331 otp-md5 499 seedthatiswaytoolong", false, OneTimePassword::kMd5, 0, ""},
        {"331 otp-md5 99999999999999999999 ke1234", false, OneTimePassword::kMd5, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        OneTimePassword otp;
        EXPECT_EQ(otp.FindChallenge(c.reply), c.found);
        // After a refused reply, Compute has to fail and say why, instead of answering from
        // default values.
        if (!c.found) {
            std::string response, error;
            EXPECT_FALSE(otp.Compute("x", response, error));
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(otp.algorithm(), c.algorithm);
        EXPECT_EQ(otp.sequence(), c.sequence);
        EXPECT_EQ(otp.seed(), c.seed);
    }
}

// RFC 2289 appendix C.
TEST(OneTimePassword, MatchesRfcVectors)
{
    struct Case {
        OneTimePassword::Algorithm algorithm;
        const char* password;
        const char* seed;
        unsigned count;
        const char* hex;
    };
    const Case cases[] = {
        {OneTimePassword::kMd5, "This is a test.", "TeSt", 0, "9EA2412BDE1ED602"},
        {OneTimePassword::kMd5, "This is a test.", "TeSt", 1, "79B042F3AA309356"},
        {OneTimePassword::kMd5, "This is a test.", "TeSt", 99, "5013DBDB7ABCEB99"},
        {OneTimePassword::kMd5, "AbCdEfGhIjK", "alpha1", 0, "87A65B905080FC6B"},
        {OneTimePassword::kMd5, "AbCdEfGhIjK", "alpha1", 99, "5A6D772575BF9610"},
        {OneTimePassword::kMd5, "OTP's are good", "correct", 1, "DDCDAC956F234937"},
        {OneTimePassword::kSha1, "This is a test.", "TeSt", 0, "BB6E2817CD46624C"},
        {OneTimePassword::kSha1, "This is a test.", "TeSt", 1, "63D936639734385B"},
        {OneTimePassword::kSha1, "This is a test.", "TeSt", 99, "8799DA941BCDFFF9"},
        {OneTimePassword::kSha1, "AbCdEfGhIjK", "alpha1", 1, "D0504D2C60504569"},
        {OneTimePassword::kSha1, "OTP's are good", "correct", 99, "4F7292A641E61F47"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.password) + " " + c.seed + " " + std::to_string(c.count));
        uint64_t value = 0;
        // The seed goes in as the table spells it, "TeSt" included, with no FindChallenge to lower
        // its case first.
        ASSERT_TRUE(OneTimePassword::Fold(c.algorithm, c.seed, c.password, c.count, &value));
        EXPECT_EQ(OneTimePassword::Hex(value), c.hex);
    }
}

TEST(OneTimePassword, MatchesIndependentGenerator)
{
    twtest::ProcessResult r = twtest::RunProcess({"python3", std::string(getenv("TW_SOURCE_DIR") ? getenv("TW_SOURCE_DIR") : ".") + "/tests/filesystems/ftp/otp_vectors.py"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    std::istringstream lines(r.output);
    std::string line;
    int cases = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line.substr(0, line.find('\t')));
        std::string algorithm, seed, count;
        fields >> algorithm >> seed >> count;
        std::string password = line.substr(0, line.find('\t'));
        // The password may hold spaces, so it is cut out by length, not read with >>. The 3 stands
        // for the single spaces after the fields: for "md5 test 99 my pass" the offset is 3+4+2+3
        // = 12, where "my pass" begins.
        password = password.substr(algorithm.size() + seed.size() + count.size() + 3);
        std::string expected = line.substr(line.find('\t') + 1);
        SCOPED_TRACE(line);
        OneTimePassword otp;
        // The script's line has the seed before the count, while a challenge has the count first.
        ASSERT_TRUE(otp.FindChallenge("331 otp-" + algorithm + " " + count + " " + seed + " ext"));
        std::string response, error;
        ASSERT_TRUE(otp.Compute(password, response, error)) << error;
        EXPECT_EQ(response, expected);
        ++cases;
    }
    // Without this count, a script that printed nothing would pass. It must change together with
    // the script's number of vectors.
    EXPECT_EQ(cases, 8);
}

}  // namespace
