// A whole FTP session as the server plays it: the greeting, login, FEAT,
// OPTS, SYST, PWD, CWD, SIZE, STAT, SITE, a listing, a download and an
// upload over passive data connections, then the file commands. The first
// byte picks options: bit 0 turns machine listings off, bit 1 makes the
// transfers binary, bits 2 and 3 ask for explicit and implicit TLS (the
// server's end played by ftp_script.h), bit 4 makes the data connections
// active, bit 5 checks the server's certificate (the self-signed one fails
// the check), bit 6 ends TLS on the control connection after the login
// (CCC) and bit 7 keeps the data connections in the clear. The rest is
// messages, each a 2-byte big-endian length whose top bit sends it down the
// current data connection instead of the control connection. An empty data
// message ends the data connection.
#include <string>

#include "filesystems/ftp/ftp.h"
#include "fuzz_pump.h"
#include "fuzz_support.h"
#include "filesystems/recording_ftp_sink.h"
#include "ftp_script.h"

namespace {

class Session {
public:
    Session(const uint8_t* data, size_t size) : script(data, size) { sink->activeAllowed = false; }
    ~Session()
    {
        ftp->Close(0);
        ftp.Reset();
    }

    // Waits for an answer in `slot` (any answer when empty) while the
    // server has messages; false when the call was refused or none came.
    bool Await(uint32_t result, const char* slot = "")
    {
        if (result != kFtpPending)
            return result == 0;
        size_t before = Count(slot);
        while (Count(slot) == before && script.Next()) {
        }
        return Count(slot) > before;
    }
    uint32_t Last(const char* slot) { return sink->Last(slot) ? sink->Last(slot)->status : 0xFFFFFFFFu; }

    // A download: reads until the end of the data or of the messages.
    void Download()
    {
        for (;;) {
            VUnknownPointer<IBuffer> buffer(new VBasicBuffer(4096));
            if (!Await(ftp->Read(buffer), "DataRead") || Last("DataRead") != 0 ||
                sink->Last("DataRead")->number == 0)
                break;
        }
    }
    // A listing: every line as it comes, until the final reply.
    void Listing()
    {
        size_t before = Count("ListingComplete");
        do {
            std::string line;
            bool machine = false, utf8 = false;
            while (ftp->NextListingLine(line, machine, utf8) == 0) {
            }
        } while (Count("ListingComplete") == before && script.Next());
    }

    VUnknownPointer<ftptest::RecordingFtpSink> sink{new ftptest::RecordingFtpSink};
    fuzz::FtpScript script;
    VUnknownPointer<FTP> ftp{new FTP(sink, script.sockets)};

private:
    size_t Count(const char* slot) { return *slot ? sink->Count(slot) : sink->calls.size(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz::StartTransportRuntime();
    const bool noMachineListing = data[0] & 1;
    const uint32_t ascii = (data[0] & 2) ? 0 : kFtpAscii;
    Session s(data + 1, size - 1);
    FTP& ftp = *s.ftp;
    const int tls = data[0] & 4 ? kFtpTlsExplicit : data[0] & 8 ? kFtpTlsImplicit : kFtpTlsNone;
    ftp.Initialize(tls, nullptr, !(data[0] & 0x20), data[0] & 0x40, data[0] & 0x80, false);
    ftp.SetDataConnectionType(data[0] & 0x10 ? kFtpActive : kFtpPassive);
    if (!s.Await(ftp.Connect("ftp.example", 21, noMachineListing), "Connected") || s.Last("Connected") != 0)
        return 0;
    s.Await(ftp.SendLogin("user", kFtpUser));
    s.Await(ftp.SendLogin("secret", kFtpPass));
    s.Await(ftp.Features());
    s.Await(ftp.EnableUtf8());
    s.Await(ftp.System());
    s.Await(ftp.PrintDirectory());
    s.Await(ftp.ChangeDirectory("pub"));
    s.Await(ftp.Size("file.bin", kFtpTypeBinary));
    s.Await(ftp.Stat("file.bin", 0));
    s.Await(ftp.Site("CHMOD 644 file.bin"));
    s.Await(ftp.SendCommand("HELP"));

    if (s.Await(ftp.List(kFtpListAll | kFtpListLong, nullptr), "ListingOpened") && s.Last("ListingOpened") == 0)
        s.Listing();

    if (s.Await(ftp.OpenTransfer("file.bin", ascii, "100"), "TransferOpened") && s.Last("TransferOpened") == 0) {
        s.Download();
        s.Await(ftp.CloseTransfer(), "TransferClosed");
    }
    if (s.Await(ftp.OpenTransfer("up.txt", kFtpUpload | ascii, nullptr), "TransferOpened") &&
        s.Last("TransferOpened") == 0) {
        static const char kText[] = "one\ntwo\r\nthree\n";
        VUnknownPointer<IBuffer> buffer(new VBasicBuffer(kText, sizeof kText - 1));
        uint32_t written = 0;
        s.Await(ftp.Write(buffer, &written), "DataWritten");
        s.Await(ftp.CloseTransfer(), "TransferClosed");
    }

    s.Await(ftp.Rename("a", "b"));
    s.Await(ftp.Delete("b"));
    s.Await(ftp.MakeDirectory("new"));
    s.Await(ftp.RemoveDirectory("new"));
    s.Await(ftp.ChangeToParentDirectory());
    s.Await(ftp.Noop());
    return 0;
}
