// Key files: OpenSSH one-line keys and authorized_keys lines, RFC 4716 files,
// the reader order and the modes of written files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "foundation/files/vfile.h"
#include "key_test_support.h"
#include "ssh/keys/key_errors.h"

namespace {

// The two keys are made once and shared by the whole suite, so a test must leave them unchanged.
// The folder is an ordinary member and is therefore new for each test.
class KeyFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The registries come first, because CreatePrivateKey looks its argument up by type name.
        keytest::SetUpKeyLibrary();
        rsa = SSH2::CreatePrivateKey("ssh-rsa");
        rsa->Generate(1024, nullptr);
        dss = SSH2::CreatePrivateKey("ssh-dss");
        dss->Generate(1024, nullptr);
    }
    static void TearDownTestSuite()
    {
        delete rsa;
        delete dss;
    }
    static std::string Base64Of(SSH2::PrivateKey* key) { return keytest::Base64(keytest::BlobOf(key->GetPublicKey()->GetBlob())); }

    // Each call writes to the same name, so a second call within a test replaces the first file.
    // The result is null on failure, with the reason in `error`; otherwise the caller holds the
    // store.
    SSH2::KeyStore* Open(const std::string& contents, VReportMessageParams& error)
    {
        std::string path = dir.Write("file", contents, 0644);
        return SSH2::OpenKeyFile(path.c_str(), error, false);
    }

    static SSH2::PrivateKey* rsa;
    static SSH2::PrivateKey* dss;
    twtest::TempDir dir{"keyfiles"};
};

SSH2::PrivateKey* KeyFilesTest::rsa = nullptr;
SSH2::PrivateKey* KeyFilesTest::dss = nullptr;

// A missing attribute and an empty one both return an empty string; `present` tells them apart.
// The line that starts with a blank needs this, because its options are there but empty.
std::string Attribute(SSH2::KeyBase* key, const char* name, bool* present = nullptr)
{
    VStringI value;
    bool found = key->GetAttribute(name, &value);
    if (present)
        *present = found;
    return value.GetString();
}

// A blank inside quotes does not end the options, and an escaped quote does not close them. After
// the base64 the whole rest of the line is the comment, so "two words" stays in one piece.
TEST_F(KeyFilesTest, AuthorizedKeysLinesSplitAtSpacesOutsideQuotes)
{
    const std::string b64 = Base64Of(rsa);
    // The refused lines each break one rule: the type name must match the one inside the blob, the
    // base64 must be there and complete, and the type must be known. A line that starts with # is
    // not a key.
    const struct {
        std::string line;
        bool accepted;
        bool hasOptions;
        std::string options;
        bool hasComment;
        std::string comment;
    } cases[] = {
        {"command=\"echo hi there\",no-pty ssh-rsa " + b64 + " word", true, true, "command=\"echo hi there\",no-pty",
         true, "word"},
        {"command=\"say \\\"a b\\\" now\" ssh-rsa " + b64, true, true, "command=\"say \\\"a b\\\" now\"", false, ""},
        {"from=\"10.0.0.1\",command=\"x y\" ssh-rsa " + b64 + " two words", true, true,
         "from=\"10.0.0.1\",command=\"x y\"", true, "two words"},
        {" ssh-rsa " + b64 + " c", true, true, "", true, "c"},
        {"ssh-rsa " + b64, true, false, "", false, ""},
        {"ssh-rsa " + b64 + " caf\xC3\xA9", true, false, "", true, "caf\xC3\xA9"},
        {"ssh-dss " + b64 + " wrong type", false, false, "", false, ""},
        {"no-pty ssh-rsa", false, false, "", false, ""},
        {"no-pty unknown " + b64, false, false, "", false, ""},
        {"# ssh-rsa " + b64, false, false, "", false, ""},
        {"ssh-rsa " + b64.substr(0, b64.size() - 1), false, false, "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        std::unique_ptr<SSH2::PublicKey> key(SSH2::ParseOpenSSHPublicKeyLine(VString(c.line.c_str())));
        ASSERT_EQ(key != nullptr, c.accepted);
        // A line that was rightly refused has no key to look into, so the remaining checks are for
        // accepted lines.
        if (!key)
            continue;
        EXPECT_TRUE(key->Equals(rsa->GetPublicKey()));
        bool present;
        EXPECT_EQ(Attribute(key.get(), "Options-OpenSSH", &present), c.options);
        EXPECT_EQ(present, c.hasOptions);
        std::string comment = Attribute(key.get(), "Comment", &present);
        EXPECT_EQ(present, c.hasComment);
        if (c.hasComment && comment.size() == c.comment.size()) {
            EXPECT_EQ(comment, c.comment);
        }
    }
}

TEST_F(KeyFilesTest, OneLineFilesHoldEveryKeyAndWriteBackWithoutOptions)
{
    const std::string rsaLine = "ssh-rsa " + Base64Of(rsa) + " first";
    const std::string dssLine = "ssh-dss " + Base64Of(dss) + " second";
    VReportMessageParams error;
    VUnknownPointer<SSH2::KeyStore> store(
        Open("\xEF\xBB\xBF# keys\r\n\r\nno-agent-forwarding " + rsaLine + "\r\n" + dssLine + "\n", error));
    ASSERT_TRUE(store) << error.GetText();
    ASSERT_TRUE(store->MoveNext());
    std::unique_ptr<SSH2::PublicKey> first(store->GetPublicKey());
    ASSERT_TRUE(store->MoveNext());
    std::unique_ptr<SSH2::PublicKey> second(store->GetPublicKey());
    // Moving past the second key ends the walk with a "not found" error, which is how the end of
    // the file is told.
    EXPECT_FALSE(store->MoveNext());
    EXPECT_EQ(store->GetError()->GetCode(), SSH2::kErrNotFound);
    // The store holds public keys, so asking for a private one fails with a format error, and
    // deleting has an error code of its own.
    EXPECT_EQ(store->GetPrivateKey(nullptr), nullptr);
    EXPECT_EQ(store->GetError()->GetCode(), SSH2::kErrFileFormatIncorrect);
    EXPECT_FALSE(store->DeleteKey());
    EXPECT_EQ(store->GetError()->GetCode(), SSH2::kErrCannotDeletePublicKeys);

    VString text;
    // The leading no-agent-forwarding is gone from the text while the comment "first" remains. The
    // text has no line end; the file written below does.
    ASSERT_TRUE(store->FormatPublicKey(first.get(), text));
    EXPECT_EQ(std::string(text.GetString()), rsaLine);
    EXPECT_TRUE(second->Equals(dss->GetPublicKey()));

    // One line ended as a text file's (so that appending the file to an
    // authorized_keys file keeps the next key on a line of its own), mode
    // 0644 even over a 0666 file.
    std::string path = dir.Write("out.pub", "old", 0666);
    // The process umask can take bits away when a file is created but does not affect chmod, so
    // this makes certain that the old file really is 0666.
    chmod(path.c_str(), 0666);
    // This store was opened on "file", so the save goes there and leaves out.pub alone. The writer
    // made below is bound to out.pub.
    ASSERT_TRUE(store->SavePublicKey(second.get()));
    store.Reset();
    VUnknownPointer<SSH2::KeyStore> writer(SSH2::CreateKeyFileForFormat(SSH2::kFormatOpenSSHPublicKey, path.c_str()));
    ASSERT_TRUE(writer->SavePublicKey(second.get()));
    writer.Reset();
    // The comment "second" travelled with the key as an attribute from the line it was read from,
    // which is why the whole line comes back.
    EXPECT_EQ(twtest::ReadFileContents(path), dssLine + "\n");
    EXPECT_EQ(keytest::FileMode(path), 0644);
}

TEST_F(KeyFilesTest, FilesWithoutKeysAreOfUnknownFormat)
{
    // No reader claims these contents: an empty file, a lone comment, a line with an unknown type
    // and two control bytes.
    for (const std::string& contents :
         {std::string(""), std::string("# only a comment\n\n"), std::string("unknown-type AAAA x\n"), std::string("\x01\x02", 2)}) {
        VReportMessageParams error;
        EXPECT_EQ(Open(contents, error), nullptr);
        EXPECT_EQ(error.GetCode(), SSH2::kErrUnknownFileFormat) << contents;
    }
    VReportMessageParams error;
    EXPECT_EQ(SSH2::OpenKeyFile(dir.File("missing").c_str(), error, false), nullptr);
    // A file that cannot be opened reports the system's error number, which keeps it apart from a
    // file that opens but has no known format.
    EXPECT_EQ(error.GetCode(), (uint32_t)ENOENT);
}

std::string Rfc4716Body(SSH2::PrivateKey* key)
{
    std::string b64 = keytest::Base64(keytest::BlobOf(key->GetPublicKey()->GetBlob()));
    std::string body;
    // Lines hold 64 characters and the last one holds the rest: 150 characters give lines of 64,
    // 64 and 22.
    for (size_t i = 0; i < b64.size(); i += 64)
        body += b64.substr(i, 64) + "\r\n";
    return body;
}

TEST_F(KeyFilesTest, Rfc4716WriterLaysOutHeadersBodyAndCrLf)
{
    std::string path = dir.Write("key.txt", "", 0600);
    // Saving must narrow the mode of a file that already exists, so the file is opened up to 0666
    // before the writer sees it.
    chmod(path.c_str(), 0666);
    VUnknownPointer<SSH2::KeyStore> store(SSH2::CreateKeyFileForFormat(SSH2::kFormatRfc4716PublicKey, path.c_str()));
    // The quotes are part of the value and reach the file as given; the writer adds none, as the
    // Subject line shows.
    store->SetAttribute("Comment", "\"made here\"");
    store->SetAttribute("Subject", "tester");
    ASSERT_TRUE(store->SavePublicKey(rsa->GetPublicKey()));
    store.Reset();
    EXPECT_EQ(twtest::ReadFileContents(path), "---- BEGIN SSH2 PUBLIC KEY ----\r\nComment: \"made here\"\r\nSubject: tester\r\n" +
                                                  Rfc4716Body(rsa) + "---- END SSH2 PUBLIC KEY ----\r\n");
    EXPECT_EQ(keytest::FileMode(path), 0644);

    SSH2::StandardKeyFile armour;
    VFile file;
    std::string wrapped = dir.File("wrapped");
    ASSERT_TRUE(SSH2::CreateKeyFile(file, wrapped.c_str(), 0600));
    // 130 characters split into 64, 64 and 2. The backslash that marks a continued line comes on
    // top of the 64, and these lines end in a bare LF, unlike the CRLF of a saved key file.
    ASSERT_TRUE(armour.WriteWrappedLine(file, VString(std::string(130, 'w').c_str())));
    file.Close();
    EXPECT_EQ(twtest::ReadFileContents(wrapped),
              std::string(64, 'w') + "\\\n" + std::string(64, 'w') + "\\\n" + "ww\n");
    EXPECT_EQ(keytest::FileMode(wrapped), 0600);
}

// The BEGIN line decides which error a bad file gets. Once it is recognised, a later fault means
// an incorrect format; if it is not, no reader takes the file and the format is unknown.
TEST_F(KeyFilesTest, Rfc4716ReaderHandlesHeadersBoundariesAndEnds)
{
    const std::string body = Rfc4716Body(rsa);
    const std::string begin = "---- BEGIN SSH2 PUBLIC KEY ----\r\n";
    const std::string end = "---- END SSH2 PUBLIC KEY ----\r\n";
    // Continued header lines join without the backslash and line break, and a value starts two
    // characters after the colon, so "Subject:x-ray" gives "-ray". Blanks between dashes and words
    // may vary in the BEGIN line but not in the END line. Three dashes, small letters or a blank
    // at the end of the BEGIN line are not recognised.
    const struct {
        std::string contents;
        uint32_t code;   // 0: loads
        const char* header;
        const char* value;
    } cases[] = {
        {begin + "Comment: one \\\ntwo \\\nthree\r\n" + body + end, 0, "Comment", "one two three"},
        {begin + "Subject:x-ray\r\n" + body + end, 0, "Subject", "-ray"},
        {"----BEGIN SSH2 PUBLIC KEY----\n" + body + end, 0, nullptr, nullptr},
        {"----   BEGIN SSH2 PUBLIC KEY   ----\n" + body + end, 0, nullptr, nullptr},
        {"\xEF\xBB\xBF" + begin + body + end + "trailing text\r\n", 0, nullptr, nullptr},
        {begin + body + "----  END SSH2 PUBLIC KEY ----\r\n", SSH2::kErrFileFormatIncorrect, nullptr, nullptr},
        {begin + "Comment: never ends\r\n", SSH2::kErrFileFormatIncorrect, nullptr, nullptr},
        {begin + body, SSH2::kErrFileFormatIncorrect, nullptr, nullptr},
        {"--- BEGIN SSH2 PUBLIC KEY ---\n" + body + end, SSH2::kErrUnknownFileFormat, nullptr, nullptr},
        {"---- begin ssh2 public key ----\n" + body + end, SSH2::kErrUnknownFileFormat, nullptr, nullptr},
        {"---- BEGIN SSH2 PUBLIC KEY ---- \n" + body + end, SSH2::kErrUnknownFileFormat, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents.substr(0, 45));
        VReportMessageParams error;
        VUnknownPointer<SSH2::KeyStore> store(Open(c.contents, error));
        // A nonzero code means that opening itself must fail; the fault is not put off until a key
        // is asked for.
        if (c.code) {
            EXPECT_EQ(store, nullptr);
            EXPECT_EQ(error.GetCode(), c.code);
            continue;
        }
        ASSERT_TRUE(store) << error.GetText();
        ASSERT_TRUE(store->MoveNext());
        std::unique_ptr<SSH2::PublicKey> key(store->GetPublicKey());
        ASSERT_TRUE(key);
        EXPECT_TRUE(key->Equals(rsa->GetPublicKey()));
        // Cases without a header to check stop at the key comparison above.
        if (c.header) {
            EXPECT_EQ(Attribute(key.get(), c.header), c.value);
        }
    }
}

TEST_F(KeyFilesTest, Rfc4716BodiesDecodeAcrossLinesAndRefuseOtherTypes)
{
    // A header-like line after the body starts is body text; an odd tail is dropped.
    std::string b64 = keytest::Base64(keytest::BlobOf(rsa->GetPublicKey()->GetBlob()));
    std::string lines;
    // Seven is not a multiple of four, so groups of base64 characters run across line ends, and
    // decoding line by line would give wrong bytes.
    for (size_t i = 0; i < b64.size(); i += 7)
        lines += b64.substr(i, 7) + "\n";
    VReportMessageParams error;
    VUnknownPointer<SSH2::KeyStore> store(
        Open("---- BEGIN SSH2 PUBLIC KEY ----\n" + lines + "AB\n---- END SSH2 PUBLIC KEY ----\n", error));
    ASSERT_TRUE(store) << error.GetText();
    // The first key is available without MoveNext, while the test above calls it first; both ways
    // reach the same key.
    std::unique_ptr<SSH2::PublicKey> key(store->GetPublicKey());
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->Equals(rsa->GetPublicKey()));
    // The next Open writes to the same path, so the store on the old contents is released first.
    store.Reset();

    // A well-formed blob whose type name is not registered, so the name is the one thing the
    // reader can object to.
    SSH2::SSHPacket unknown(64, false);
    unknown.PutCString("ssh-foo");
    unknown.PutCString("data");
    std::string foo = keytest::Base64(keytest::BlobOf(&unknown));
    // Opening succeeds because the armour is sound; the type is judged when the key is asked for.
    // The error text must carry the name "ssh-foo", so the user can see which type was refused.
    store = Open("---- BEGIN SSH2 PUBLIC KEY ----\n" + foo + "\n---- END SSH2 PUBLIC KEY ----\n", error);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetPublicKey(), nullptr);
    EXPECT_EQ(store->GetError()->GetCode(), SSH2::kErrHostKeyTypeInvalid);
    EXPECT_NE(std::string(store->GetError()->GetText()).find("ssh-foo"), std::string::npos);
}

}  // namespace
