#include "foundation/containers/varray.h"

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace {

// Counts live instances and records destruction order, so storage
// handling (construction by new[], destruction last to first) shows.
struct Tracked {
    static int live;
    static std::vector<int>* destroyed;
    int value = -1;
    Tracked() { live++; }
    Tracked(int v) : value(v) { live++; }
    Tracked(const Tracked& o) : value(o.value) { live++; }
    Tracked& operator=(const Tracked& o) = default;
    ~Tracked()
    {
        live--;
        if (destroyed)
            destroyed->push_back(value);
    }
};
int Tracked::live = 0;
std::vector<int>* Tracked::destroyed = nullptr;

std::vector<int> Values(const VArray<Tracked>& a)
{
    std::vector<int> out;
    for (const Tracked& t : a)
        out.push_back(t.value);
    return out;
}

TEST(VArray, CapacityFollowsFactorTwoAndIncrementZero)
{
    VArray<std::string> a(3);
    EXPECT_EQ(6u, a.GetCapacity());
    EXPECT_EQ(0u, a.GetCount());
    for (int i = 0; i < 6; i++)
        EXPECT_EQ((unsigned)i, a.Add(std::to_string(i)));
    EXPECT_EQ(6u, a.GetCapacity());
    a.Add("6");  // seventh: (6 + 1) * 2
    EXPECT_EQ(14u, a.GetCapacity());
    EXPECT_EQ("6", a[6]);
    EXPECT_EQ("0", a[0]);

    const struct {
        unsigned int initial;
        unsigned int capacity;
    } initials[] = {{0, 0}, {1, 2}, {3, 6}, {10, 20}};
    for (const auto& c : initials) {
        VArray<int> b(c.initial);
        EXPECT_EQ(c.capacity, b.GetCapacity()) << "initial " << c.initial;
        EXPECT_EQ(c.initial == 0, b.GetData() == nullptr);
    }

    VArray<int> g(3);
    g.Grow(20);  // max(6, 20) * 2
    EXPECT_EQ(40u, g.GetCapacity());
    g.Grow(1);  // max(40, 1) * 2
    EXPECT_EQ(80u, g.GetCapacity());

    VArray<int> first;
    first.Add(1);  // (0 + 1) * 2
    EXPECT_EQ(2u, first.GetCapacity());
}

TEST(VArray, InsertAtMovesTheTailAndGrowsToAtLeastWhatIsNeeded)
{
    VArray<Tracked> a(3);
    for (int i = 0; i < 5; i++)
        a.Add(Tracked(i));
    ASSERT_EQ(6u, a.GetCapacity());
    a.InsertAt(0, Tracked(9), 3);
    EXPECT_EQ(12u, a.GetCapacity());
    EXPECT_EQ((std::vector<int>{9, 9, 9, 0, 1, 2, 3, 4}), Values(a));

    a.InsertAt(8, Tracked(7));  // at the count: appends, room left
    a.InsertAt(4, Tracked(5), 2);
    EXPECT_EQ(12u, a.GetCapacity());
    EXPECT_EQ((std::vector<int>{9, 9, 9, 0, 5, 5, 1, 2, 3, 4, 7}), Values(a));

    a.InsertAt(1, Tracked(8), 0);  // nothing
    EXPECT_EQ(11u, a.GetCount());

    // Far more than doubling gives: count + n.
    VArray<int> b(1);
    b.Add(1);
    b.InsertAt(1, 0, 10);
    EXPECT_EQ(11u, b.GetCapacity());
    EXPECT_EQ(11u, b.GetCount());

    EXPECT_THROW(b.InsertAt(12, 0), VArray<int>::OutOfRange);
}

TEST(VArray, ElementAccessIsChecked)
{
    VArray<std::string> a(3);
    EXPECT_THROW(a.GetAt(0), VArray<std::string>::OutOfRange);
    a.Add("x");
    EXPECT_EQ("x", a.GetAt(0));
    // Storage exists beyond the count, but the count is what counts.
    EXPECT_THROW(a.GetAt(1), VArray<std::string>::OutOfRange);
    EXPECT_THROW(a[1], VArray<std::string>::OutOfRange);
    const VArray<std::string>& c = a;
    EXPECT_THROW(c.GetAt(1u << 31), VArray<std::string>::OutOfRange);
    // Each instance has its own exception class.
    EXPECT_FALSE((std::is_same<VArray<int>::OutOfRange, VArray<std::string>::OutOfRange>::value));
}

TEST(VArray, AddingOwnElementSurvivesReallocation)
{
    VArray<std::string> a(1);
    a.Add(std::string(100, 'a'));
    a.Add(std::string(100, 'b'));
    ASSERT_EQ(a.GetCount(), a.GetCapacity());
    a.Add(a[0]);  // forces new storage while the argument lives in the old
    EXPECT_EQ(std::string(100, 'a'), a[2]);
    a.InsertAt(0, a[1], 4);
    EXPECT_EQ(std::string(100, 'b'), a[0]);
    EXPECT_EQ(std::string(100, 'b'), a[3]);
    EXPECT_EQ(std::string(100, 'a'), a[4]);
}

TEST(VArray, RemoveAtKeepsCapacityAndEmptiesTheVacatedSlot)
{
    VArray<Tracked> a(3);
    for (int i = 0; i < 5; i++)
        a.Add(Tracked(i));
    a.RemoveAt(1);
    EXPECT_EQ((std::vector<int>{0, 2, 3, 4}), Values(a));
    EXPECT_EQ(6u, a.GetCapacity());
    EXPECT_EQ(-1, a.GetData()[4].value);
    a.RemoveAt(2, 2);
    EXPECT_EQ((std::vector<int>{0, 2}), Values(a));
    EXPECT_THROW(a.RemoveAt(2), VArray<Tracked>::OutOfRange);
    EXPECT_THROW(a.RemoveAt(1, 2), VArray<Tracked>::OutOfRange);
}

TEST(VArray, StorageIsConstructedByNewAndDestroyedLastToFirst)
{
    std::vector<int> order;
    {
        VArray<Tracked> a(2);
        EXPECT_EQ(4, Tracked::live);  // every allocated element exists
        for (int i = 0; i < 3; i++)
            a.Add(Tracked(i));
        EXPECT_EQ(4, Tracked::live);  // values assigned into the same storage
        Tracked::destroyed = &order;
    }
    Tracked::destroyed = nullptr;
    EXPECT_EQ(0, Tracked::live);
    EXPECT_EQ((std::vector<int>{-1, 2, 1, 0}), order);

    VArray<Tracked> b(2);
    b.Add(Tracked(1));
    b.RemoveAll();
    EXPECT_EQ(0u, b.GetCapacity());
    EXPECT_EQ(0u, b.GetCount());
    EXPECT_EQ(nullptr, b.GetData());
    EXPECT_EQ(0, Tracked::live);
}

TEST(VArray, CopiesAreIndependent)
{
    VArray<std::string> a(3);
    a.Add("one");
    a.Add("two");
    VArray<std::string> b(a);
    b[0] = "changed";
    EXPECT_EQ("one", a[0]);
    EXPECT_EQ(2u, b.GetCount());

    VArray<std::string> c(3);
    for (int i = 0; i < 5; i++)
        c.Add("x");
    c = a;  // shrinking assignment leaves no stale elements behind
    EXPECT_EQ(2u, c.GetCount());
    EXPECT_EQ("", c.GetData()[2]);
    c = c;
    EXPECT_EQ("two", c[1]);
}

TEST(VArray, StringElementsShareBlocks)
{
    VArray<VString> a(3);
    EXPECT_EQ(6u, a.GetCapacity());
    for (int i = 0; i < 7; i++)
        a.Add(VString("text"));
    EXPECT_EQ(14u, a.GetCapacity());
    VArray<VString> b(a);
    // Copies hand over the block, not the text; so does growth.
    EXPECT_EQ(a[6].GetString(), b[6].GetString());
    const char* before = a[0].GetString();
    a.Grow(20);
    EXPECT_EQ(before, a[0].GetString());
    b[0] += "!";
    EXPECT_STREQ("text", a[0].GetString());
}

class ICounted : public IUnknown {
public:
    virtual void Touch() = 0;
};

class Counted : public VUnknown<ICounted> {
public:
    explicit Counted(int* deleted) : m_deleted(deleted) {}
    ~Counted() override { (*m_deleted)++; }
    void Touch() override {}

private:
    int* m_deleted;
};

TEST(VArray, ReferenceHoldingElementsReleaseOnEmptyAndDestroy)
{
    int deleted = 0;
    {
        VArray<VUnknownPointer<ICounted>> a(1);
        for (int i = 0; i < 3; i++)
            a.Add(VUnknownPointer<ICounted>(new Counted(&deleted)));  // adopts the reference
        VArray<VUnknownPointer<ICounted>> b(a);  // adds references
        a.RemoveAll();
        EXPECT_EQ(0, deleted) << "the copy still holds them";
        b.RemoveAt(0);
        EXPECT_EQ(1, deleted);
        EXPECT_EQ(nullptr, (ICounted*)b.GetData()[2]) << "the vacated slot holds nothing";
        a.Add(b[0]);
    }
    EXPECT_EQ(3, deleted);
}

}  // namespace
