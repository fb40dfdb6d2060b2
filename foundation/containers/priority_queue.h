// A binary min-heap of {unsigned 64-bit key, value} entries kept in a
// VArray of entry pointers: the smallest key at index 0, the children of
// index i at 2i+1 and 2i+2. Values are copied in and out with their own
// assignment (so VUnknownPointer values add references).
#pragma once

#include <cstdint>

#include "foundation/containers/varray.h"

template <class T>
class VPriorityQueue {
public:
    struct Entry {
        uint64_t key;
        T value;
    };

    VPriorityQueue() : m_entries(8, 2, 0) {}
    ~VPriorityQueue()
    {
        for (unsigned i = 0; i < m_entries.GetCount(); i++)
            delete m_entries[i];
    }
    VPriorityQueue(const VPriorityQueue&) = delete;
    VPriorityQueue& operator=(const VPriorityQueue&) = delete;

    bool IsEmpty() const { return m_entries.IsEmpty(); }
    unsigned GetCount() const { return m_entries.GetCount(); }

    void Push(uint64_t key, const T& value)
    {
        Entry* entry = new Entry{key, value};
        if (m_entries.GetCount() == m_entries.GetCapacity())
            m_entries.SetCapacity((m_entries.GetCount() + 1) * 2);
        m_entries.Add(entry);
        unsigned i = m_entries.GetCount() - 1;
        while (i > 0) {
            unsigned parent = (i - 1) / 2;
            if (!(m_entries[i]->key < m_entries[parent]->key))
                break;
            Swap(i, parent);
            i = parent;
        }
    }

    bool Top(uint64_t* key, T* value) const
    {
        if (m_entries.IsEmpty())
            return false;
        if (key)
            *key = m_entries[0]->key;
        if (value)
            *value = m_entries[0]->value;
        return true;
    }

    bool Pop(uint64_t* key, T* value)
    {
        if (!Top(key, value))
            return false;
        delete m_entries[0];
        unsigned last = m_entries.GetCount() - 1;
        m_entries[0] = m_entries[last];
        m_entries.RemoveAt(last);
        unsigned count = m_entries.GetCount();
        unsigned i = 0;
        for (;;) {
            unsigned left = 2 * i + 1, right = left + 1;
            if (left >= count)
                break;
            unsigned child = left;
            if (right < count && m_entries[right]->key < m_entries[left]->key)
                child = right;
            if (!(m_entries[child]->key < m_entries[i]->key))
                break;
            Swap(i, child);
            i = child;
        }
        return true;
    }

private:
    void Swap(unsigned a, unsigned b)
    {
        Entry* t = m_entries[a];
        m_entries[a] = m_entries[b];
        m_entries[b] = t;
    }

    VArray<Entry*> m_entries;
};
