// SSH1 host keys kept in the configuration by older installations: a
// binary value of the "SSH1" key named after the host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/profile_key.h"
#include "config/profile_store.h"
#include "connection/prompts/authenticator_ui.h"
#include "support/case_names.h"
#include "../../config/model/config_folder.h"

namespace {

struct StoredKeyCase {
    const char* name;
    const char* stored;  // null: no value for the host
    const char* asked;
    bool match;
    int found;
};
void PrintTo(const StoredKeyCase& c, std::ostream* os) { *os << c.name; }

const StoredKeyCase kStoredKeyCases[] = {
    {"equal", "\x01\x02\x03\x04", "\x01\x02\x03\x04", true, 1},
    {"other_bytes", "\x01\x02\x03\x04", "\x01\x02\x03\x05", false, 1},
    {"other_length", "\x01\x02\x03", "\x01\x02\x03\x04", false, 1},
    {"none", nullptr, "\x01\x02\x03\x04", false, 0},
};

class Ssh1StoredHostKey : public ::testing::TestWithParam<StoredKeyCase> {};

TEST_P(Ssh1StoredHostKey, MatchesOnlyTheSameBytes)
{
    const StoredKeyCase& c = GetParam();
    twtest::ConfigFolder folder;
    VIniFileStoreFactory* previous = SetIniFileStoreFactory(&folder.Factory());
    if (c.stored) {
        VProfileStore store(nullptr);
        VProfileKey keys(*store.GetRootKey(), "SSH1", kProfileKeyCreate);
        ASSERT_TRUE(keys.SetBinary("old.example", c.stored, uint32_t(strlen(c.stored))));
    }
    VUnknownPointer<AuthenticatorUI> ui(new AuthenticatorUI(nullptr));
    int found = -1;
    const std::string asked(c.asked);
    EXPECT_EQ(ui->CheckSsh1HostKey(reinterpret_cast<const unsigned char*>(asked.data()), uint32_t(asked.size()),
                                   "old.example", &found),
              c.match);
    EXPECT_EQ(found, c.found);
    // Another host never sees the value.
    EXPECT_FALSE(ui->CheckSsh1HostKey(reinterpret_cast<const unsigned char*>(asked.data()), uint32_t(asked.size()),
                                      "new.example", &found));
    EXPECT_EQ(found, 0);
    ui.Reset();
    SetIniFileStoreFactory(previous);
}

INSTANTIATE_TEST_SUITE_P(Cases, Ssh1StoredHostKey, ::testing::ValuesIn(kStoredKeyCases), twtest::NameOfCase());

}  // namespace
