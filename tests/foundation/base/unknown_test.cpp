// Reference-counted interface objects and their smart pointer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/base/unknown.h"

namespace {

// Destructor runs of the test classes since the last reset. It is atomic because
// ManyThreadsDeleteExactlyOnce may delete from whichever worker releases last.
std::atomic<int> g_deleted{0};

class IFirst : public IUnknown {
public:
    virtual int First() = 0;
};
class ISecond : public IUnknown {
public:
    virtual int Second() = 0;
};
class IThird : public IUnknown {
public:
    virtual int Third() = 0;
};

namespace Interface {
// The bases are not virtual, so one object holds three separate IUnknown parts. A conversion to
// IUnknown must therefore go by way of one of the three interfaces.
class VTriple : public IFirst, public ISecond, public IThird {
};
}  // namespace Interface

class VTriple : public VUnknown<Interface::VTriple> {
public:
    ~VTriple() override { ++g_deleted; }
    int First() override { return 1; }
    int Second() override { return 2; }
    int Third() override { return 3; }
};

class VPlain : public VUnknown<IUnknown> {
public:
    ~VPlain() override { ++g_deleted; }
};

// A plain polymorphic base: VUnknown adds the counting operations to it.
class Value {
public:
    explicit Value(int v) : m_value(v) {}
    virtual ~Value() {}
    int m_value;
};

// The 7 travels through the VUnknown constructor to Value, which shows that constructor arguments
// reach a base that knows nothing of counting.
class VCountedValue : public VUnknown<Value> {
public:
    VCountedValue() : VUnknown<Value>(7) {}
    ~VCountedValue() override { ++g_deleted; }
};

class Unknown : public ::testing::Test {
protected:
    void SetUp() override { g_deleted = 0; }
};

}  // namespace

TEST_F(Unknown, BornWithOneReference)
{
    VPlain* p = new VPlain;
    EXPECT_EQ(p->AddRef(), 2);
    EXPECT_EQ(p->Release(), 1);
    EXPECT_EQ(g_deleted, 0);
    // The creator's reference is the last one, so this call destroys the object and p must not be
    // used afterwards.
    EXPECT_EQ(p->Release(), 0);
    EXPECT_EQ(g_deleted, 1);

    VCountedValue* v = new VCountedValue;
    EXPECT_EQ(v->m_value, 7);
    EXPECT_EQ(v->AddRef(), 2);
    v->Release();
    EXPECT_EQ(v->Release(), 0);
    EXPECT_EQ(g_deleted, 2);
}

TEST_F(Unknown, DefaultQueryInterfaceClearsTheOutPointer)
{
    VPlain* p = new VPlain;
    const IID someId = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The out pointer starts out non-null, so the check for null below proves that the failing
    // call wrote to it.
    void* out = p;
    EXPECT_EQ(p->QueryInterface(someId, &out), 0x80004002u);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(p->Release(), 0);
}

TEST_F(Unknown, SeveralInterfacesShareOneCount)
{
    VTriple* object = new VTriple;
    // The three pointers address different parts of one object, yet the count runs on across them:
    // 1 at birth, 2 and 3 by the AddRef calls, then 2, 1 and 0.
    IFirst* first = object;
    ISecond* second = object;
    IThird* third = object;
    EXPECT_EQ(second->AddRef(), 2);
    EXPECT_EQ(third->AddRef(), 3);
    EXPECT_EQ(first->First() + second->Second() + third->Third(), 6);
    EXPECT_EQ(first->Release(), 2);
    EXPECT_EQ(third->Release(), 1);
    EXPECT_EQ(g_deleted, 0);
    // The last release goes through a base that is not the first one, and the destructor of the
    // complete object must still run.
    EXPECT_EQ(second->Release(), 0);
    EXPECT_EQ(g_deleted, 1);
}

TEST_F(Unknown, ManyThreadsDeleteExactlyOnce)
{
    const int threads = 16, rounds = 20000;
    for (int trial = 0; trial < 5; ++trial) {
        g_deleted = 0;
        VTriple* object = new VTriple;
        // One reference per thread; whichever thread lets go last deletes.
        for (int i = 1; i < threads; ++i)
            object->AddRef();
        // Starts far above the 32 references that can exist at once, so the first release in a
        // loop replaces it.
        std::atomic<int> lowest{1 << 30};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([object, t, &lowest] {
                // The threads take turns by t % 3 in using each of the three bases. The middle arm
                // is cast on to IUnknown because ISecond and IThird pointers have no common type
                // for the conditional operator.
                IUnknown* through = t % 3 == 0 ? static_cast<IFirst*>(object)
                                   : t % 3 == 1 ? static_cast<IUnknown*>(static_cast<ISecond*>(object))
                                                : static_cast<IThird*>(object);
                for (int r = 0; r < rounds; ++r) {
                    // The thread keeps its own reference throughout the loop, so the paired
                    // Release has to leave at least 1.
                    through->AddRef();
                    int left = through->Release();
                    if (left < lowest)
                        lowest = left;
                }
                // Gives up the thread's own reference. There are 16 of them, the creator's and 15
                // added ones, and the last to go deletes the object.
                through->Release();
            });
        }
        // The workers use lowest by reference, and g_deleted is final only once they have ended,
        // so the joins come first.
        for (std::thread& t : pool)
            t.join();
        EXPECT_EQ(g_deleted, 1);
        EXPECT_GE(lowest, 1);  // no release inside the loop ever reached 0
    }
}

// --- VUnknownPointer ---------------------------------------------------------

namespace {

class VWatched;
// The smart pointer that a dying VWatched looks at. While it is null the destructor records false.
VUnknownPointer<IUnknown>* g_holder = nullptr;
bool g_holderWasEmpty = false;

class VWatched : public VUnknown<IUnknown> {
public:
    ~VWatched() override
    {
        ++g_deleted;
        g_holderWasEmpty = g_holder && g_holder->Get() == nullptr;
    }
};

// Reads the count by adding a reference and returning what is left after dropping it again. The
// pointer must not be null.
int CountOf(IUnknown* p)
{
    p->AddRef();
    return p->Release();
}

}  // namespace

TEST_F(Unknown, PointerCopiesAddReferences)
{
    VUnknownPointer<IUnknown> empty;
    VUnknownPointer<IUnknown> copyOfEmpty(empty);
    EXPECT_EQ(copyOfEmpty.Get(), nullptr);

    VUnknownPointer<IUnknown> a;
    a = new VPlain;  // adopts the creator's reference
    EXPECT_EQ(CountOf(a), 1);
    {
        VUnknownPointer<IUnknown> b(a);
        EXPECT_EQ(CountOf(a), 2);
        VUnknownPointer<IUnknown> c;
        c = b;
        EXPECT_EQ(CountOf(a), 3);
        c = a;  // already holds the same object
        EXPECT_EQ(CountOf(a), 3);
        c = c;
        EXPECT_EQ(CountOf(a), 3);
        // Assigning an empty pointer drops the reference c held, so the count falls from 3 to 2.
        c = empty;
        EXPECT_EQ(CountOf(a), 2);
    }
    EXPECT_EQ(CountOf(a), 1);
    EXPECT_EQ(g_deleted, 0);

    // Assigning a raw pointer releases the previous object.
    a = new VPlain;
    EXPECT_EQ(g_deleted, 1);
    a.Reset();
    EXPECT_EQ(g_deleted, 2);
    EXPECT_EQ(a.Get(), nullptr);
}

TEST_F(Unknown, ResetClearsTheHolderBeforeReleasing)
{
    VUnknownPointer<IUnknown> holder(new VWatched);
    g_holder = &holder;
    g_holderWasEmpty = false;
    // The destructor runs inside this call and must already find the holder empty, so that code
    // reached from it cannot pick up the dying object.
    holder.Reset();
    EXPECT_EQ(g_deleted, 1);
    EXPECT_TRUE(g_holderWasEmpty);

    holder = new VWatched;
    g_holderWasEmpty = false;
    holder = new VPlain;  // the watched object goes while the holder holds the new one
    EXPECT_EQ(g_deleted, 2);
    EXPECT_FALSE(g_holderWasEmpty);
    // The holder is a local, so the global must not go on pointing at it after the test.
    g_holder = nullptr;
}

namespace {

// An out-parameter source in the shape of QueryInterface: stores a new
// reference for the caller.
void MakeInto(IUnknown** out)
{
    *out = new VPlain;
}

}  // namespace

TEST_F(Unknown, ReceiveAdoptsAnOutParameterAndReleasesTheOldObject)
{
    VUnknownPointer<IUnknown> holder(new VPlain);
    // Receive releases what is held and then hands out the address of the emptied pointer.
    // Otherwise the callee's store would overwrite the only reference to the old object.
    MakeInto(holder.Receive());
    EXPECT_EQ(g_deleted, 1);  // the first object went before the call
    ASSERT_NE(holder.Get(), nullptr);
    EXPECT_EQ(CountOf(holder), 1);

    VUnknownPointer<ISecond> second(new VTriple);
    VUnknownPointer<IFirst> first(new VTriple);
    EXPECT_EQ(g_deleted, 1);
    // The old object goes even though the query fails: g_deleted rises from 1 to 2 and first stays
    // empty.
    EXPECT_EQ(second->QueryInterface(IID(), first.ReceiveVoid()), E_NOINTERFACE);
    EXPECT_EQ(g_deleted, 2);
    EXPECT_EQ(first.Get(), nullptr);
    holder.Reset();
    second.Reset();
    EXPECT_EQ(g_deleted, 4);
}

namespace {

// Calls in the shape of the engine's connection hand-overs: the slot owns
// one reference, which the callee keeps, replaces or releases and clears.
void KeepSlot(IUnknown*&) {}
// Accepts an empty slot. A held reference is released before the slot is overwritten.
void ReplaceSlot(IUnknown*& slot)
{
    if (slot)
        slot->Release();
    slot = new VPlain;
}
// The slot must hold an object, since Release is called without a check.
void ReleaseSlot(IUnknown*& slot)
{
    slot->Release();
    slot = nullptr;
}

}  // namespace

TEST_F(Unknown, InOutLetsACallKeepReplaceOrReleaseTheHeldReference)
{
    VUnknownPointer<IUnknown> holder(new VPlain);
    IUnknown* first = holder.Get();
    // In contrast to Receive, InOut passes the held reference along untouched, so a callee that
    // does nothing leaves the holder as it was.
    KeepSlot(holder.InOut());
    EXPECT_EQ(holder.Get(), first);
    EXPECT_EQ(g_deleted, 0);

    ReplaceSlot(holder.InOut());
    EXPECT_EQ(g_deleted, 1);
    ASSERT_NE(holder.Get(), nullptr);
    EXPECT_EQ(CountOf(holder), 1);

    ReleaseSlot(holder.InOut());
    EXPECT_EQ(g_deleted, 2);
    EXPECT_EQ(holder.Get(), nullptr);

    ReplaceSlot(holder.InOut());   // an empty slot is filled
    holder.Reset();
    EXPECT_EQ(g_deleted, 3);
}

TEST(PlatformTypes, GuidEquality)
{
    const GUID a = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    GUID b = a;
    EXPECT_TRUE(a == b);
    // Only the very last byte differs, so the comparison has to reach the end of Data4.
    b.Data4[7] = 12;
    EXPECT_TRUE(a != b);
    b = a;
    b.Data3 = 0;
    EXPECT_FALSE(a == b);
}
