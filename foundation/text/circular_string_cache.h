// The last n lines that could not be written yet, oldest first.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/text/vstring.h"

// Push writes at one index and Pop reads at another, both wrapping round a fixed set of slots.
// Equal indices mean full when the slot there holds text and empty when it does not. Pop therefore
// clears each slot it hands out, and Push moves the read index on when it overwrites.
class VCircularStringCache : public std::vector<VString> {
public:
    explicit VCircularStringCache(unsigned slots) : std::vector<VString>(slots), write_(0), read_(0), dropped_(0) {}

    // When full, the oldest line is dropped and counted.
    void Push(const VString& line)
    {
        bool full = IsFull();
        (*this)[write_] = line;
        if (full) {
            read_ = (read_ + 1) % size();
            ++dropped_;
        }
        write_ = (write_ + 1) % size();
    }

    bool Pop(VString& out)
    {
        if (IsEmptyRing())
            return false;
        out = (*this)[read_];
        (*this)[read_].Empty();
        read_ = (read_ + 1) % size();
        return true;
    }

    unsigned GetCount() const
    {
        if (IsFull())
            return (unsigned)size();
        // Adding size() first avoids a negative difference: 4 slots, write 1, read 3 gives 2.
        return (unsigned)((write_ + size() - read_) % size());
    }
    uint32_t GetDroppedCount() const { return dropped_; }

private:
    bool IsFull() const { return write_ == read_ && !(*this)[write_].IsEmpty(); }
    bool IsEmptyRing() const { return write_ == read_ && (*this)[write_].IsEmpty(); }

    uint32_t write_;
    uint32_t read_;
    uint32_t dropped_;
};
