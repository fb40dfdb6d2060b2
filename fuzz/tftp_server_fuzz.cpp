// The TFTP server and its transactions as the network plays them: the
// server and every transaction get a scripted datagram socket, and the
// input is messages (fuzz::Messages). The first picks the options: bit 0
// restricts the server to registered hosts, bit 1 registers the client's
// host, bit 2 keeps a log. Each later message is a kind byte and a
// datagram: bits 0-2 name the socket (0 the server's, n the n-th
// transaction's), bits 3-4 the sender (the client, the client from another
// port, another host, a second client), bits 5-6 what happens (the
// datagram arrives, the read fails, the read ends as closed, the sends
// fail), and bit 7 runs the retransmission timer afterwards (with no
// datagram when the kind byte is all the message holds). The download
// folder holds files of 0, 100, 512, 1100 bytes and a folder; uploads go to
// an upload folder emptied for each input. Every datagram the server sends
// must read back as DATA of at most 512 bytes, ACK or ERROR.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "foundation/addresses/address_factory.h"
#include "fuzz_pump.h"
#include "fuzz_support.h"
#include "halyard/runtime/threaded_selector.h"
#include "halyard/tftp/tftp_packet.h"
#include "halyard/tftp/tftp_server.h"
#include "net/net_status.h"
#include "net/scripted_socket.h"

namespace {

using nettest::DatagramSocket;

// This input's sockets, the server's first.
std::vector<VUnknownPointer<DatagramSocket>>& Sockets()
{
    static auto* made = new std::vector<VUnknownPointer<DatagramSocket>>;
    return *made;
}

ISocket* MakeSocket()
{
    VUnknownPointer<DatagramSocket> socket(new DatagramSocket);
    Sockets().push_back(socket);
    return socket.Detach();
}

const char kClient[] = "192.0.2.1";
// What a datagram socket's reads and sends fail with: ECONNREFUSED after an
// ICMP port unreachable, ENETUNREACH.
const uint32_t kRefused = 111;
const uint32_t kUnreachable = 101;

struct Folders {
    std::string upload, download;
};

void Fill(const std::string& path, size_t size)
{
    std::string bytes(size, 'x');
    for (size_t i = 0; i < size; i++)
        bytes[i] = char('a' + i % 26);
    FILE* file = fopen(path.c_str(), "wb");
    if (!file || (size && fwrite(bytes.data(), 1, size, file) != size))
        abort();
    fclose(file);
}

const Folders& Runtime()
{
    static Folders* folders = [] {
        fuzz::StartTransportRuntime();
        GlobalConfig* global = fuzz::TerminalConfiguration();
        auto* made = new Folders;
        std::string base = fuzz::ScratchFolder() + "/tftp";
        made->upload = base + "/up";
        made->download = base + "/down";
        for (const std::string& folder : {base, made->upload, made->download, made->download + "/sub"})
            mkdir(folder.c_str(), 0700);
        Fill(made->download + "/empty", 0);
        Fill(made->download + "/small", 100);
        Fill(made->download + "/block", 512);
        Fill(made->download + "/three", 1100);
        Fill(made->download + "/sub/inner", 20);
        global->SetText("TFTP Server Upload Directory", made->upload.c_str());
        global->SetText("TFTP Server Download Directory", made->download.c_str());
        global->SetFlag("Launch New Windows in a Separate Process", false);
        global->SetNumber("Tftp Server Port", 69);
        Halyard::SetPollThreadSocketMaker(MakeSocket);
        // Every timer pass checks and every packet is due again at once.
        Halyard::TftpTimings timings;
        timings.tickMs = 0;
        timings.retransmitMs = 0;
        Halyard::SetTftpTimings(timings);
        return made;
    }();
    return *folders;
}

void CheckSent(IBuffer* datagram)
{
    Halyard::TftpTransferPacket packet;
    if (Halyard::ParseTftpTransferPacket(datagram->GetData(), datagram->GetDataLength(), packet) !=
            Halyard::TftpParse::kOk ||
        (packet.opcode != Halyard::kTftpData && packet.opcode != Halyard::kTftpAck &&
         packet.opcode != Halyard::kTftpError) ||
        packet.dataLength > Halyard::kTftpBlockSize)
        abort();
}

// Completes every send made so far, as `status` says; sends made meanwhile too.
void CompleteSends(uint32_t status)
{
    for (bool more = true; more;) {
        more = false;
        for (size_t i = 0; i < Sockets().size(); i++) {
            VUnknownPointer<DatagramSocket> socket = Sockets()[i];
            while (!socket->writes.empty()) {
                auto write = std::move(socket->writes.front());
                socket->writes.erase(socket->writes.begin());
                CheckSent(write.second);
                VUnknownPointer<ISocketSink> sink = socket->sink;
                if (sink)
                    sink->OnWrite(write.first, status, write.second, status ? 0 : write.second->GetDataLength());
                more = true;
            }
        }
    }
}

IInternetAddress* Sender(int which)
{
    static const struct {
        const char* host;
        uint16_t port;
    } kSenders[] = {{kClient, 1069}, {kClient, 2000}, {"198.51.100.7", 1069}, {kClient, 1070}};
    return CreateAddressFromNumericHost(kSenders[which].host, kSenders[which].port);
}

void Play(uint8_t kind, const uint8_t* bytes, size_t length)
{
    std::vector<VUnknownPointer<DatagramSocket>>& sockets = Sockets();
    if (sockets.empty())
        return;
    VUnknownPointer<DatagramSocket> socket = sockets[(kind & 7) % sockets.size()];
    VUnknownPointer<IInternetAddress> source(Sender(kind >> 3 & 3));
    std::string datagram(reinterpret_cast<const char*>(bytes), length);
    switch (kind >> 5 & 3) {
    case 0:
        // A timer message of the kind byte alone carries no datagram.
        if (length > 0 || !(kind & 0x80))
            socket->FeedFrom(datagram, source);
        break;
    case 1: socket->FeedFrom(datagram, source, kRefused); break;
    case 2: socket->FeedFrom(datagram, source, kStatusOperationAborted); break;
    default: CompleteSends(kUnreachable); break;
    }
    CompleteSends(0);
    if (kind & 0x80) {
        QCoreApplication::processEvents();
        CompleteSends(0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Folders& folders = Runtime();
    std::vector<std::pair<const uint8_t*, size_t>> messages = fuzz::MessageList(data, size);
    if (messages.empty() || messages[0].second == 0)
        return 0;
    const uint8_t options = messages[0].first[0];
    fuzz::EmptyFolder(folders.upload);
    GlobalConfig* global = GetGlobalConfig();
    global->SetFlag("Restrict Connections To TFTP Server", options & 1);
    global->SetText("Tftp Log File", options & 4 ? "/dev/null" : "");
    VReportMessageParams report;
    if (options & 2)
        Halyard::RegisterTftpHost(kClient, report);
    if (!Halyard::StartTftpServer(report))
        abort();
    for (size_t i = 1; i < messages.size(); i++)
        if (messages[i].second > 0)
            Play(messages[i].first[0], messages[i].first + 1, messages[i].second - 1);
    Halyard::StopTftpServer();
    CompleteSends(0);
    if (options & 2)
        Halyard::UnregisterTftpHost(kClient);
    for (auto& socket : Sockets())
        socket->SetSink(nullptr);
    Sockets().clear();
    return 0;
}
