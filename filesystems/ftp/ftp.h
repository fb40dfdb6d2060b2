// The FTP protocol engine: one control connection to one server, over
// plain TCP or TLS (implicit, or explicit with AUTH TLS), and the data
// connections of its listings and transfers, passive or active.
//
// Requests are made and answered on the thread that runs the process's
// selector; each reply or connection event gives exactly one call on the
// sink. A request made while another is outstanding gets kFtpBusy.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "filesystems/ftp/ftp_replies.h"
#include "filesystems/ftp/ftp_sink.h"
#include "filesystems/ftp/ftp_status.h"
#include "foundation/base/unknown.h"
#include "net/certificate.h"
#include "net/socket.h"
#include "net/tls_context.h"

class FtpSocketLink;
class FtpTimers;
class VListenSocket;

// List flags.
enum : uint32_t {
    kFtpListAll = 0x1,          // "a"
    kFtpListDirectory = 0x10,   // "d"
    kFtpListLong = 0x200,       // "l"
    kFtpListFollow = 0x400,     // "L"
};

// Transfer flags.
enum : uint32_t {
    kFtpUpload = 0x2,
    kFtpAscii = 0x10,
    kFtpPrepared = 0x1000,
};

enum FtpTlsMode { kFtpTlsNone = 0, kFtpTlsImplicit = 1, kFtpTlsExplicit = 2 };
enum FtpLoginKind { kFtpUser = 0, kFtpPass = 1, kFtpAcct = 2 };
enum FtpDataType { kFtpTypeAscii = 0, kFtpTypeBinary = 2 };
enum FtpDataConnection { kFtpActive = 1, kFtpPassive = 2 };

class FTP : public VUnknown<IUnknown> {
public:
    // Holds references to both; a null provider gives selector sockets.
    FTP(IFtpSink* sink, IFtpSocketProvider* provider);
    ~FTP() override;
    FTP(const FTP&) = delete;
    FTP& operator=(const FTP&) = delete;

    bool Initialize(int tlsMode, VCertificate* clientCertificate, bool disableCertificateVerification, bool useCcc,
                    bool clearDataChannel, bool useControlAddress);
    uint32_t Connect(const char* host, uint16_t port, bool disableMachineListing);
    uint32_t SetSink(IFtpSink* sink);
    uint32_t SendLogin(const char* text, int kind);
    void Abort(uint32_t status);
    void Close(uint32_t timeoutSeconds);
    void GetLastReply(std::string& text, bool& utf8) const;

    bool IsConnected() const { return m_connected; }
    // Why the control connection was lost last (the server's 421, a socket
    // error, the engine's own time-out), 0 while it stands.
    uint32_t GetControlLostStatus() const { return m_controlLostStatus; }
    bool IsUtf8InEffect() const { return m_utf8InEffect; }
    bool AreFeaturesKnown() const { return m_featuresKnown; }
    bool IsUtf8Announced() const { return m_features.utf8; }
    bool IsModifyTimeAnnounced() const { return m_features.mfmt; }
    bool IsModificationTimeAnnounced() const { return m_features.mdtm; }
    bool CanUseMachineListing() const { return m_features.machineListing && !m_disableMachineListing; }

    uint32_t List(uint32_t flags, const char* path);
    // 0 with a line, kFtpPending while more may come, kFtpNoMoreLines at the end.
    uint32_t NextListingLine(std::string& line, bool& machineFormat, bool& utf8);
    uint32_t EndListing();

    uint32_t OpenTransfer(const char* path, uint32_t flags, const char* restart);
    uint32_t Read(IBuffer* buffer);
    uint32_t Write(IBuffer* buffer, uint32_t* bytes);
    uint32_t CloseTransfer();
    uint32_t PrepareDataChannel(int type, IInternetAddress* address);

    uint32_t Rename(const char* from, const char* to);
    uint32_t Delete(const char* path);
    uint32_t RemoveDirectory(const char* path);
    uint32_t MakeDirectory(const char* path);
    uint32_t ChangeDirectory(const char* path);
    uint32_t ChangeToParentDirectory();
    uint32_t PrintDirectory();
    uint32_t Site(const char* text);
    uint32_t System();
    uint32_t Features();
    uint32_t EnableUtf8();
    uint32_t Noop();
    uint32_t Size(const char* path, int type);
    uint32_t SendCommand(const char* text);
    uint32_t Stat(const char* path, uint32_t flags);

    void SetDataConnectionType(int type);
    // Makes the listening socket of an active data connection (a new
    // reference); null gives the real one. For a harness that plays the
    // server.
    static void SetListenSocketMaker(ISocket* (*maker)());
    // The local ports PORT and EPRT may offer (both inclusive); 0 and 0, or
    // a minimum above the maximum, leave the choice to the system.
    void SetPortRange(uint16_t minimum, uint16_t maximum);
    // How long each exchange may wait for the server (connect, greeting,
    // TLS negotiation, a reply, the data connection); 0 waits for ever.
    void SetReplyTimeout(uint32_t seconds) { m_replyTimeout = seconds; }
    // True while a wait for the server runs under that time-out, which ends
    // it with a reason naming what was awaited.
    bool TimesTheServersAnswer() const { return m_replyTimeout != 0 && IsWaitingOnServer(); }
    // Which attempt the next Connect is ("attempt 2 of 21"), for its
    // "Connecting to" line; empty for none.
    void SetConnectAttempt(const std::string& text) { m_connectAttempt = text; }
    // For the sockets made from now on.
    uint32_t SetBufferSize(uint32_t value, bool receive);

    // From the socket links and timers.
    void OnSocketConnect(FtpSocketLink* link, uint32_t status);
    void OnSocketRead(FtpSocketLink* link, uint32_t status, IBuffer* buffer);
    void OnSocketWrite(FtpSocketLink* link, uint32_t status, IBuffer* buffer, uint32_t written);
    void OnSocketAccept(uint32_t status, ISocket* accepted, IInternetAddress* peer);
    void OnSslShutdown(FtpSocketLink* link, uint32_t status);
    void OnPeerShutdown(FtpSocketLink* link);
    void OnTimer(unsigned id);

private:
    enum class Op { None, Connect, Login, Simple, Rename, Data, Prepare, Quit };
    enum class Simple { Delete, Rmd, Mkd, Cwd, Pwd, Site, Syst, Feat, Opts, Noop, Size, Command, MachineStat };
    enum class DataKind { Listing, Stat, Transfer };
    enum class Step {
        None, Greeting, Auth, Handshake, Pbsz, Prot, User, Pass, Acct, Ccc, CccShutdown, Type, Command, Rnfr, Rnto,
        Passive, Port, Connecting, Rest, Transfer, Running
    };

    struct DataOp {
        DataKind kind = DataKind::Transfer;
        std::string command;        // "LIST -la x", "RETR x"...
        std::string rest;           // restart offset, or empty
        bool ascii = false;
        bool upload = false;
        bool prepared = false;
        bool passive = true;
        bool retried = false;
        bool opened = false;        // the sink heard Opened
        bool dataEnded = false;     // the data connection ended
        bool closeRequested = false;
        bool finalReceived = false;
        bool machineFormat = false;
        bool tlsDone = false;       // the data connection is ready for data
        bool dataConnected = false;
        bool preliminary = false;   // the 1xx came
        std::string refused;        // why a data connection was refused
        uint32_t finalStatus = 0;
        uint32_t dataError = 0;     // a listing's data connection failed
        uint32_t writesOutstanding = 0;
        bool readOutstanding = false;   // a download's read waits for the server's data
        // A binary upload over TLS: the bytes past the last whole record of
        // the writes so far, sent with the next write or before the close.
        std::string recordTail;
        uint32_t tailError = 0;     // the sending of the last tail failed
        std::string partialLine;
        std::vector<std::string> statLines;
    };

    uint32_t CheckIdle() const;
    uint32_t StartSimple(Simple kind, const std::string& command, const std::string& typeFirst = std::string());
    uint32_t StartData(DataOp op, const std::string& typeWanted);
    void Send(const std::string& command, const std::string& logged = std::string());
    // (Re)starts the wait for the server's next step.
    void ArmReplyTimer();
    // Data moved on the data connection: the wait starts again.
    void NoteDataProgress();
    // At the timer: true when the wait has lasted the whole time-out, else
    // the timer runs on for what is left.
    bool ReplyWaitOver();
    bool IsWaitingOnServer() const;
    std::string AwaitedStage() const;
    // An engine failure whose reason (logged already) stands for the last
    // reply.
    void SetFailureReason(const std::string& text);
    void Log(uint32_t kind, const std::string& text);
    // " (attempt 2 of 21)" for the lines of the connection, before their
    // stop; empty without an attempt.
    std::string AttemptSuffix() const { return m_connectAttempt.empty() ? "" : " (" + m_connectAttempt + ")"; }
    void ReadControl();
    void HandleReply(const FtpReply& reply);
    void HandleConnectReply(const FtpReply& reply);
    void HandleLoginReply(const FtpReply& reply);
    void HandleSimpleReply(const FtpReply& reply);
    void HandleDataReply(const FtpReply& reply);
    void HandlePrepareReply(const FtpReply& reply);
    void FinishSimple(uint32_t status, const FtpReply& reply);
    void FinishConnect(uint32_t status);
    void FinishLogin(uint32_t status, bool pause);
    void StartTlsOnControl();
    // The refused certificate and why, into the log; the line naming it.
    std::string LogCertificateRefusal(uint32_t status);
    void EndControlTls();
    void AfterSecurity();
    // The control connection is gone: fails what is outstanding.
    void ControlLost(uint32_t status);
    void DropControl();

    // Data connections.
    void SendDataSetup();
    void SendTransferCommand();
    bool OpenPassive(const FtpReply& reply);
    bool OpenActive();
    // A listener on the address's port; false, leaving none, when it is taken.
    bool ListenOn(IInternetAddress* address);
    void DataSetupFailed(uint32_t status);
    void DataConnected();
    void CheckDataOpened();
    void StartDataTls();
    void ReadListing();
    void TakeListingBytes(const char* data, size_t length, bool end);
    void CheckDataDone();
    void FailData(uint32_t status);
    void DropData();
    // Detaches the link, closes the socket and gives it back to the provider.
    void DropSocket(VUnknownPointer<FtpSocketLink>& link, VUnknownPointer<ISocket>& socket);
    void ReportDataOpened(uint32_t status);
    void ReportDataDone(uint32_t status);
    // The kind's answer for a data command that opened (done false) or
    // ended; a failure before the open is an open's answer.
    void TellDataSink(IFtpSink* sink, DataKind kind, bool done, uint32_t status, const char* statText = "");
    ISocket* NewSocket(FtpSocketLink* link);
    std::string TypeCommand(bool ascii) const;
    uint32_t TlsFlags() const;

    VUnknownPointer<IFtpSink> m_sink;
    VUnknownPointer<IFtpSocketProvider> m_provider;
    std::unique_ptr<FtpTimers> m_timers;
    VUnknownPointer<VCertificate> m_clientCertificate;
    int m_tlsMode = kFtpTlsNone;
    bool m_noVerify = false;
    bool m_useCcc = false;
    bool m_clearData = false;
    bool m_useControlAddress = false;
    bool m_initialized = false;

    std::string m_host;
    std::string m_connectAttempt;
    uint16_t m_port = 0;
    bool m_everConnected = false;
    bool m_connected = false;
    bool m_disableMachineListing = false;
    bool m_tlsOnControl = false;
    bool m_peerShutdown = false;   // the server ended TLS on the control connection
    bool m_protectData = false;
    bool m_utf8InEffect = false;
    bool m_featuresKnown = false;
    FtpFeatures m_features;
    std::string m_zone;
    int m_dataConnectionType = kFtpPassive;
    uint16_t m_portMinimum = 0;
    uint16_t m_portMaximum = 0;
    uint32_t m_nextPortOffset = 0;   // where the next search of the range begins
    int m_currentType = -1;   // 0 ASCII, 2 binary, -1 not sent
    uint32_t m_receiveBuffer = 0;
    uint32_t m_sendBuffer = 0;
    uint32_t m_replyTimeout = 0;
    uint32_t m_controlLostStatus = 0;
    std::chrono::steady_clock::time_point m_waitStart;
    bool m_replyTimerArmed = false;
    std::string m_awaitedCommand;   // the verb of the command last sent

    VUnknownPointer<FtpSocketLink> m_controlLink;
    VUnknownPointer<ISocket> m_control;
    VUnknownPointer<IInternetAddress> m_controlPeer;
    VUnknownPointer<VSslSessionCache> m_sessionCache;
    FtpReplyReader m_reader;
    FtpReply m_lastReply;
    uint32_t m_nextCookie = 1;

    Op m_op = Op::None;
    Step m_step = Step::None;
    Simple m_simple = Simple::Noop;
    std::string m_simpleCommand;
    std::string m_renameTo;
    int m_loginKind = kFtpUser;
    uint32_t m_pausedStatus = 0;
    int m_wantedType = -1;
    VUnknownPointer<IInternetAddress> m_prepareAddress;

    DataOp m_data;
    VUnknownPointer<FtpSocketLink> m_dataLink;
    VUnknownPointer<ISocket> m_dataSocket;
    VUnknownPointer<IInternetAddress> m_dataAddress;
    VUnknownPointer<VListenSocket> m_listener;
    VUnknownPointer<FtpSocketLink> m_listenLink;
    std::deque<std::string> m_lines;
    // Writes the caller's buffer whole on a plain connection; on a TLS one
    // as whole records, keeping the rest for the next write.
    void WriteBinary(IBuffer* buffer);
    // Type A and TLS uploads: the caller's buffers behind the wire buffers in
    // flight (none for a tail sent at the close).
    struct UserBuffer {
        VUnknownPointer<IBuffer> buffer;
        uint32_t length;
    };
    std::deque<UserBuffer> m_pendingUserBuffers;
};
