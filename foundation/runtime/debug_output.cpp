#include "foundation/runtime/debug_output.h"

#include "foundation/runtime/scoped_lock.h"

namespace SSH2 {
const IID IID_IDebugOutput = {0x2d7e4a10, 0x6b3c, 0x4e21, {0x8f, 0x05, 0x9a, 0x31, 0x6c, 0xd2, 0x40, 0x01}};
const IID IID_IDebugControl = {0x2d7e4a10, 0x6b3c, 0x4e21, {0x8f, 0x05, 0x9a, 0x31, 0x6c, 0xd2, 0x40, 0x02}};
}  // namespace SSH2

VRecordingDebugOutput::VRecordingDebugOutput(int debugLevel)
    : m_debugLevel(debugLevel), m_lock(new VCriticalSection())
{
}

VRecordingDebugOutput::~VRecordingDebugOutput()
{
    m_lock->Release();
}

uint32_t VRecordingDebugOutput::QueryInterface(const IID& iid, void** out)
{
    void* p = nullptr;
    if (iid == SSH2::IID_IDebugOutput)
        p = static_cast<SSH2::IDebugOutput*>(this);
    else if (iid == SSH2::IID_IDebugControl)
        p = static_cast<SSH2::IDebugControl*>(this);
    return AnswerQueryInterface(this, p, out);
}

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
