// The deque made on first insert: an empty one reads and walks as empty, its
// first insert of each kind keeps the item, and a swap with another, made or
// not, exchanges contents in both directions.
#include <gtest/gtest.h>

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
        {"push_back_copy", [](Queue& q) {
             const std::string a("a");
             q.push_back(a);
         }},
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
        queue.push_back("c");
        EXPECT_EQ(Items(queue), (std::vector<std::string>{"a", "b", "c"}));
        queue.pop_front();
        queue.erase(queue.begin());
        EXPECT_EQ(Items(queue), (std::vector<std::string>{"c"}));
        // Emptied, then filled again.
        queue.clear();
        EXPECT_TRUE(queue.begin() == queue.end());
        queue.push_back("d");
        EXPECT_EQ(Items(queue), (std::vector<std::string>{"d"}));
    }
}

TEST(OnDemandDequeTest, SwapExchangesContentsWhetherEitherWasMade)
{
    // An empty one, never made, swapped with a filled one takes its items
    // and leaves it empty: the usual way to take everything queued.
    Queue filled;
    filled.push_back("x");
    filled.push_back("y");
    Queue taken;
    taken.swap(filled);
    EXPECT_TRUE(filled.empty());
    EXPECT_TRUE(filled.begin() == filled.end());
    EXPECT_EQ(Items(taken), (std::vector<std::string>{"x", "y"}));
    // And back into the one now unmade.
    filled.swap(taken);
    EXPECT_EQ(Items(filled), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(taken.empty());
    // A fresh one assigned over a filled one empties it.
    filled = Queue();
    EXPECT_TRUE(filled.empty());
    EXPECT_TRUE(filled.begin() == filled.end());
}

}  // namespace
