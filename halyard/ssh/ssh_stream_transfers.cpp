// The SSH stream's file commands: the stream's side of StreamTransfers.
#include "connection/session/connection.h"
#include "foundation/runtime/deferred_call.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/runtime/scoped_lock.h"
#include "halyard/sftp/sftp_tab_side.h"
#include "halyard/ssh/ssh_stream.h"
#include "halyard/ssh/stream_transfers.h"
#include "halyard/ssh/transfer_path_dialog.h"
#include "protocols/ssh2/ssh2_config.h"

namespace Halyard {

// The transfer side is made by the first file command and kept in m_transfers, so its channel and
// last picked path serve later commands too.
void SSHStream::ExecuteCommand(const VString& line)
{
    // The SFTP channel needs the logged-in connection.
    if (m_closing || !IsEstablished())
        return;
    std::vector<VString> words = StreamTransfers::SplitWords(line);
    if (!words.empty() && words[0] == VString("sftp-session")) {
        TermStream* made = nullptr;
        if (!Owner() || !Owner()->CloneSession(true, &made))
            return;
        // CloneSession hands back a referenced stream, which this pointer takes over and releases
        // on return.
        VUnknownPointer<TermStream> opened(made);
        if (opened && words.size() > 1)
            opened->ChangeSftpFolder(words[1]);
        return;
    }
    if (!m_transfers) {
        StreamTransfers::Host host;
        // These callbacks hold a bare pointer to the stream; EndTransfers has them dropped through
        // CloseSide(true).
        host.show = [this](const char* text) { ShowLocalMessage("%1", text); };
        host.sendFailure = [this] {
            static const uint8_t kFailure = 'F';
            Send(&kFailure, 1);
        };
        host.choose = [](bool upload, const VString& start, VString& picked) {
            return ChooseTransferPath(upload, start, picked);
        };
        m_transfers = new StreamTransfers(std::move(host));
    }
    VUnknownPointer<SSH2Config> config(SshConfig());
    // An SSH1 session passes null, which makes Prepare fail when it needs a channel.
    VUnknownPointer<Connection> connection(m_ssh1 ? nullptr : GetConnection());
    // A local reference keeps the side alive through Execute even if EndTransfers empties the
    // member meanwhile.
    VUnknownPointer<StreamTransfers> transfers = m_transfers;
    transfers->Execute(line, connection.Get(), config.Get());
}

bool SSHStream::ChangeSftpFolder(const VString& folder)
{
    if (!Owner() || !Owner()->IsSftpTab() || folder.IsEmpty())
        return false;
    VUnknownPointer<SftpTabSide> side;
    {
        // Looking for the side and storing the folder share one hold of the lock; the side itself
        // is called after the lock is released.
        ScopedLock guard(&m_lock);
        side = m_sftpTab;
        if (!side)
            m_sftpTabFolder = folder;
    }
    return !side || side->ChangeRemoteFolder(folder);
}

void SSHStream::EndTransfers()
{
    // Moving the pointer out first makes a second call do nothing.
    if (VUnknownPointer<StreamTransfers> transfers = std::move(m_transfers))
        transfers->CloseSide(true);
}

void SSHStream::PostEndTransfers()
{
    VUnknownPointer<SSHStream> self = AddRefPointer(this);
    DeferredCall::Post(GetDeferredProcedureDispatcher(), [self] { self->EndTransfers(); });
}

}  // namespace Halyard
