// A file that cannot be opened is reported under the name of the side that
// failed, and a server that says nothing of why still gives a whole
// message. The remote side is a site whose files are the local disk, which
// can refuse every open without a word, as no real server here can be made to.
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

class TransferOpenFailureTest : public ::testing::TestWithParam<OpenFailureCase> {
protected:
    void SetUp() override
    {
        scope_.App().configurationFolder = dir_.File("cfg");
        twtest::RegisterFileClientProtocols();
        RegisterConnectionFactory("SFTP", LocalSiteConnection::Create);
        LocalSiteConnection::RefusesOpensSilently() = false;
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

}  // namespace
