// The relay: blocks read from the source are written to the destination through a few
// buffers, under the bandwidth limit; used whenever the data passes through here.
#include "engine/transfer/transfer_operation_internal.h"

#include "foundation/files/vfile.h"

void TransferOperation::StartRelay()
{
    m_freeBuffers.clear();
    m_readyBuffers.clear();
    m_readsOutstanding = m_writesOutstanding = 0;
    m_bytesHandedOn = 0;
    m_readBusy = false;
    m_closedBehindWrites = m_closedBehindReads = m_sourceCloseAnswered = false;
    m_readFailure = 0;
    m_readRefusal = "";
    m_continueAt = 0;
    // An SFTP read is a request at an offset: the reads stop at the listed
    // end and one more finds the end of the file, so that the close waits
    // for no answers of reads beyond it. A file that grew meanwhile is
    // still read to its end, one read at a time.
    Session* source = SideSession(kSource);
    bool positional = source && source->IsSftp() && m_transferType == kTypeBinary && m_sourceSizeKnown;
    m_relayReadOffset = positional ? m_startOffset : UINT64_MAX;
    // Buffers no longer than the file needs: a small file's copy stays as
    // cheap as it was with one block each.
    uint64_t blocks = RelayBlocksPerBuffer(positional);
    if (m_sourceSizeKnown && blocks > 1) {
        uint64_t left = m_sourceSize > m_startOffset ? m_sourceSize - m_startOffset : 0;
        // A local file is read into room for one byte more than it holds,
        // so the read that takes its last bytes comes back short.
        if (SideIsLocal(kSource))
            ++left;
        blocks = std::max<uint64_t>(1, std::min<uint64_t>(blocks, (left + m_blockSize - 1) / m_blockSize));
    }
    m_relayBufferSize = m_blockSize * uint32_t(blocks);
    // Made as the reads need them, each at its read's length: a small
    // file's copy takes one or two, not the whole set at the full length.
    m_buffersUnmade = m_relayBuffers;
    m_limiter.Reset();
    PumpRelay();
}

uint32_t TransferOperation::RelayBlocksPerBuffer(bool positional)
{
    // A buffer of several blocks keeps that many requests in flight where
    // both sides take them; the bandwidth limit and a positioned source's
    // reads to an unknown end keep one block each. A stream's reads have no
    // position, so any length is whole.
    GlobalConfig* global = Global();
    if (m_transferType != kTypeBinary || (global && global->GetNumber("Bandwidth Limit")) || !m_source ||
        !m_destination)
        return 1;
    uint32_t blocks = 0;
    for (Connection* side : {m_source.Get(), m_destination.Get()}) {
        uint32_t most = side->GetBlocksPerBuffer();
        if (most != 0)
            blocks = blocks == 0 ? most : std::min(blocks, most);
    }
    Session* source = SideSession(kSource);
    if (blocks > 1 && !positional && source && source->IsSftp())
        return 1;
    return blocks == 0 ? 1 : blocks;
}

void TransferOperation::PumpRelay()
{
    if (m_pumping) {
        m_pumpAgain = true;
        return;
    }
    m_pumping = true;
    do {
        m_pumpAgain = false;
        FlushWrites();
        while ((!m_freeBuffers.empty() || m_buffersUnmade > 0) && m_sourceState == kFileOpen && !m_readBusy &&
               !m_cancelled && !m_connectionLost && !m_closedBehindReads) {
            GlobalConfig* global = Global();
            uint32_t limit = global ? uint32_t(global->GetNumber("Bandwidth Limit")) : 0;
            uint32_t wait = 0;
            if (limit && !m_limiter.CheckRate(limit, m_relayBufferSize, &wait)) {
                if (m_readsOutstanding == 0 && m_writesOutstanding == 0)
                    m_helper->SetTimer(kBandwidthTimer, wait ? wait : 1);
                break;
            }
            if (m_relayReadOffset != UINT64_MAX && m_readsOutstanding > 0 &&
                m_relayReadOffset >= m_sourceSize + m_blockSize)
                break;
            VUnknownPointer<IBuffer> buffer;
            if (!m_freeBuffers.empty()) {
                buffer = m_freeBuffers.front();
                m_freeBuffers.pop_front();
            } else {
                --m_buffersUnmade;
            }
            // The read that reaches the listed end stops there, so that it
            // comes back whole and the next one, of one block, finds the
            // end: a short read would be asked for again. One not made yet
            // counts as of the relay's length.
            uint32_t capacity = buffer ? buffer->GetCapacity() : m_relayBufferSize;
            uint64_t left = m_relayReadOffset < m_sourceSize ? m_sourceSize - m_relayReadOffset : UINT64_MAX;
            bool probe = m_relayReadOffset != UINT64_MAX && m_relayReadOffset >= m_sourceSize;
            if (left < capacity)
                buffer = VUnknownPointer<IBuffer>(new VBasicBuffer(uint32_t(left)));
            else if (probe && capacity != m_blockSize)
                buffer = VUnknownPointer<IBuffer>(new VBasicBuffer(m_blockSize));
            else if (!probe && capacity < m_relayBufferSize)
                buffer = VUnknownPointer<IBuffer>(new VBasicBuffer(m_relayBufferSize));
            else if (!buffer)
                buffer = VUnknownPointer<IBuffer>(new VBasicBuffer(m_relayBufferSize));
            buffer->SetDataLength(0);
            m_samples[m_reserveIndex].requested = uint64_t(NowMs());
            m_samples[m_reserveIndex].bytes = 0;
            m_reserveIndex = (m_reserveIndex + 1) % kRateSlots;
            ++m_readsOutstanding;
            uint64_t readAt = m_relayReadOffset;
            if (m_relayReadOffset != UINT64_MAX)
                m_relayReadOffset += buffer->GetCapacity();
            uint32_t status = m_source->ReadFile(buffer);
            if (status == kStatusPending) {
                // The read that finds the listed end takes the close with
                // it, a round trip sooner than its answer would.
                if (readAt == m_sourceSize && m_source->ClosesBehindRequests())
                    CloseSourceBehindReads();
                continue;
            }
            if (status == kEngineBusy) {
                --m_readsOutstanding;
                if (m_relayReadOffset != UINT64_MAX)
                    m_relayReadOffset -= buffer->GetCapacity();
                m_freeBuffers.push_front(buffer);
                m_readBusy = true;
                break;
            }
            uint32_t asked = buffer->GetCapacity();
            OnReadComplete(kSource, status, buffer);
            if (status != 0)
                break;
            // A local file's read that comes back short has met its end: no
            // read more to find it.
            if (SideIsLocal(kSource) && m_sourceState == kFileOpen && buffer->GetDataLength() < asked &&
                m_item && m_item->IsFile()) {
                m_completeIndex = (m_completeIndex + 1) % kRateSlots;
                m_sourceState = kFileAtEnd;
            }
        }
    } while (m_pumpAgain);
    m_pumping = false;
    if (m_closedBehindReads && m_sourceState == kFileOpen && m_readsOutstanding == 0 && m_writesOutstanding == 0 &&
        m_readyBuffers.empty() && !m_cancelled && !m_connectionLost) {
        // Data past the listed end: the file has grown since. This opening
        // ends here and the rest comes through the next, one read at a time.
        m_continueAt = m_fileBytes;
        m_sourceState = kFileAtEnd;
    }
    if (m_sourceState == kFileAtEnd)
        CompleteRelay();
}

void TransferOperation::CloseSourceBehindReads()
{
    m_closedBehindReads = true;
    m_sourceCloseAnswered = false;
    uint32_t status = m_source->CloseFile();
    if (status != kStatusPending) {
        m_sourceCloseAnswered = true;
        m_sourceCloseStatus = status == kEngineFileNotOpened ? 0 : status;
    }
    // A download asks the server nothing more for this file: the next one
    // may start while the answers come in.
    if (IsDownload())
        ReleaseSlotAfterLastRequest();
}

void TransferOperation::FlushWrites()
{
    while (!m_readyBuffers.empty() && m_destinationState == kFileOpen && !m_cancelled && !m_connectionLost) {
        VUnknownPointer<IBuffer> buffer = m_readyBuffers.front();
        uint32_t taken = 0;
        ++m_writesOutstanding;
        uint32_t status = m_destination->WriteFile(buffer, &taken);
        if (status == kEngineBusy) {
            --m_writesOutstanding;
            return;
        }
        m_readyBuffers.pop_front();
        if (status == kStatusPending || status == 0)
            m_bytesHandedOn += taken ? taken : buffer->GetDataLength();
        if (status != kStatusPending) {
            OnWriteComplete(kDestination, status, buffer, taken ? taken : (status == 0 ? buffer->GetDataLength() : 0));
            if (status != 0)
                return;
        }
    }
}

void TransferOperation::OnReadComplete(uint32_t, uint32_t status, IBuffer* buffer)
{
    m_lastCallback = NowMs();
    if (m_readsOutstanding)
        --m_readsOutstanding;
    m_readBusy = false;
    if (m_cancelled || m_connectionLost) {
        if (m_readsOutstanding == 0 && m_writesOutstanding == 0)
            CloseFiles();
        AdvanceClosure();
        return;
    }
    if (status == 0 && buffer && buffer->GetDataLength() == 0)
        status = kEngineEndOfFile;
    if (status == 0 && m_readFailure != 0) {
        // A block read behind one that failed would land where the failed
        // one belongs: the copy ends at the gap instead.
        m_freeBuffers.push_back(AddRefPointer(buffer));
        if (!m_pumping)
            CompleteRelay();
        return;
    }
    if (status == 0) {
        m_readyBuffers.push_back(AddRefPointer(buffer));
        PumpRelay();
        return;
    }
    if (status == kEngineEndOfFile || status == kErrorEndOfFile) {
        m_completeIndex = (m_completeIndex + 1) % kRateSlots;
        if (buffer)
            m_freeBuffers.push_back(AddRefPointer(buffer));
        m_sourceState = kFileAtEnd;
        if (!m_pumping)
            CompleteRelay();
        return;
    }
    m_sourceResult = kEngineFailureReported;
    m_sourceState = kFileAtEnd;
    if (m_readFailure == 0) {
        m_readFailure = status;
        m_source->GetLastErrorText(m_readFailureText);
    }
    // Told once the requests still out have answered.
    if (!m_pumping)
        CompleteRelay();
}

void TransferOperation::EndOnReadFailure()
{
    m_jobError.Reset(kMsgReadError);
    m_jobError.AddArgument(Hex(m_readFailure).GetString());
    m_jobError.AddArgument(m_readFailureText.GetString());
    LogMessage(kSource, m_jobError, 6);
    // A server that answered the read wrongly is still there: asking again
    // on a new connection would only meet the same answer.
    if (m_sourceId != 0 && ServerRefused(kSource, m_readFailure))
        m_readRefusal = m_jobError.GetOneLineTextTrimmed();
    ++m_errorCount;
    StatusMessage(kMsgReadFailed);
    m_readFailure = 0;
    CloseFiles();
}

void TransferOperation::OnWriteComplete(uint32_t, uint32_t status, IBuffer* buffer, uint32_t written)
{
    m_lastCallback = NowMs();
    if (m_writesOutstanding)
        --m_writesOutstanding;
    if (m_cancelled || m_connectionLost) {
        if (m_readsOutstanding == 0 && m_writesOutstanding == 0 && !m_closedBehindWrites)
            CloseFiles();
        AdvanceClosure();
        return;
    }
    if (status == 0) {
        RecordSample(written);
        // The counters moved: owners that show them decide how often.
        if (m_sink)
            m_sink->OnProgressChanged(1, 0);
        if (buffer)
            m_freeBuffers.push_back(AddRefPointer(buffer));
        if (!m_closedBehindWrites)
            PumpRelay();
        return;
    }
    m_destinationResult = kEngineFailureReported;
    m_readyBuffers.clear();
    // A file made by its first write that could not be has no partial copy.
    // Told at once: the file ends as a failed open once its reads are in.
    bool unmade = DestinationUnmade();
    if (unmade && m_openFailureText.IsEmpty())
        m_openFailureText = TellUnmadeFile(DestinationWriteName(), status);
    if (!unmade && m_writeFailure == 0 && (m_destinationId == 0 || ServerRefused(kDestination, status)))
        m_writeFailure = status;
    if (m_writesOutstanding == 0 && m_readsOutstanding == 0) {
        if (!unmade) {
            VString detail;
            m_destination->GetLastErrorText(detail);
            m_jobError.Reset(kMsgWriteError);
            m_jobError.AddArgument(Hex(status).GetString());
            m_jobError.AddArgument(detail.GetString());
            LogMessage(kDestination, m_jobError, 6);
            ++m_errorCount;
        }
        StatusMessage(kMsgWriteFailed);
        // A close already on its way fails the file when it answers.
        if (m_closedBehindWrites)
            return;
        m_sourceState = m_sourceState == kFileOpen ? kFileAtEnd : m_sourceState;
        CloseFiles();
    }
}

void TransferOperation::ReportRelayCompleted()
{
    VReportMessageParams line(kMsgFileCompletedWith);
    line.AddArgument(Hex(m_sourceResult ? m_sourceResult : m_destinationResult).GetString());
    LogToSessions(line, kLogTextEngine, 7);
    StatusMessage(kMsgFileCompleted);
}

void TransferOperation::CompleteRelay()
{
    // Once every block has gone to the destination, a destination that
    // takes its close behind the writes gets it now rather than a round
    // trip later; a write that fails still fails the file.
    bool behindWrites = !m_readFailure && m_writesOutstanding && !m_readsOutstanding && m_readyBuffers.empty() &&
                        !m_closedBehindWrites && m_destinationState == kFileOpen &&
                        m_destination->ClosesBehindRequests();
    if (!behindWrites && (m_readsOutstanding || m_writesOutstanding || !m_readyBuffers.empty())) {
        if (!m_readyBuffers.empty() && m_writesOutstanding == 0)
            FlushWrites();
        return;
    }
    if (m_sourceState != kFileAtEnd)
        return;
    if (m_readFailure) {
        EndOnReadFailure();
        return;
    }
    // A read cut short once its handle's close had gone out ends this
    // opening early: the next one asks again from there, and an opening
    // that gets nothing more has found the end.
    if (m_closedBehindReads && m_relayReadOffset != UINT64_MAX && m_sourceResult == 0 && m_continueAt == 0 &&
        m_fileBytes < m_sourceSize && m_fileBytes > m_startOffset)
        m_continueAt = m_fileBytes;
    m_closedBehindWrites = behindWrites;
    // With writes still to answer, or its close set aside, the file is
    // complete once its close is.
    m_completionOwed = !behindWrites && ClosesDownloadAside();
    if (!behindWrites && !m_completionOwed)
        ReportRelayCompleted();
    if (m_destinationId != 0 && m_sourceResult == 0 && m_destinationResult == 0 && m_writeFailure == 0) {
        // Sent on the open file, the attributes travel with the close.
        VString permissions;
        const uint64_t* times = DestinationAttributes(permissions);
        if (times || !permissions.IsEmpty())
            m_destination->SetAttributesBeforeClose(times, permissions.IsEmpty() ? nullptr : permissions.GetString());
    }
    if (behindWrites && CloseAsideOrWait())
        return;
    m_sourceState = kFileOpen;
    CloseFiles();
}
