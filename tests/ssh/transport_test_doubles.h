// Stand-ins for what the transport's owners give it, for the transport
// tests: a session configuration from a plain struct, a scripted host-key
// prompt, a sink that records what the transport reports, and a minimal
// "ssh-userauth" service.
#pragma once

#include <string>
#include <vector>

#include "foundation/text/istring.h"
#include "foundation/reports/report_message.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_interfaces.h"

namespace sshtest {

struct TransportSettings {
    std::string host = "127.0.0.1";
    uint16_t port = 22;
    std::string hostKeyFolders;  // ';'-separated
    std::string kex = "ecdh-sha2-nistp256,diffie-hellman-group14-sha1";
    std::string hostKeys = "ssh-ed25519,ecdsa-sha2-nistp256,ssh-rsa";
    bool preferKnownHostKeys = false;
    std::string ciphers = "aes128-ctr";
    std::string macs = "hmac-sha1";
    std::string compression = "none";
    int compressionLevel = 5;
    uint32_t gexMinimum = 2048;
    uint32_t gexPreferred = 2048;
};

// ITransportConfig with the group-exchange sizes; its GSSAPI control says
// no to everything.
class PlainTransportConfig : public VUnknown<SSH2::ITransportConfig>,
                             public SSH2::IDiffieHellmanGroupExchange,
                             public SSH2::IGssapiControl {
public:
    explicit PlainTransportConfig(const TransportSettings& settings) : settings(settings) {}

    int32_t AddRef() override { return VUnknown<SSH2::ITransportConfig>::AddRef(); }
    int32_t Release() override { return VUnknown<SSH2::ITransportConfig>::Release(); }
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        if (iid == SSH2::IID_IDiffieHellmanGroupExchange)
            *out = static_cast<SSH2::IDiffieHellmanGroupExchange*>(this);
        else if (iid == SSH2::IID_IGssapiControl)
            *out = static_cast<SSH2::IGssapiControl*>(this);
        else
            return VUnknown<SSH2::ITransportConfig>::QueryInterface(iid, out);
        AddRef();
        return S_OK;
    }

    void GetHostAndPort(VString* host, uint16_t* port) override
    {
        *host = settings.host.c_str();
        *port = settings.port;
    }
    void GetHostKeyDatabaseLocations(VString* folders) override { *folders = settings.hostKeyFolders.c_str(); }
    void GetKexAlgorithms(VString* list) override { *list = settings.kex.c_str(); }
    void GetHostKeyAlgorithms(VString* list) override { *list = settings.hostKeys.c_str(); }
    bool PreferKnownHostKeys() override { return settings.preferKnownHostKeys; }
    void DeprecateDss() override { dssDeprecated = true; }
    void GetCipherAlgorithms(VString* first, VString* second) override
    {
        *first = *second = settings.ciphers.c_str();
    }
    void GetMacAlgorithms(VString* first, VString* second) override { *first = *second = settings.macs.c_str(); }
    void GetCompressionAlgorithms(VString* first, VString* second, int* level) override
    {
        *first = *second = settings.compression.c_str();
        *level = settings.compressionLevel;
    }
    bool BeforeHostKeySearch() override { return true; }

    void GetSizes(uint32_t* minBits, uint32_t* preferredBits) override
    {
        *minBits = settings.gexMinimum;
        *preferredBits = settings.gexPreferred;
    }
    void ReportPrimeSize(uint32_t bits) override { reportedPrimeBits = bits; }

    int GetDelegationMode() override { return 0; }
    void GetMethod(VString* method) override { *method = ""; }
    bool GetSpnTemplate(IString*) override { return false; }

    TransportSettings settings;
    bool dssDeprecated = false;
    uint32_t reportedPrimeBits = 0;
};

// A host-key prompt that answers at once as scripted (or, with kLater, when
// the test calls Answer), and remembers what it was asked.
class ScriptedHostKeyPrompt : public VUnknown<SSH2::IHostKeyVerifier>, public SSH2::IHostKeyUI {
public:
    enum Answer { kAccept, kAcceptAndSave, kReject, kLater };
    explicit ScriptedHostKeyPrompt(Answer answer) : answer(answer) {}

    int32_t AddRef() override { return VUnknown<SSH2::IHostKeyVerifier>::AddRef(); }
    int32_t Release() override { return VUnknown<SSH2::IHostKeyVerifier>::Release(); }
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        void* p = iid == SSH2::IID_IHostKeyVerifier ? static_cast<SSH2::IHostKeyVerifier*>(this) : nullptr;
        return AnswerQueryInterface(static_cast<SSH2::IHostKeyVerifier*>(this), p, out);
    }

    SSH2::IHostKeyUI* GetHostKeyUI() override
    {
        AddRef();
        return this;
    }
    void AskHostKey(IReportMessageParams* message, bool canSave, SSH2::IHostkeyProcessor* processor) override
    {
        codes.push_back(message->GetCode());
        texts.push_back(message->GetText());
        saveOffered.push_back(canSave);
        pending = processor;
        if (answer != kLater)
            Give(answer);
    }
    // The answer to a question asked with kLater.
    void Give(Answer given)
    {
        SSH2::IHostkeyProcessor* processor = pending;
        pending = nullptr;
        if (!processor)
            return;
        switch (given) {
        case kLater:
            break;
        case kAccept:
            processor->AcceptHostKey();
            break;
        case kAcceptAndSave:
            processor->AcceptAndSaveHostKey();
            break;
        case kReject:
            processor->RejectHostKey();
            break;
        }
    }
    void ReportError(IReportMessageParams* message) override { errors.push_back(message->GetCode()); }

    Answer answer;
    SSH2::IHostkeyProcessor* pending = nullptr;
    std::vector<uint32_t> codes;
    std::vector<std::string> texts;
    std::vector<bool> saveOffered;
    std::vector<uint32_t> errors;
};

// Records everything the transport tells its owner.
class TransportSinkRecorder : public VUnknown<SSH2::ITransportSink> {
public:
    void OnConnected() override { connected = true; }
    void OnDisconnected(IReportMessageParams* message, int kind) override
    {
        disconnected = true;
        disconnectCode = message ? message->GetCode() : 0;
        disconnectText = message ? message->GetText() : "";
        disconnectKind = kind;
    }
    void OnMessage(IReportMessageParams* message, int flags) override
    {
        if (flags == kMessageDebug) {
            const VArray<VString>& args = message->GetArguments();
            debugLines.push_back(args.GetCount() ? args[0].GetString() : "");
        } else {
            peerMessages.push_back(message->GetText());
            peerFlags.push_back(flags);
        }
    }
    void OnStateChange(int state) override { states.push_back(state); }

    bool HasLine(const std::string& text) const
    {
        for (const std::string& line : debugLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    int CountLines(const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : debugLines)
            if (line.find(text) != std::string::npos)
                ++n;
        return n;
    }

    bool connected = false;
    bool disconnected = false;
    uint32_t disconnectCode = 0;
    std::string disconnectText;
    int disconnectKind = -1;
    std::vector<std::string> debugLines;
    std::vector<std::string> peerMessages;
    std::vector<int> peerFlags;
    std::vector<int> states;
};

// "ssh-userauth" until the real one exists: asks for the "none" method,
// or logs in with a password, and records the answer (51 failure, 52
// success). A successful login starts delayed compression.
class LoginStandIn : public VUnknown<SSH2::Service> {
public:
    LoginStandIn(SSH2::IPacketPump* pump, std::string user, std::string password)
        : pump(pump), user(std::move(user)), password(std::move(password))
    {
    }
    void Start() override
    {
        SSH2::SSHPacket* packet = new SSH2::SSHPacket(256, true);
        packet->BeginMessage(50);
        packet->PutCString(user.c_str());
        packet->PutCString("ssh-connection");
        if (password.empty()) {
            packet->PutCString("none");
        } else {
            packet->PutCString("password");
            packet->PutBoolean(false);
            packet->PutCString(password.c_str());
        }
        pump->SendPacket(packet);
    }
    bool Stop() override { return true; }
    void OnTransportClosed(IReportMessageParams*) override { closed = true; }
    bool HandleMessage(SSH2::SSHPacket* packet) override
    {
        unsigned char type = 0;
        packet->GetMessageType(type);
        if (type == 53) {  // banner
            packet->SkipToEnd();
            return true;
        }
        if (type != 51 && type != 52) {
            others.push_back(type);
            return false;
        }
        answers.push_back(type);
        if (type == 52)
            pump->StartDelayedCompression();
        return true;
    }

    SSH2::IPacketPump* pump;
    std::string user;
    std::string password;
    std::vector<int> answers;
    std::vector<int> others;  // the messages it left to the transport
    bool closed = false;
};

}  // namespace sshtest
