// What the transfer tests against a live vsftpd share: the test's own
// engine application installed, the server started, an FTP session of its
// account in the session cache and an empty folder of that account's in its
// home; all of it undone after the test.
#pragma once

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "../../config/model/test_protocols.h"
#include "../../engine/transfer/transfer_harness.h"
#include "engine/ftp/ftp_connection.h"
#include "foundation/runtime/resolver.h"
#include "support/temp_dir.h"
#include "support/vsftpd_peer.h"
#include "widgets/widget_test_support.h"

namespace twtest {

// `TestApp` is an EngineTestApp made for the test.
template <class TestApp>
class VsftpdTransferTest : public ::testing::Test {
protected:
    // The remote folder is "<home>/<folder>-<pid>"; the session is named
    // `sessionName` (null: no name of its own).
    explicit VsftpdTransferTest(const char* folder, const char* sessionName = nullptr)
        : m_folder(folder), m_sessionName(sessionName)
    {
    }

    void SetUp() override
    {
        App();
        if (!GetDeferredProcedureDispatcher())
            CreateDeferredProcedureDispatcher();
        m_app = VUnknownPointer<TestApp>(new TestApp);
        SetApp(m_app);
        TW_START_PEER_OR_SKIP(m_peer);
        if (!GetProcessResolver())
            StartProcessResolver();
        m_app->GetGlobalConfig()->SetFlag("Auto Save Options", false);
        RegisterFileClientProtocols();
        RegisterFtpConnections();
        m_id = AddFtpSession(m_peer, "Work/vsftpd", m_sessionName, m_withPassword);
        ASSERT_NE(m_id, 0u);
        m_remote = m_peer.home() + "/" + m_folder + "-" + std::to_string(getpid());
        RemoveTree(m_remote);
        mkdir(m_remote.c_str(), 0777);
        // vsftpd writes as the account, so the folder must be its own.
        if (struct passwd* account = getpwnam(m_peer.user().c_str()))
            chown(m_remote.c_str(), account->pw_uid, account->pw_gid);
    }
    void TearDown() override
    {
        if (!m_remote.empty())
            RemoveTree(m_remote);
        while (m_id && GetSessionCache()->GetUseCount(m_id) > 0)
            GetSessionCache()->Release(m_id);
        UnregisterProtocols();
        SetApp(nullptr);
    }

    // Before SetUp: false leaves the password out of the session.
    bool m_withPassword = true;
    VsftpdPeer m_peer;
    VUnknownPointer<TestApp> m_app;
    uint32_t m_id = 0;
    std::string m_remote;

private:
    std::string m_folder;
    const char* m_sessionName;
};

}  // namespace twtest
