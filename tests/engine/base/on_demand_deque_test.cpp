// The deque made on first insert: an empty one reads and walks as empty, its
// first insert of each kind keeps the item, and a swap with a plain deque
// exchanges contents in both directions.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/on_demand_deque.h"

namespace {

using Queue = OnDemandDeque<std::string>;

std::vector<std::string> Items(const Queue& queue)
{
    return std::vector<std::string>(queue.begin(), queue.end());
}

TEST(OnDemandDequeTest, EmptyOneReadsAndWalksAsEmpty)
{
    Queue queue;
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_TRUE(queue.begin() == queue.end());
    int walked = 0;
    for (std::string& item : queue) {
        (void)item;
        ++walked;
    }
    EXPECT_EQ(walked, 0);
    queue.clear();
    EXPECT_TRUE(queue.empty());
}

TEST(OnDemandDequeTest, FirstInsertOfEachKindKeepsTheItem)
{
    struct Case {
        const char* name;
        std::function<void(Queue&)> insert;
    };
    const Case cases[] = {
        {"push_back", [](Queue& q) { q.push_back(std::string("a")); }},
        {"push_front", [](Queue& q) { q.push_front(std::string("a")); }},
        {"emplace_back", [](Queue& q) { EXPECT_EQ(q.emplace_back(1, 'a'), "a"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Queue queue;
        c.insert(queue);
        ASSERT_EQ(queue.size(), 1u);
        EXPECT_EQ(queue.front(), "a");
        EXPECT_EQ(queue.back(), "a");
        EXPECT_EQ(queue[0], "a");
        queue.push_back("b");
        queue.push_front("z");
        EXPECT_EQ(Items(queue), (std::vector<std::string>{"z", "a", "b"}));
        queue.pop_front();
        queue.erase(queue.begin());
        EXPECT_EQ(Items(queue), (std::vector<std::string>{"b"}));
        // Emptied, then filled again.
        queue.clear();
        EXPECT_TRUE(queue.begin() == queue.end());
        queue.push_back("c");
        EXPECT_EQ(Items(queue), (std::vector<std::string>{"c"}));
    }
}

TEST(OnDemandDequeTest, SwapWithAPlainDequeExchangesContents)
{
    // An empty one swapped into a local takes the local's items and leaves it empty.
    Queue queue;
    std::deque<std::string> local{"x", "y"};
    local.swap(queue);
    EXPECT_TRUE(local.empty());
    EXPECT_EQ(Items(queue), (std::vector<std::string>{"x", "y"}));
    // And out again: the usual way to take everything queued.
    std::deque<std::string> taken;
    taken.swap(queue);
    EXPECT_EQ(taken, (std::deque<std::string>{"x", "y"}));
    EXPECT_TRUE(queue.empty());
    // A fresh one assigned over a filled one empties it.
    queue.push_back("w");
    queue = Queue();
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(queue.begin() == queue.end());
}

}  // namespace
