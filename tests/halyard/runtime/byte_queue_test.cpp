/*
 * Checks how a byte queue reuses its buffer and when it grows. The tests act as the consumer by
 * moving readPosition themselves, and the next Append packs the unread bytes to the front before
 * adding its own. lastIndex is the position of the last held byte, not a count, so it is -1 when
 * the queue is empty.
 */
#include "halyard/runtime/byte_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Halyard::ByteQueue;

std::string Held(ByteQueue& queue)
{
    return std::string(reinterpret_cast<const char*>(queue.GetData()) + queue.readPosition, size_t(queue.GetHeld()));
}

void Append(ByteQueue& queue, const std::string& text)
{
    queue.Append(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
}

TEST(ByteQueue, AppendMovesTheUnconsumedBytesToTheFront)
{
    ByteQueue queue;
    queue.Init(16);
    Append(queue, "abcdef");
    queue.readPosition = 4;  // "abcd" consumed
    Append(queue, "gh");
    // Four of six bytes were consumed: "ef" moves to 0 and 1, "gh" follows at 2 and 3, and the
    // capacity stays 16.
    EXPECT_EQ(queue.readPosition, 0);
    EXPECT_EQ(queue.lastIndex, 3);
    EXPECT_EQ(Held(queue), "efgh");
    EXPECT_EQ(queue.GetCapacity(), 16u);
}

TEST(ByteQueue, FullyConsumedQueueRestartsEmpty)
{
    ByteQueue queue;
    queue.Init(8);
    Append(queue, "abcdef");
    queue.readPosition = 6;
    Append(queue, "xy");
    EXPECT_EQ(Held(queue), "xy");
    EXPECT_EQ(queue.lastIndex, 1);
}

TEST(ByteQueue, KeepsDoublingUntilTheBytesFit)
{
    ByteQueue queue;
    queue.Init(4);
    Append(queue, "ab");
    const std::string big(20, 'z');  // more than twice the capacity
    Append(queue, big);
    // 2 + 20 + 1 bytes need 4 -> 8 -> 16 -> 32.
    EXPECT_EQ(queue.GetCapacity(), 32u);
    EXPECT_EQ(Held(queue), "ab" + big);
    queue.Reset();
    EXPECT_EQ(queue.GetHeld(), 0);
    EXPECT_EQ(queue.lastIndex, -1);
}

TEST(ByteQueue, KeepsRoomForOneMoreByte)
{
    ByteQueue queue;
    queue.Init(4);
    Append(queue, "abcd");  // 4 + 1 > 4
    EXPECT_EQ(queue.GetCapacity(), 8u);
    EXPECT_EQ(Held(queue), "abcd");
}

}  // namespace
