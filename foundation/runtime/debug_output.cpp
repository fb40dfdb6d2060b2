#include "foundation/runtime/debug_output.h"

#include "foundation/runtime/scoped_lock.h"

VRecordingDebugOutput::VRecordingDebugOutput(int debugLevel)
    : m_debugLevel(debugLevel), m_lock(new VCriticalSection())
{
}

VRecordingDebugOutput::~VRecordingDebugOutput() = default;

void VRecordingDebugOutput::PrintV(int level, const char* format, va_list args)
{
    ScopedLock guard(m_lock);
    if (m_debugLevel < level)
        return;
    VString line;
    line.FormatMessageV(format, args);
    m_lines.Add(line);
}

void VRecordingDebugOutput::SetDebugLevel(int level)
{
    ScopedLock guard(m_lock);
    m_debugLevel = level;
}

int VRecordingDebugOutput::GetDebugLevel()
{
    ScopedLock guard(m_lock);
    return m_debugLevel;
}

VArray<VString> VRecordingDebugOutput::GetLines() const
{
    ScopedLock guard(m_lock);
    return m_lines;
}
