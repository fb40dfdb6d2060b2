#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "config/ini_backend.h"
#include "config/crypto/legacy_password.h"
#include "config/path_variables.h"
#include "config/profile_blob.h"
#include "config/profile_font.h"
#include "config/profile_key_iterator.h"
#include "config/profile_path.h"
#include "config/profile_secrets.h"
#include "config/profile_time.h"
#include "config/profile_view_states.h"
#include "foundation/base/platform_utils.h"
#include "foundation/text/istring.h"
#include "support/temp_dir.h"

using twtest::ReadFileContents;
using twtest::TempDir;

namespace {

class StoreFixture {
public:
    StoreFixture() : dir_("structured"), factory_(VString(dir_.File("cfg").c_str()), VString("")) { Open(); }
    VProfileKey* key() { return key_.get(); }
    std::string Written()
    {
        key_.reset();
        std::string text = ReadFileContents(dir_.File("cfg") + "/k.ini");
        Open();
        return text;
    }
    const TempDir& dir() const { return dir_; }
    VIniFileStoreFactory& factory() { return factory_; }

private:
    void Open()
    {
        store_ = std::make_unique<VProfileStore>(&factory_);
        key_ = std::make_unique<VProfileKey>(*store_->GetRootKey(), "k", 0);
    }
    TempDir dir_;
    VIniFileStoreFactory factory_;
    std::unique_ptr<VProfileStore> store_;
    std::unique_ptr<VProfileKey> key_;
};

TEST(PathValues, PathsAreStoredRelativeToTheVariables)
{
    struct Case {
        const char* what;
        const char* path;
        int kind;          // the kind the value remembers before saving
        const char* stored;
    } cases[] = {
        {"below the folder", "/home/u/.cfg/Keys/id", 0, "${TWK_CONFIG_PATH}/Keys/id"},
        {"no separator needed", "/home/u/.cfg2/x", 0, "${TWK_CONFIG_PATH}2/x"},
        {"no variable fits", "/srv/data", 0, "/srv/data"},
        {"kind 1 before kind 3", "/home/u/.cfg/a", 0, "${TWK_CONFIG_PATH}/a"},
        {"remembered kind first", "/home/u/.cfg/a", 3, "${TWK_USER_DATA_PATH}/.cfg/a"},
        {"install folder", "/opt/tw/bin/x", 0, "${TWK_INSTALL_PATH}/x"},
    };
    for (const Case& c : cases) {
        StoreFixture fixture;
        ProfilePath path(c.kind);
        path.Variables().Set(kPathVariableConfig, "/home/u/.cfg");
        path.Variables().Set(kPathVariableInstall, "/opt/tw/bin");
        path.Variables().Set(kPathVariableUserData, "/home/u");
        path.LoadNamed(fixture.key(), "Key File", c.path);
        path.Save(fixture.key(), false);
        EXPECT_EQ(std::string("S:\"Key File V2\"=") + c.stored + "\n", fixture.Written()) << c.what;

        // Read back by a path value with the same variables.
        ProfilePath back;
        back.Variables() = path.GetVariables();
        back.LoadNamed(fixture.key(), "Key File", "");
        EXPECT_STREQ(c.path, back.GetString()) << c.what;
        EXPECT_FALSE(back.IsChanged()) << c.what;
        EXPECT_FALSE(back.IsModified()) << c.what;
    }
}

TEST(PathValues, ReadingExpandsOnlyALeadingKnownName)
{
    struct Case {
        const char* stored;
        const char* expected;
    } cases[] = {
        {"${TWK_CONFIG_PATH}\\Keys\\id", "/c/Keys/id"},
        {"${TWK_SSH_DATA_PATH}/id", "${TWK_SSH_DATA_PATH}/id"},   // value empty
        {"/x/${TWK_CONFIG_PATH}", "/x/${TWK_CONFIG_PATH}"},
        {"${TWK_OTHER_PATH}/a", "${TWK_OTHER_PATH}/a"},
    };
    for (const Case& c : cases) {
        StoreFixture fixture;
        fixture.key()->SetString("Log V2", c.stored);
        ProfilePath path;
        path.Variables().Set(kPathVariableConfig, "/c");
        path.LoadNamed(fixture.key(), "Log", "");
        EXPECT_STREQ(c.expected, path.GetString()) << c.stored;
    }
    // The name without " V2" is read when the new one is missing, and the
    // value is then written under the new name.
    StoreFixture fixture;
    fixture.key()->SetString("Log", "C:\\old\\log.txt");
    ProfilePath path;
    path.LoadNamed(fixture.key(), "Log", "");
    EXPECT_STREQ("C:/old/log.txt", path.GetString());
    EXPECT_STREQ("Log V2", path.GetName().GetString());
    path.Save(fixture.key(), false);
    EXPECT_NE(std::string::npos, fixture.Written().find("S:\"Log V2\"=C:/old/log.txt\n"));
}

TEST(PathValues, TheFourVariablesAreSetInOrderAndCaptured)
{
    SetUpPathVariables(VString("/cfg"), VString("/opt/tw/bin/portage"));
    VStringI value;
    GetConfigPathVariable(&value);
    EXPECT_STREQ("/cfg", value.GetString());
    GetInstallPathVariable(&value);
    EXPECT_STREQ("/opt/tw/bin", value.GetString());
    ProfilePath captured;
    SetConfigPathVariable(VString("/later"));
    EXPECT_STREQ("/cfg", captured.GetVariables().Get(kPathVariableConfig).GetString());
    ProfilePath fresh;
    EXPECT_STREQ("/later", fresh.GetVariables().Get(kPathVariableConfig).GetString());
    EXPECT_STREQ("${TWK_SSH_DATA_PATH}", GetPathVariableName(kPathVariableSsh).GetString());
    SetUpPathVariables(VString(""), VString(""));
}

// A key path saved while ~/.ssh is missing must still name the same file
// after the folder is made: the SSH variable then stood in for it with the
// home folder.
TEST(PathValues, AnSshKeyPathSurvivesTheSshFolderAppearing)
{
    struct Case {
        const char* what;
        bool sshAtSave;
        const char* key;     // below the home folder
        const char* stored;  // the stored value's start
    } cases[] = {
        {"missing at save, key at home", false, "Identity", "${TWK_USER_DATA_PATH}/Identity"},
        {"missing at save, key made in it", false, ".ssh/Identity", "${TWK_USER_DATA_PATH}/.ssh/Identity"},
        {"present at save, key at home", true, "Identity", "${TWK_USER_DATA_PATH}/Identity"},
        {"present at save, key in it", true, ".ssh/Identity", "${TWK_SSH_DATA_PATH}/Identity"},
    };
    auto startUp = [](const std::string& home) {
        SetUpPathVariables(VString(""), VString(""));
        SetUserDataFolder(VString(home.c_str()));
        SetUserDataPathVariable(VString(home.c_str()));
        SetUpSshDataPathVariable(VString(home.c_str()));
    };
    for (const Case& c : cases) {
        StoreFixture fixture;
        TempDir home("home");
        if (c.sshAtSave) {
            ASSERT_EQ(0, mkdir(home.File(".ssh").c_str(), 0700)) << c.what;
        }
        startUp(home.path());
        std::string key = home.File(c.key);
        ProfilePath path(kPathVariableSsh);
        path.LoadNamed(fixture.key(), "Identity Filename", key.c_str());
        path.Save(fixture.key(), false);
        EXPECT_EQ(std::string("S:\"Identity Filename V2\"=") + c.stored + "\n", fixture.Written()) << c.what;

        // The next start finds ~/.ssh.
        mkdir(home.File(".ssh").c_str(), 0700);
        startUp(home.path());
        ProfilePath back(kPathVariableSsh);
        back.LoadNamed(fixture.key(), "Identity Filename", "");
        EXPECT_EQ(key, back.GetString()) << c.what;
    }

    // A name stored before still expands to the stand-in while ~/.ssh is missing.
    StoreFixture fixture;
    TempDir home("home");
    startUp(home.path());
    fixture.key()->SetString("Identity Filename V2", "${TWK_SSH_DATA_PATH}/Identity");
    ProfilePath old(kPathVariableSsh);
    old.LoadNamed(fixture.key(), "Identity Filename", "");
    EXPECT_EQ(home.File("Identity"), old.GetString());

    SetUserDataFolder(VString());
    SetUpPathVariables(VString(""), VString(""));
}

TEST(EncryptedValues, AMemberIsStoredEncryptedAndDecrypts)
{
    StoreFixture fixture;
    VProfileEncryptedString password;
    password.LoadNamed(fixture.key(), "Password V2", "");
    EXPECT_TRUE(password.IsModified());
    ASSERT_TRUE(password.Encrypt("s3cret", L"passphrase"));
    password.Save(fixture.key(), false);
    std::string text = fixture.Written();
    ASSERT_EQ(0u, text.find("S:\"Password V2\"=02:"));
    EXPECT_EQ(std::string::npos, text.find("s3cret"));

    VProfileEncryptedString back;
    EXPECT_TRUE(back.LoadNamed(fixture.key(), "Password V2", ""));
    EXPECT_TRUE(back.IsSecure());
    EXPECT_FALSE(back.IsModified());
    EXPECT_STREQ("s3cret", back.Decrypt(L"passphrase").GetString());
    // Saving again without a change writes nothing.
    fixture.key()->DeleteValue("Password V2");
    back.Save(fixture.key(), false);
    EXPECT_EQ("", fixture.Written());
}

TEST(EncryptedValues, LegacySecretsMoveOnlyWithThePassphrase)
{
    uint8_t outer[32], inner[32];
    for (int i = 0; i < 32; i++) {
        outer[i] = (uint8_t)(i * 5 + 1);
        inner[i] = (uint8_t)(i * 11 + 3);
    }
    SetLegacyPasswordKeys(outer, inner);
    VString legacy = EncryptBlowfishString("old secret");
    ASSERT_FALSE(legacy.IsEmpty());

    StoreFixture fixture;
    fixture.key()->SetString("Password", legacy);
    VProfileEncryptedString member;
    member.LoadNamed(fixture.key(), "Password V2", "");
    EXPECT_FALSE(MigrateLegacySecret(fixture.key(), "Password", nullptr, member));
    VString stored;
    EXPECT_TRUE(fixture.key()->QueryString("Password", stored));
    EXPECT_STREQ(legacy.GetString(), stored.GetString());

    EXPECT_TRUE(MigrateLegacySecret(fixture.key(), "Password", L"pp", member));
    EXPECT_TRUE(fixture.key()->QueryString("Password", stored));
    EXPECT_STREQ("", stored.GetString());
    EXPECT_STREQ("old secret", member.Decrypt(L"pp").GetString());
    VString v2;
    ASSERT_TRUE(fixture.key()->QueryString("Password V2", v2));
    EXPECT_STREQ(member.GetStoredText().GetString(), v2.GetString());

    // An existing " V2" value is kept; the old one is still cleared.
    fixture.key()->SetString("Password", legacy);
    fixture.key()->SetString("Password V2", "02:kept");
    EXPECT_TRUE(MigrateLegacySecret(fixture.key(), "Password", L"pp", member));
    EXPECT_TRUE(fixture.key()->QueryString("Password V2", v2));
    EXPECT_STREQ("02:kept", v2.GetString());
    ClearLegacyPasswordKeys();
}

TEST(EncodedValues, EveryForcedWriteScramblesAfresh)
{
    StoreFixture fixture;
    VProfileEncodedString script;
    script.LoadNamed(fixture.key(), "Script", "send user");
    script.Save(fixture.key(), false);
    std::string first = fixture.Written();
    EXPECT_EQ(std::string::npos, first.find("send user"));
    VProfileEncodedString back;
    back.LoadNamed(fixture.key(), "Script", "");
    EXPECT_STREQ("send user", back.GetString());
    fixture.key()->DeleteValue("Script");
    back.Save(fixture.key(), false);
    EXPECT_EQ("", fixture.Written());
    back.Save(fixture.key(), true);
    std::string second = fixture.Written();
    back.Save(fixture.key(), true);
    EXPECT_NE(second, fixture.Written());
}

TEST(ViewStates, ExplorerFramesAndTabs)
{
    VProfileExplorerFrameState frame;
    frame.SetText("1,-1,200");
    EXPECT_TRUE(frame.GetFirstValue());
    EXPECT_EQ(-1, frame.GetSecondValue());
    EXPECT_EQ(200, frame.GetThirdValue());
    frame.SetThirdValue(300);
    EXPECT_STREQ("1,-1,300", frame.GetString());
    frame.SetText("0,7");   // the third keeps its value
    EXPECT_FALSE(frame.GetFirstValue());
    EXPECT_EQ(300, frame.GetThirdValue());

    VProfileTabState tabs;
    tabs.SetText("1,0,3;4,5");
    EXPECT_TRUE(tabs.m_firstFlag);
    EXPECT_FALSE(tabs.m_secondFlag);
    EXPECT_EQ(3, tabs.m_number);
    ASSERT_EQ(2u, tabs.m_items.GetCount());
    EXPECT_EQ(0, tabs.GetAt(2));
    tabs.SetAt(2, 6);
    tabs.SetAt(5, 1);
    EXPECT_STREQ("1,0,3;4,5,6", tabs.GetText().GetString());
    VString converted;
    VProfileTabState::ConvertOldText("1,1,0,7,9", converted);
    EXPECT_STREQ("1,0,9;7", converted.GetString());
    VProfileTabState::ConvertOldText("0,0", converted);
    EXPECT_STREQ("0,1,0;", converted.GetString());
}

TEST(ViewStates, ListViewColumns)
{
    struct Case {
        const char* text;
        int count;
        const char* columns;   // width/visible/position per column
    } cases[] = {
        {"1,2,3,4,2,100,150", 2, "100/1/0 150/1/1 "},
        {"1,2,3,4,2,100,1,1,150,0,0", 2, "100/1/1 150/0/0 "},
        {"1,2,3,4,2,100,1,1", 0, ""},     // three pieces for two columns: reset
        {"1,2,3,4,0", 0, ""},             // fewer than six items: reset
    };
    for (const Case& c : cases) {
        VProfileListViewState state;
        state.SetText(c.text);
        std::string seen;
        for (const auto& column : state.m_columns)
            seen += std::to_string(column.width) + "/" + std::to_string(column.visible) + "/" +
                    std::to_string(column.position) + " ";
        EXPECT_EQ(c.count, state.m_columnCount) << c.text;
        EXPECT_EQ(c.columns, seen) << c.text;
        if (c.count == 0) {
            EXPECT_TRUE(state.m_flag) << c.text;
            EXPECT_EQ(1, state.m_second) << c.text;
            EXPECT_EQ(1u, state.m_third) << c.text;
        }
    }
    VProfileListViewState state;
    state.SetText("0,2,3,4,1,80");
    EXPECT_STREQ("0,2,3,4,1,80,1,0", state.GetText().GetString());
}

TEST(FontValues, OlderFormsAndTheNameWithoutV2)
{
    StoreFixture fixture;
    VLogFont font("Courier New");
    font.lfHeight = -13;
    font.size = 100;
    fixture.key()->SetBinary("Normal Font", &font, sizeof font);
    VProfileLogFont normal;
    normal.SetName("Normal Font v2");
    ASSERT_TRUE(normal.Read(fixture.key()));
    EXPECT_STREQ("Courier New", normal.GetValue().lfFaceName);
    EXPECT_EQ(-13, normal.GetValue().lfHeight);
    EXPECT_EQ(100, normal.GetValue().size);

    // 96 bytes under its own name: the UTF-16 face name.
    unsigned char old[96] = {};
    memcpy(old, &font, 28);
    const char* face = "Lucida";
    for (int i = 0; face[i]; i++)
        old[28 + 2 * i] = (unsigned char)face[i];
    old[92] = 120;
    fixture.key()->SetBinary("Normal Font v2", old, sizeof old);
    ASSERT_TRUE(normal.Read(fixture.key()));
    EXPECT_STREQ("Lucida", normal.GetValue().lfFaceName);
    EXPECT_EQ(120, normal.GetValue().size);

    normal.Save(fixture.key(), true);
    uint32_t size = 0;
    EXPECT_TRUE(fixture.key()->QueryBinary("Normal Font v2", nullptr, size));
    EXPECT_EQ(64u, size);
    VProfileLogFont plain;
    plain.SetName("Narrow Font");
    EXPECT_FALSE(plain.Read(fixture.key()));
}

TEST(TimeValues, TextsAndTheirRanges)
{
    struct Case {
        const char* text;
        bool ok;
        const char* back;
    } cases[] = {
        {"2020:02:30:10:20:30:456", true, "2020:03:01:10:20:30:000"},
        {"2024:01:15:00:00:00:000", true, "2024:01:15:00:00:00:000"},
        {"1600:01:01:00:00:00:000", false, ""},
        {"2020:13:01:00:00:00:000", false, ""},
        {"2020:01:01:00:00:00", false, ""},
        {"2020:01:01:00:00:00:000:0", false, ""},
        {"2020:01:01:24:00:00:000", false, ""},
        {"2020:1a:01:00:00:00:000", false, ""},
    };
    for (const Case& c : cases) {
        FILETIME time = {1, 2};
        EXPECT_EQ(c.ok, ParseProfileTime(c.text, time)) << c.text;
        if (!c.ok) {
            EXPECT_EQ(1u, time.dwLowDateTime) << c.text;
            continue;
        }
        VString text;
        ASSERT_TRUE(FormatProfileTime(time, text));
        EXPECT_STREQ(c.back, text.GetString()) << c.text;
    }
    StoreFixture fixture;
    VProfileTime stamp;
    stamp.SetName("Last");
    FILETIME when;
    ASSERT_TRUE(ParseProfileTime("2021:06:01:12:00:00:000", when));
    stamp.SetValue(when);
    stamp.Save(fixture.key(), false);
    EXPECT_EQ("S:\"Last\"=2021:06:01:12:00:00:000\n", fixture.Written());
    VProfileTime back;
    back.SetName("Last");
    EXPECT_TRUE(back.Read(fixture.key()));
    EXPECT_TRUE(back.Equals(when));
}

TEST(BlobValues, EmptyBlobsAreNeverWrittenAndModifiedOnesAlways)
{
    StoreFixture fixture;
    VProfileBlob blob;
    EXPECT_FALSE(blob.LoadNamed(fixture.key(), "State"));
    EXPECT_TRUE(blob.IsModified());
    blob.Save(fixture.key(), true);
    EXPECT_EQ("", fixture.Written());
    blob.SetData(3, "abc");
    blob.Save(fixture.key(), false);
    EXPECT_EQ("B:\"State\"=00000003\n 61 62 63\n", fixture.Written());
    fixture.key()->DeleteValue("State");
    blob.Save(fixture.key(), false);   // still modified: written again
    EXPECT_EQ("B:\"State\"=00000003\n 61 62 63\n", fixture.Written());

    VProfileBlob back;
    EXPECT_TRUE(back.LoadNamed(fixture.key(), "State"));
    EXPECT_FALSE(back.IsChanged());
    back.SetData(1, "z");
    EXPECT_TRUE(back.IsChanged());
    back.Revert();
    EXPECT_EQ(3u, back.GetLength());
    EXPECT_EQ('a', back.GetData()[0]);
}

TEST(MultiLineValues, SplitAndJoin)
{
    VProfileMultiLineString text;
    text.SetText("one\r\n\ntwo\r");
    ASSERT_EQ(3u, text.GetCount());
    EXPECT_STREQ("", text[1].GetString());
    EXPECT_STREQ("two", text[2].GetString());
    EXPECT_STREQ("one\r\n\r\ntwo", JoinLines(text, true).GetString());
    EXPECT_STREQ("one\n\ntwo", JoinLines(text, false).GetString());
    EXPECT_STREQ("", JoinLines(VStringArray(), false).GetString());
}

TEST(Store, CopiesKeysAndUsesTheDefaultFactory)
{
    StoreFixture source;
    source.key()->SetDword("n", 1);
    source.key()->SetBinary("empty", "", 0);
    {
        VProfileKey sub(*source.key(), "sub", 0);
        VStringArray list;
        list.Add("x");
        sub.SetMultiString("list", list);
    }
    source.Written();

    TempDir target("copy-target");
    VIniFileStoreFactory targetFactory(VString(target.File("cfg").c_str()), VString(""));
    VIniFileStoreFactory* previous = SetIniFileStoreFactory(&targetFactory);
    {
        VProfileStore store(nullptr);
        VProfileKey to(*store.GetRootKey(), "k", 0);
        to.SetString("kept", "y");
        VProfileStore from(&source.factory());
        VProfileKey fromKey(*from.GetRootKey(), "k", 0);
        EXPECT_TRUE(to.CopyValuesFrom(fromKey));
    }
    SetIniFileStoreFactory(previous);
    std::string text = ReadFileContents(target.File("cfg") + "/k.ini");
    EXPECT_NE(std::string::npos, text.find("S:\"kept\"=y\n"));
    EXPECT_NE(std::string::npos, text.find("D:\"n\"=00000001\n"));
    EXPECT_NE(std::string::npos, text.find("B:\"empty\"=00000000\n"));
    EXPECT_EQ("Z:\"list\"=00000001\n x\n", ReadFileContents(target.File("cfg") + "/k/sub.ini"));

    // Two components in one step reach the same key as two steps.
    VProfileStore store(&source.factory());
    VProfileKey direct(*store.GetRootKey(), "k/sub", 0);
    VProfileKey parent(*store.GetRootKey(), "k", 0);
    VProfileKey child(parent, "sub", 0);
    VStringArray a, b;
    EXPECT_TRUE(direct.QueryMultiString("list", a));
    EXPECT_TRUE(child.QueryMultiString("list", b));
    EXPECT_TRUE(a == b);

    // Without any factory a store holds nothing and writes nothing.
    VProfileStore none(nullptr);
    EXPECT_FALSE(none.GetRootKey()->IsWritable());
    EXPECT_FALSE(none.GetRootKey()->SetDword("x", 1));
}

}  // namespace
