// The system and passive replies of a live vsftpd: SYST names the type and
// the address a PASV or EPSV reply gives accepts the data connection.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "engine/os/operating_system_types.h"
#include "engine/replies/server_replies.h"
#include "foundation/addresses/numeric_host_address.h"
#include "support/vsftpd_peer.h"

namespace {

// The control connection of the test: blocking, one reply at a time.
class Control {
public:
    explicit Control(int fd) : fd_(fd) {}
    ~Control()
    {
        if (fd_ >= 0)
            close(fd_);
    }

    // The last line of the next reply ("ddd text"), after any "ddd-" lines.
    std::string Reply()
    {
        for (;;) {
            std::string line = Line();
            if (line.size() < 4 || line[3] != '-')
                return line;
        }
    }
    std::string Command(const std::string& text)
    {
        std::string wire = text + "\r\n";
        if (send(fd_, wire.data(), wire.size(), MSG_NOSIGNAL) != ssize_t(wire.size()))
            return "";
        return Reply();
    }

private:
    std::string Line()
    {
        std::string line;
        char c;
        while (recv(fd_, &c, 1, 0) == 1) {
            if (c == '\n')
                break;
            if (c != '\r')
                line += c;
        }
        return line;
    }
    int fd_;
};

class VsftpdReplies : public ::testing::Test {
protected:
    void SetUp() override
    {
        TW_START_PEER_OR_SKIP(vsftpd_);
        control_.reset(new Control(twtest::ConnectTcp(vsftpd_.host(), vsftpd_.port())));
        ASSERT_EQ(control_->Reply().substr(0, 3), "220");
        ASSERT_EQ(control_->Command("USER " + vsftpd_.user()).substr(0, 3), "331");
        ASSERT_EQ(control_->Command("PASS " + vsftpd_.password()).substr(0, 3), "230") << vsftpd_.Log();
        peer_ = CreateAddressFromNumericHostW(L"127.0.0.1", uint16_t(vsftpd_.port()));
    }

    // The data address of a passive reply accepts a connection, and the
    // server then sends the listing over it.
    void ExpectDataConnection(const std::string& command, bool extended)
    {
        std::string reply = control_->Command(command);
        VUnknownPointer<IInternetAddress> data(
            ParsePassiveReply(reply.c_str(), reply.size(), false, peer_, extended));
        ASSERT_TRUE(data) << reply;
        EXPECT_TRUE(data->IsLoopback());
        int fd = twtest::ConnectTcp("127.0.0.1", data->GetPort());
        ASSERT_GE(fd, 0) << reply;
        EXPECT_EQ(control_->Command("LIST").substr(0, 3), "150");
        char buffer[4096];
        while (read(fd, buffer, sizeof buffer) > 0) {
        }
        close(fd);
        EXPECT_EQ(control_->Reply().substr(0, 3), "226");
    }

    twtest::VsftpdPeer vsftpd_;
    std::unique_ptr<Control> control_;
    VUnknownPointer<IInternetAddress> peer_;
};

TEST_F(VsftpdReplies, SystemReplyNamesUnix)
{
    std::string reply = control_->Command("SYST");
    int type = 0;
    ASSERT_TRUE(ParseSystemReply(reply.c_str(), reply.size(), false, &type)) << reply;
    EXPECT_EQ(type, kOsUnix);
    EXPECT_STREQ(GetOperatingSystemTypeName(type), "UNIX");
}

TEST_F(VsftpdReplies, PassiveAddressAcceptsTheDataConnection)
{
    ExpectDataConnection("PASV", false);
}

TEST_F(VsftpdReplies, ExtendedPassivePortAcceptsTheDataConnection)
{
    ExpectDataConnection("EPSV", true);
}

}  // namespace
