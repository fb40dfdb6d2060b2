// Progress: the rate window, percentages and the time remaining.
#include "engine/transfer/transfer_operation_internal.h"

// Ends the slot that PumpRelay stamped with a request time at m_reserveIndex. Both indexes walk
// the same ring in the same order, so a sample pairs the start of a read with the end of its
// write; a read that only finds the end of the file moves m_completeIndex by itself to skip its
// slot.
void TransferOperation::RecordSample(uint64_t bytes)
{
    RateSample& slot = m_samples[m_completeIndex];
    slot.completed = uint64_t(NowMs());
    slot.bytes = bytes;
    m_completeIndex = (m_completeIndex + 1) % kRateSlots;
    m_fileBytes += bytes;
    m_bytesMoved += bytes;
    m_windowSum += bytes;
    // The window stops short of the full ring by one slot per relay buffer, since reads still out
    // have already stamped the slots ahead.
    if (m_windowCount < kRateSlots - int(m_relayBuffers))
        ++m_windowCount;
    if (!m_timing) {
        m_timing = true;
        m_timingStartMs = NowMs();
    }
}

// m_lastRate, m_bytesMoved and m_accumulatedSeconds survive, so the job's average runs on over its
// files.
void TransferOperation::ResetRateWindow()
{
    for (RateSample& sample : m_samples)
        sample = RateSample();
    m_reserveIndex = m_completeIndex = 0;
    m_windowCount = 0;
    m_windowSum = 0;
    m_timing = true;
    m_timingStartMs = NowMs();
    m_fileSeconds = 0;
}

void TransferOperation::StopFileTiming()
{
    if (!m_timing)
        return;
    double seconds = double(NowMs() - m_timingStartMs) / 1000.0;
    m_accumulatedSeconds += seconds;
    m_fileSeconds = seconds;
    m_timing = false;
    m_lastRate = GetCurrentRate();
}

double TransferOperation::GetCurrentRate()
{
    if (m_windowCount == 0)
        return m_lastRate;
    int newest = (m_completeIndex + kRateSlots - 1) % kRateSlots;
    // With 8 slots, m_completeIndex 2 and 5 samples, newest is 1 and oldest is 5: the window is 5,
    // 6, 7, 0, 1.
    int oldest = (m_completeIndex + kRateSlots - m_windowCount) % kRateSlots;
    uint64_t sum = 0;
    for (int i = 0; i < m_windowCount; ++i)
        sum += m_samples[(oldest + i) % kRateSlots].bytes;
    uint64_t start = m_samples[oldest].requested ? m_samples[oldest].requested : m_samples[oldest].completed;
    int64_t span = int64_t(m_samples[newest].completed) - int64_t(start);
    // Samples within the same millisecond would otherwise divide by zero.
    if (span <= 0)
        span = 1;
    return double(sum) * 1000.0 / double(span);
}

double TransferOperation::GetAverageRate() const
{
    double seconds = m_accumulatedSeconds + (m_timing ? double(NowMs() - m_timingStartMs) / 1000.0 : 0);
    return seconds > 0 ? double(m_bytesMoved) / seconds : 0;
}

int TransferOperation::GetFilePercent() const
{
    if (m_fileSize == 0)
        return 0;
    uint64_t percent = m_fileBytes * 100 / m_fileSize;
    // A file that grew past its listed size stays at 100.
    return int(percent > 100 ? 100 : percent);
}

int TransferOperation::GetJobPercent() const
{
    if (m_jobTotal == 0)
        return 0;
    uint64_t percent = GetJobBytesDone() * 100 / m_jobTotal;
    return int(percent > 100 ? 100 : percent);
}

VString TransferOperation::FormatTimeRemaining(uint64_t done, uint64_t total, double elapsedSeconds) const
{
    double rate = GetAverageRate();
    if (rate <= 0)
        return VString("N/A");
    double seconds = elapsedSeconds;
    if (total > done)
        seconds += double(total - done) / rate;
    uint64_t whole = uint64_t(seconds);
    char text[32];
    // 3725 seconds gives "01:02:05".
    snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(whole / 3600),
             static_cast<unsigned long long>(whole / 60 % 60), static_cast<unsigned long long>(whole % 60));
    return VString(text);
}
