// The identification exchange (RFC 4253 section 4.2): our line goes out
// ahead of every binary packet; the peer's is collected from the start of
// the received stream, after any text lines it sends first.
#include <cstring>

#include "foundation/text/hex_dump.h"
#include "foundation/runtime/scoped_lock.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/transport.h"
#include "ssh/transport/transport_errors.h"

namespace SSH2 {

// Sends our identification line and collects the peer's, then opens the first key exchange.
// Received bytes may arrive in pieces of any size, so the unfinished line is kept in m_identLine
// between calls of ReadIdentification. Once a line starting with "SSH-" is complete,
// AcceptIdentification parses it, publishes the result under the lock and calls SendKexInit.
void Transport::QueueIdentification()
{
    if (!m_replacementIdentification.IsEmpty())
        m_ownIdentification = m_replacementIdentification;
    if (!m_writeBuffer) {
        m_writeBuffer = new VBasicBuffer(m_writeBufferSize);
        m_writeBuffer->SetDataLength(0);
    }
    VString line = m_ownIdentification;
    line += "\r\n";
    m_writeBuffer->Append(line.GetString(), (uint32_t)line.GetLength(), 0);
    FlushTest();
}

// Returns the number of bytes used, or -1 once the connection is being given up. For
// "SSH-2.0-x\r\n" followed by 20 bytes of a packet it returns 11, and the rest is left for the
// packet reader.
int Transport::ReadIdentification(const unsigned char* data, uint32_t length)
{
    Log(1, "Using protocol SSH2");
    uint32_t i = 0;
    bool complete = false;
    for (; i < length; ++i) {
        unsigned char c = data[i];
        // Dropping CR lets lines that end in a bare LF work like those that end in CR LF.
        if (c == '\r')
            continue;
        if (c != '\n') {
            char one[2] = {(char)c, 0};
            m_identLine += one;
            if ((unsigned)m_identLine.GetLength() > kMaxIdentificationLength) {
                Log(9, "[RECV-IDENT-BUFFER] : \r\n%1", FormatHexDump(data, length, true).GetString());
                DisconnectWith(kDisconnectProtocolError, kErrBadIdentification, m_identLine.GetString());
                return -1;
            }
            continue;
        }
        if (m_identLine.Left(4) == "SSH-") {
            ++i;
            complete = true;
            break;
        }
        // Text before the identification is allowed, within bounds.
        m_preIdentLines++;
        // The added 1 counts the line feed, so empty lines use up the byte limit too.
        m_preIdentBytes += (unsigned)m_identLine.GetLength() + 1;
        VString line = m_identLine;
        m_identLine.Empty();
        bool allowed = PreIdentLine(line.GetString());
        if (!allowed || m_preIdentLines > kMaxPreIdentLines || m_preIdentBytes > kMaxPreIdentBytes) {
            DisconnectWith(kDisconnectProtocolError, kErrBadIdentification, line.GetString());
            return -1;
        }
    }
    Log(9, "[RECV-IDENT-BUFFER] : \r\n%1", FormatHexDump(data, i, true).GetString());
    // No identification yet: the whole chunk is used up, and its unfinished line waits in
    // m_identLine.
    if (!complete)
        return (int)length;
    AcceptIdentification();
    // AcceptIdentification returns nothing, so a refused line shows only in this flag still being
    // false.
    if (!m_identificationReceived)
        return -1;
    return (int)i;
}

void Transport::AcceptIdentification()
{
    VString line = m_identLine;
    m_identLine.Empty();
    Log(1, "RECV : Remote Identifier = '%1!hs!'", line.GetString());
    if (line == "SSH-2.99-Cisco-1.25") {
        line = "SSH-2.0-Cisco-1.25";
        Log(1, "RECV : Remote Identifier (altered)  = '%1!hs!'", line.GetString());
    }
    RemoteCapabilities remote;
    remote.Parse(line.GetString());
    if (!remote.IsOK()) {
        VReportMessageParams error = remote.GetError();
        Disconnect(kDisconnectProtocolError, &error, nullptr, false);
        return;
    }
    remote.LogCapabilities(this);
    {
        ScopedLock guard(m_lock);
        m_remote = remote;
        // Has to be set before SendKexInit, because the key-exchange filters test these flags.
        m_capabilityWord = remote.GetFlags();
        m_peerIdentification = line;
        m_identificationReceived = true;
    }
    SendKexInit();
}

}  // namespace SSH2
