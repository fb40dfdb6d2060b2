// What a connection stream asks of the terminal session that owns it. Every
// call is made on the user-interface thread (through the stream's notices),
// except the read-only getters a stream uses while it is being built.
#pragma once

#include <cstdint>

#include "config/model/connect_config.h"
#include "foundation/base/unknown.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"

class ITextCodec;
class SessionConfig;

namespace Halyard {

class TermStream;

// Stream events (notice 3).
enum StreamEvent { kEventSessionReady = 4, kEventConnected = 8 };

// Close types (notice 5).
enum CloseType { kCloseNonspecific = 0, kCloseNoAutoReconnect = 1 };

class ITermSession : public IUnknown {
public:
    // The connect configuration with one reference, false when there is none.
    virtual bool GetProtocolConfig(IConnectConfig** config) = 0;
    virtual VString GetTerminalType() = 0;
    virtual int GetRows() = 0;
    virtual int GetColumns() = 0;
    virtual void UpdateConnectionIcon(bool encrypted) = 0;
    virtual void SetLocalFlowControl(bool on) = 0;
    virtual bool OnDataWritten() = 0;
    virtual bool SetBinaryMode(bool on) = 0;
    virtual void OnStreamStateChanged(int event, const char* text, const VReportMessageParams& params) = 0;
    virtual void OnStreamClosed(const VReportMessageParams& params, int closeType) = 0;
    virtual void OnDataReady() = 0;
    virtual void SetStatusText(const char* text) = 0;
    // A file transfer or a file paste is sending: bytes go out unchanged.
    virtual bool IsBusyPasting() = 0;
    // Local text for the screen, shown as if received.
    virtual void DisplayText(const char* bytes, int length) = 0;
    // An SSH2 session opened as an SFTP tab: its stream runs sftp> instead of a shell.
    virtual bool IsSftpTab() const { return false; }
    // The encoding of the bytes the screen is given and the keys send;
    // null: UTF-8.
    virtual ITextCodec* GetSessionTextCodec() { return nullptr; }
    // The session's settings (no reference added); null for none.
    virtual SessionConfig* GetSessionConfig() { return nullptr; }
    // A new tab on the same connection (an SFTP tab when asked); its stream,
    // when the tab manager hands it back, comes with a reference. False
    // without a tab manager.
    virtual bool CloneSession(bool /*sftpTab*/, TermStream** stream)
    {
        *stream = nullptr;
        return false;
    }
};

}  // namespace Halyard
