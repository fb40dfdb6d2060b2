// The test-only fixed-key exchange the transport fuzz target uses: the
// library never offers it by itself, and once enabled a scripted server's
// bytes reach what follows the exchange (service accept, login answers).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_transport.h"
#include "ssh/kex/kex_framework.h"
#include "ssh/transport/fixed_key_test_kex.h"
#include "support/temp_dir.h"
#include "transport_harness.h"

namespace {

TEST(FixedKeyTestKex, OnlyAnEnablingProgramOffersItAndItReachesTheLogin)
{
    sshtest::StartTransportRuntime();
    VUnknownPointer<SSH2::IKexMethod> absent(SSH2::CreateKexMethod(SSH2::kFixedKeyTestKexName, nullptr));
    EXPECT_EQ(nullptr, absent);
    absent.Reset();
    {
        // Listed but not enabled: the name is not sent.
        sshtest::TransportSettings settings;
        settings.kex = std::string(SSH2::kFixedKeyTestKexName) + "," + settings.kex;
        sshtest::ScriptedTransportRun run(settings);
        run.Feed("SSH-2.0-OpenSSH_9.2\r\n", 512);
        EXPECT_EQ(std::string::npos, run.socket->written.find(SSH2::kFixedKeyTestKexName));
        EXPECT_NE(std::string::npos, run.socket->written.find("ecdh-sha2-nistp256"));
    }
    SSH2::EnableFixedKeyTestKex();
    SSH2::EnableFixedKeyTestKex();   // a second call adds nothing

    // The fuzz input (selector bytes first): identification, KEXINIT naming
    // the fixed-key exchange with "none" ciphers, the reply, NEWKEYS, the
    // service accept, a banner, a login failure and a success.
    const std::string input = twtest::FuzzRegressionInput("transport", "fixed-key-login");
    ASSERT_GT(input.size(), 2u);
    sshtest::TransportSettings settings;
    settings.kex = std::string(SSH2::kFixedKeyTestKexName) + "," + settings.kex;
    settings.ciphers = "none,aes128-ctr";
    settings.macs = "none,hmac-sha1";
    sshtest::ScriptedTransportRun run(settings);
    run.Feed(input.substr(2), 512);
    EXPECT_NE(std::string::npos, run.socket->written.find(SSH2::kFixedKeyTestKexName));
    EXPECT_FALSE(run.sink->disconnected) << run.sink->disconnectText;
    VString kex;
    EXPECT_TRUE(run.transport->GetNegotiatedKex(&kex));
    EXPECT_STREQ(SSH2::kFixedKeyTestKexName, kex.GetString());
    ASSERT_NE(nullptr, run.login);
    EXPECT_EQ((std::vector<int>{51, 52}), run.login->answers);
}

TEST(FixedKeyTestKex, AForcedCloseEndsATransportWhoseDisconnectIsHeldByTheKeyExchange)
{
    // The fuzz input: a packet header the client refuses while the key
    // exchange runs. Its DISCONNECT waits behind the exchange, and a forced
    // close used to wait with it, keeping the transport for good.
    sshtest::StartTransportRuntime();
    SSH2::EnableFixedKeyTestKex();
    const std::string input = twtest::FuzzRegressionInput("transport", "disconnect-held-by-key-exchange");
    ASSERT_GT(input.size(), 2u);
    sshtest::TransportSettings settings;
    settings.kex = std::string(SSH2::kFixedKeyTestKexName) + "," + settings.kex;
    sshtest::ScriptedTransportRun run(settings);
    run.Feed(input.substr(2), input.size());
    EXPECT_FALSE(run.sink->disconnected);
    run.transport->Close(true);
    run.RunDeferred();
    EXPECT_TRUE(run.sink->disconnected);
}

}  // namespace
