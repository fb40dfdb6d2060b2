/*
 * Gives engine objects timers, and calls that run later from the global dispatcher.
 * PostDeferredProcedure packs its three words into one pointer-sized argument or, when they do not
 * fit, into a heap record; Execute reverses that and passes them to OnDeferred. Timers run through
 * a dispatcher made at once by Initialize or, after InitializeOnFirstTimer, by the first SetTimer.
 */
#include "engine/base/helper_base.h"

#include "foundation/runtime/dispatcher.h"

HelperBase::HelperBase() {}

HelperBase::~HelperBase() {}

bool HelperBase::Initialize()
{
    m_timersOnDemand = false;
    return MakeTimers();
}

bool HelperBase::InitializeOnFirstTimer()
{
    m_timers.Reset();
    m_timersOnDemand = GetApp() != nullptr;
    return m_timersOnDemand;
}

bool HelperBase::MakeTimers()
{
    m_timers.Reset();
    IApp* app = GetApp();
    if (app == nullptr)
        return false;
    if (!app->CreateTimerDispatcher(m_timers.Receive()) || m_timers == nullptr) {
        m_timers.Reset();
        return false;
    }
    return true;
}

bool HelperBase::SetTimer(unsigned int id, unsigned int intervalMs)
{
    // The flag stays set when making the dispatcher fails, so the next SetTimer tries again.
    if (m_timers == nullptr && m_timersOnDemand && !MakeTimers())
        return false;
    return m_timers != nullptr && m_timers->SetTimer(this, id, intervalMs);
}

bool HelperBase::KillTimer(unsigned int id)
{
    return m_timers != nullptr && m_timers->KillTimer(this, id);
}

namespace {

// Most calls carry a code and a small b and no c: those words travel in the
// argument itself, marked by its low bit (an allocated HelperDeferredArgs is
// aligned, its low bit clear), and cost no allocation.
const bool kWordsFitInArgument = sizeof(uintptr_t) >= 8;

bool PackWords(uint32_t a, uint32_t b, uint32_t c, uintptr_t* argument)
{
    // a takes bits 1 to 32 and b bits 33 to 63, so b has 31 bits and c has no room. With a = 3 and
    // b = 2 the argument is 0x400000007, from which Execute reads 3 and 2 again.
    if (!kWordsFitInArgument || c != 0 || b >= 0x80000000u)
        return false;
    *argument = (uint64_t(b) << 33) | (uint64_t(a) << 1) | 1u;
    return true;
}

}  // namespace

void HelperBase::Execute(uintptr_t argument)
{
    if (argument & 1u) {
        OnDeferred(uint32_t(uint64_t(argument) >> 1), uint32_t(uint64_t(argument) >> 33), 0);
        return;
    }
    HelperDeferredArgs* args = reinterpret_cast<HelperDeferredArgs*>(argument);
    if (args == nullptr)
        return;
    OnDeferred(args->a, args->b, args->c);
    delete args;
}

void HelperBase::OnTimer(unsigned int id)
{
    OnTimerFired(id);
}

uint32_t HelperBase::OnDeferred(uint32_t, uint32_t, uint32_t)
{
    return 0;
}

uint32_t HelperBase::OnTimerFired(unsigned int)
{
    return 0;
}

bool PostDeferredProcedure(HelperBase* target, uint32_t a, uint32_t b, uint32_t c)
{
    VMsgDeferredProcedureDispatcher* dispatcher = GetDeferredProcedureDispatcher();
    // Tested before the record is allocated, so a refused call leaves nothing to free.
    if (dispatcher == nullptr || target == nullptr)
        return false;
    uintptr_t argument = 0;
    if (!PackWords(a, b, c, &argument))
        argument = reinterpret_cast<uintptr_t>(new HelperDeferredArgs{a, b, c});
    dispatcher->Queue(target, argument);
    return true;
}
