/*
 * Turns the counters of a transfer operation into the numbers and texts a progress display needs.
 * OperationProgress forwards the counters and keeps only a start time of its own, which feeds the
 * elapsed time and the estimate for the current file. It does not own the operation, which must
 * outlive it. The free functions do the formatting and look up the options it depends on.
 */
#include "portage/transfers/transfer_progress.h"

#include <cstdio>

#include "config/model/global_config.h"
#include "engine/base/app_services.h"
#include "engine/transfer/transfer_operation.h"
#include "foundation/text/size_text.h"

// 3725 seconds give 01:02:05. Two digits are a minimum and hours do not roll over into days, so
// 360000 seconds give 100:00:00.
VString FormatElapsedSeconds(uint64_t seconds)
{
    char text[48];
    snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
             static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
    return VString(text);
}

GlobalConfig* AppGlobalConfig()
{
    // The program's own options when no engine application is installed.
    IApp* app = GetApp();
    // An installed application's answer is used even when it is null, so callers check the result.
    return app ? app->GetGlobalConfig() : ::GetGlobalConfig();
}

int TransferNumberStyle()
{
    GlobalConfig* config = AppGlobalConfig();
    return config ? config->GetNumber("Transfer View Number Style") : 2;
}

VString FormatTransferSpeed(double bytesPerSecond)
{
    char text[64];
    // The factor is 1/1024: 1536 bytes per second show as 1.50 KB/s.
    snprintf(text, sizeof text, "%.2f KB/s", bytesPerSecond * 0.0009765625);
    return VString(text);
}

VString FormatFileBytesText(ITransferProgress& progress, int style)
{
    VString done, size, text;
    // Only the size carries the unit, since both numbers end up in one sentence.
    FormatByteCount(progress.GetFileBytesDone(), done, style, nullptr);
    FormatByteCount(progress.GetFileSize(), size, style, " bytes");
    text.FormatMessage("%1 of %2 transferred (%3!u!%%)", done.GetString(), size.GetString(),
                       uintptr_t(progress.GetFilePercent()));
    return text;
}

OperationProgress::OperationProgress(TransferOperation* operation)
    : m_operation(operation), m_start(std::chrono::steady_clock::now())
{
}

double OperationProgress::ElapsedSeconds() const
{
    // The steady clock keeps the span right when the system time is changed during a transfer.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

VString OperationProgress::GetElapsedTimeText()
{
    // The conversion drops the fraction, so 59.9 seconds still show as 00:00:59.
    return FormatElapsedSeconds(uint64_t(ElapsedSeconds()));
}

VString OperationProgress::GetRemainingTimeText()
{
    return m_operation->FormatTimeRemaining(m_operation->GetJobBytesDone(), m_operation->GetJobTotalBytes(), 0);
}

VString OperationProgress::GetFileFinishEstimateText()
{
    return m_operation->FormatTimeRemaining(m_operation->GetFileBytes(), m_operation->GetFileSize(),
                                            ElapsedSeconds());
}

double OperationProgress::GetCurrentSpeed()
{
    return m_operation->GetCurrentRate();
}

double OperationProgress::GetAverageSpeed()
{
    return m_operation->GetAverageRate();
}

int OperationProgress::GetTransferMethod()
{
    return m_operation->GetDataPathMode();
}

uint64_t OperationProgress::GetFileSize()
{
    return m_operation->GetFileSize();
}

uint64_t OperationProgress::GetFileBytesDone()
{
    return m_operation->GetFileBytes();
}

uint64_t OperationProgress::GetTotalSize()
{
    return m_operation->GetJobTotalBytes();
}

uint64_t OperationProgress::GetTotalBytesDone()
{
    return m_operation->GetJobBytesDone();
}

int OperationProgress::GetFilePercent()
{
    return m_operation->GetFilePercent();
}

int OperationProgress::GetTotalPercent()
{
    return m_operation->GetJobPercent();
}

uint32_t OperationProgress::GetFilesDone()
{
    return m_operation->GetFilesTransferred();
}

uint32_t OperationProgress::GetFileCount()
{
    return m_operation->GetFilesInJob();
}

uint32_t OperationProgress::GetFilesSkipped()
{
    return m_operation->GetFilesSkipped();
}
