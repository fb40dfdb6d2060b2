// A file that cannot be opened is reported under the name of the side that
// failed, and a server that says nothing of why still gives a whole
// message; a read that fails mid-file leaves no later data in its place.
// The remote side is a site whose files are the local disk, which can
// refuse every open without a word, or fail one read among several in
// flight, as no real server here can be made to.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "../../config/model/test_protocols.h"
#include "../engine_test_app.h"
#include "../fake_connection.h"
#include "support/case_names.h"
#include "support/temp_dir.h"
#include "engine/session/session_cache.h"
#include "transfer_harness.h"

namespace {

using twtest::LocalSiteConnection;
using twtest::PathItem;

struct OpenFailureCase {
    const char* name;
    bool upload;
    bool silentServer;
    const char* file;   // the name copied
    const char* text;   // in the job's error
};
void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }

class SiteTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scope_.App().configurationFolder = dir_.File("cfg");
        twtest::RegisterFileClientProtocols();
        RegisterConnectionFactory("SFTP", LocalSiteConnection::Create);
        LocalSiteConnection::RefusesOpensSilently() = false;
        LocalSiteConnection::FailingRead() = 0;
        VUnknownPointer<SessionConfig> config(new SessionConfig);
        config->SetSessionPath("Work/site");
        config->SetTransferProtocolName("SFTP");
        VReportMessageParams errors;
        ASSERT_TRUE(GetSessionCache()->AddSession(config, &id_, &errors)) << errors.GetText();
        local_ = dir_.File("local");
        site_ = dir_.File("site");
        mkdir(local_.c_str(), 0755);
        mkdir(site_.c_str(), 0755);
    }
    void TearDown() override
    {
        LocalSiteConnection::RefusesOpensSilently() = false;
        LocalSiteConnection::FailingRead() = 0;
        while (GetSessionCache()->GetUseCount(id_) > 0)
            GetSessionCache()->Release(id_);
        RegisterConnectionFactory("SFTP", nullptr);
        twtest::UnregisterProtocols();
    }

    twtest::EngineAppScope scope_;
    twtest::TempDir dir_{"xfer-open"};
    uint32_t id_ = 0;
    std::string local_;
    std::string site_;
};

class TransferOpenFailureTest : public SiteTransferTest, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(TransferOpenFailureTest, TheErrorNamesTheFileThatFailed)
{
    const OpenFailureCase& c = GetParam();
    std::string localPath = local_ + "/" + c.file;
    std::string sitePath = site_ + "/" + c.file;
    if (!c.upload) {
        twtest::WriteFile(sitePath, "here");
        // A local name that leads into a folder that does not exist.
        if (!c.silentServer) {
            ASSERT_EQ(symlink("/nonexistent-folder/file", localPath.c_str()), 0);
        }
    }
    TransferRequest request(c.upload ? 0 : id_, {PathItem(c.upload ? localPath : sitePath, FileAttributes::kRegularFile, 4)},
                            c.upload ? id_ : 0, {PathItem(c.upload ? site_ : local_, FileAttributes::kFolder)}, 0);
    request.existingFileAction = 1;
    request.transferMode = 2;
    LocalSiteConnection::RefusesOpensSilently() = c.silentServer;
    twtest::RecordingTransferSink sink;
    twtest::RunTransfer(request, sink, 30000);
    ASSERT_TRUE(sink.done);
    EXPECT_EQ(sink.result, kEngineFailureReported) << sink.Log();
    ASSERT_EQ(sink.errors.size(), 1u) << sink.Log();
    const std::string& error = sink.errors[0];
    EXPECT_NE(error.find(c.text), std::string::npos) << error;
    // A local file that failed is named by its own path.
    if (!c.silentServer) {
        EXPECT_NE(error.find(localPath), std::string::npos) << error;
        EXPECT_EQ(error.find(sitePath), std::string::npos) << error;
    }
    EXPECT_EQ(error.find("%1"), std::string::npos) << error;
    EXPECT_EQ(sink.Log().find("%1"), std::string::npos) << sink.Log();
}

INSTANTIATE_TEST_SUITE_P(
    Sides, TransferOpenFailureTest,
    ::testing::Values(
        // The local file went between the choice and the open.
        OpenFailureCase{"local_source", true, false, "gone.txt", "Failed to open source file for reading."},
        OpenFailureCase{"local_destination", false, false, "present.txt", "Failed to open target file for writing."},
        // The result is all there is to tell.
        OpenFailureCase{"silent_server", false, true, "present.txt",
                        "File present.txt could not be opened by server.  Permission denied"}),
    twtest::NameOfCase());

// The reads behind the failed one have answered already; their blocks must
// not take its place, or the copy (and a resume from its length) holds
// later bytes where the failed ones belong.
TEST_F(SiteTransferTest, AReadFailingAmongSeveralInFlightLeavesNoLaterDataInItsPlace)
{
    std::string data(300000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + (i >> 12));
    std::string sitePath = site_ + "/big.bin";
    twtest::WriteFile(sitePath, data);
    TransferRequest request(id_, {PathItem(sitePath, FileAttributes::kRegularFile, data.size())}, 0,
                            {PathItem(local_, FileAttributes::kFolder)}, 0);
    request.existingFileAction = 1;
    request.transferMode = 2;
    LocalSiteConnection::FailingRead() = 3;
    twtest::RecordingTransferSink sink;
    twtest::RunTransfer(request, sink, 30000);
    ASSERT_TRUE(sink.done);
    EXPECT_TRUE(sink.Logged("An error occurred attempting to read the transfer file")) << sink.Log();
    // What arrived, whether the file failed or was taken up again after
    // the failure, is the source's own bytes from the start.
    std::string copy = twtest::ReadFileContents(local_ + "/big.bin");
    ASSERT_LE(copy.size(), data.size()) << sink.Log();
    EXPECT_TRUE(copy == data.substr(0, copy.size())) << "the copy holds bytes from elsewhere in the file\n"
                                                      << sink.Log();
}

}  // namespace
