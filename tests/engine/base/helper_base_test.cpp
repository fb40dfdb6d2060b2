// The helper base: numbered timers through the application's dispatcher and
// deferred calls that run after the current event and find no owner once it
// has detached.
#include <gtest/gtest.h>

#include <vector>

#include "engine/base/helper_base.h"
#include "engine_test_app.h"

namespace {

struct Owner {
    std::vector<uint32_t> deferred;
    std::vector<unsigned int> ticks;
};

class OwnerHelper : public HelperBase {
public:
    explicit OwnerHelper(Owner* owner) : m_owner(owner) {}
    void Detach()
    {
        m_owner = nullptr;
        KillTimer(1);
    }

protected:
    uint32_t OnDeferred(uint32_t a, uint32_t, uint32_t) override
    {
        if (m_owner)
            m_owner->deferred.push_back(a);
        return 0;
    }
    uint32_t OnTimerFired(unsigned int id) override
    {
        if (m_owner) {
            m_owner->ticks.push_back(id);
            KillTimer(id);   // one shot
        }
        return 0;
    }

private:
    Owner* m_owner;
};

TEST(HelperBase, TimersNeedAnInitializedHelper)
{
    twtest::QtApp();
    Owner owner;
    VUnknownPointer<OwnerHelper> helper(new OwnerHelper(&owner));
    EXPECT_FALSE(helper->SetTimer(1, 10));
    EXPECT_FALSE(helper->KillTimer(1));
    // No application object: no dispatcher to be had.
    SetApp(nullptr);
    EXPECT_FALSE(helper->Initialize());
}

TEST(HelperBase, ATimerFiresAndARunningIdIsRefused)
{
    twtest::EngineAppScope scope;
    Owner owner;
    VUnknownPointer<OwnerHelper> helper(new OwnerHelper(&owner));
    ASSERT_TRUE(helper->Initialize());
    ASSERT_TRUE(helper->SetTimer(7, 5));
    EXPECT_FALSE(helper->SetTimer(7, 5));
    ASSERT_TRUE(twtest::PumpUntil([&] { return !owner.ticks.empty(); }));
    // A timer of the same interval started after the tick has ticked too.
    ASSERT_TRUE(helper->SetTimer(8, 5));
    ASSERT_TRUE(twtest::PumpUntil([&] { return owner.ticks.size() >= 2; })) << "the second timer's tick";
    EXPECT_EQ(owner.ticks, (std::vector<unsigned int>{7, 8}));
    // Killed on its tick: the id is free again.
    EXPECT_TRUE(helper->SetTimer(7, 1000));
    EXPECT_TRUE(helper->KillTimer(7));
}

// Each helper has its own dispatcher: the same id on two helpers is two
// timers, and a kill on one leaves the other's running.
TEST(HelperBase, TwoHelpersTimersOfOneIdRunApart)
{
    twtest::EngineAppScope scope;
    Owner first, second;
    VUnknownPointer<OwnerHelper> a(new OwnerHelper(&first)), b(new OwnerHelper(&second));
    ASSERT_TRUE(a->Initialize());
    ASSERT_TRUE(b->Initialize());
    ASSERT_TRUE(a->SetTimer(3, 1));
    ASSERT_TRUE(b->SetTimer(3, 1));
    ASSERT_TRUE(twtest::PumpUntil([&] { return !first.ticks.empty() && !second.ticks.empty(); }));

    ASSERT_TRUE(a->SetTimer(4, 1));
    ASSERT_TRUE(b->SetTimer(4, 1));
    EXPECT_TRUE(a->KillTimer(4));
    EXPECT_FALSE(a->KillTimer(4));
    ASSERT_TRUE(twtest::PumpUntil([&] { return second.ticks.size() >= 2; })) << "the other helper's timer";
    // A timer started after the killed one has ticked: that one would have too.
    ASSERT_TRUE(b->SetTimer(5, 1));
    ASSERT_TRUE(twtest::PumpUntil([&] { return second.ticks.size() >= 3; }));
    EXPECT_EQ(first.ticks, std::vector<unsigned int>{3});
    EXPECT_EQ(second.ticks, (std::vector<unsigned int>{3, 4, 5}));
}

// A helper whose dispatcher waits for its first timer: before it, kills
// find nothing; from it on, timers behave as an initialized helper's.
TEST(HelperBase, ADispatcherMadeByTheFirstTimerRunsItsTimers)
{
    {
        twtest::EngineAppScope scope;
        Owner owner;
        VUnknownPointer<OwnerHelper> helper(new OwnerHelper(&owner));
        ASSERT_TRUE(helper->InitializeOnFirstTimer());
        EXPECT_FALSE(helper->KillTimer(7));
        ASSERT_TRUE(helper->SetTimer(7, 1));
        EXPECT_FALSE(helper->SetTimer(7, 1));
        ASSERT_TRUE(helper->SetTimer(8, 1000));
        EXPECT_TRUE(helper->KillTimer(8));
        ASSERT_TRUE(twtest::PumpUntil([&] { return !owner.ticks.empty(); }));
        EXPECT_EQ(owner.ticks, std::vector<unsigned int>{7});
        // Still usable after an Initialize, which makes it at once.
        ASSERT_TRUE(helper->Initialize());
        ASSERT_TRUE(helper->SetTimer(9, 1));
        ASSERT_TRUE(twtest::PumpUntil([&] { return owner.ticks.size() >= 2; }));
        EXPECT_EQ(owner.ticks, (std::vector<unsigned int>{7, 9}));
    }
    twtest::QtApp();
    SetApp(nullptr);
    Owner owner;
    VUnknownPointer<OwnerHelper> helper(new OwnerHelper(&owner));
    EXPECT_FALSE(helper->InitializeOnFirstTimer());
    EXPECT_FALSE(helper->SetTimer(1, 10));
}

TEST(HelperBase, DeferredCallsRunLaterAndNotAfterDetach)
{
    twtest::EngineAppScope scope;
    Owner owner;
    VUnknownPointer<OwnerHelper> helper(new OwnerHelper(&owner));
    ASSERT_TRUE(helper->Initialize());
    ASSERT_TRUE(PostDeferredProcedure(helper, 1, 0, 0));
    EXPECT_TRUE(owner.deferred.empty());   // not inside the caller's stack
    ASSERT_TRUE(twtest::PumpUntil([&] { return !owner.deferred.empty(); }));
    EXPECT_EQ(owner.deferred, std::vector<uint32_t>{1});

    // Queued, then the owner goes: the queue keeps the helper alive and the
    // call does nothing.
    ASSERT_TRUE(PostDeferredProcedure(helper, 2, 0, 0));
    helper->Detach();
    helper.Reset();
    twtest::UntilQueuedRan();
    EXPECT_EQ(owner.deferred, std::vector<uint32_t>{1});
}

// Records every word of each deferred call.
class WordsHelper : public HelperBase {
public:
    std::vector<std::vector<uint32_t>> calls;

protected:
    uint32_t OnDeferred(uint32_t a, uint32_t b, uint32_t c) override
    {
        calls.push_back({a, b, c});
        return 0;
    }
};

// Small words travel in the call's argument, others in an allocated record:
// either way they arrive as posted, in order.
TEST(HelperBase, DeferredCallsCarryTheirThreeWords)
{
    twtest::EngineAppScope scope;
    struct Case {
        const char* name;
        uint32_t a, b, c;
    };
    const Case cases[] = {
        {"code alone", 4, 0, 0},
        {"largest words that fit", 0xFFFFFFFFu, 0x7FFFFFFFu, 0},
        {"b too large", 5, 0x80000000u, 0},
        {"with c", 7, 1, 2},
        {"all zero", 0, 0, 0},
    };
    VUnknownPointer<WordsHelper> helper(new WordsHelper);
    std::vector<std::vector<uint32_t>> posted;
    for (const Case& c : cases) {
        ASSERT_TRUE(PostDeferredProcedure(helper, c.a, c.b, c.c)) << c.name;
        posted.push_back({c.a, c.b, c.c});
    }
    ASSERT_TRUE(twtest::PumpUntil([&] { return helper->calls.size() == posted.size(); }));
    for (size_t i = 0; i < posted.size(); ++i)
        EXPECT_EQ(helper->calls[i], posted[i]) << cases[i].name;
}

TEST(HelperBase, QueryInterfaceAlwaysFails)
{
    Owner owner;
    VUnknownPointer<OwnerHelper> helper(new OwnerHelper(&owner));
    void* out = reinterpret_cast<void*>(1);
    IID any = {};
    EXPECT_EQ(helper->QueryInterface(any, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
