// Hash map with chained entries over a fixed bucket array, and the set on it.
#pragma once

#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

// Sum of the bytes, each taken as a signed 8-bit value, with 32-bit
// wrap-around; 0 for an empty or null text.
int HashString(const char* text);
// Sum of the wchar_t values, with 32-bit wrap-around.
int HashWideString(const wchar_t* text);

inline unsigned int VMapHashKey(const VString& key) { return (unsigned int)HashString(key.GetString()); }
inline unsigned int VMapHashKey(const VUnicodeString& key) { return (unsigned int)HashWideString(key.GetString()); }
inline unsigned int VMapHashKey(int key) { return (unsigned int)key; }
inline unsigned int VMapHashKey(unsigned int key) { return key; }

// VMap<K,V>: {bucket array, entry count, initial bucket count}. The 25
// buckets are made on the first insertion and never rehashed, so chains
// simply lengthen; a new entry goes to the head of its chain.
template <class K, class V>
class VMap {
public:
    struct Entry {
        K key;
        V value;
        Entry* next;
    };

    // Buckets in index order, each chain from its head.
    class ConstIterator {
    public:
        ConstIterator(const VMap* map, unsigned int bucket, Entry* entry)
            : m_map(map), m_bucket(bucket), m_entry(entry) { Settle(); }
        Entry& operator*() const { return *m_entry; }
        Entry* operator->() const { return m_entry; }
        ConstIterator& operator++()
        {
            m_entry = m_entry->next;
            if (!m_entry)
                m_bucket++;
            Settle();
            return *this;
        }
        bool operator!=(const ConstIterator& o) const { return m_entry != o.m_entry; }
        bool operator==(const ConstIterator& o) const { return m_entry == o.m_entry; }

    private:
        void Settle()
        {
            const VArray<Entry*>& buckets = m_map->m_buckets;
            while (!m_entry && m_bucket < buckets.GetCount()) {
                m_entry = buckets.GetAt(m_bucket);
                if (!m_entry)
                    m_bucket++;
            }
        }
        const VMap* m_map;
        unsigned int m_bucket;
        Entry* m_entry;
    };

    VMap() : m_buckets(0, 2, 0), m_count(0), m_initialBuckets(25) {}
    // A map whose bucket table, made at the first insertion, has that size.
    explicit VMap(unsigned int initialBuckets) : m_buckets(0, 2, 0), m_count(0), m_initialBuckets(initialBuckets) {}
    VMap(const VMap& other);
    VMap& operator=(const VMap& other);
    ~VMap() { RemoveAll(); }

    // The entry of the key, created (value default-constructed) when absent.
    Entry* FindOrAdd(const K& key);
    // The entry of the key or null; never creates the buckets.
    Entry* Find(const K& key) const;
    void Remove(const K& key);
    // Deletes every entry and the buckets; the next FindOrAdd makes them again.
    void RemoveAll();
    // Empties keys and appends every key in iteration order.
    void GetKeys(VArray<K>& keys) const;

    int GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    unsigned int GetBucketCount() const { return m_buckets.GetCount(); }
    unsigned int GetBucketCapacity() const { return m_buckets.GetCapacity(); }
    unsigned int GetBucketIndex(const K& key) const { return VMapHashKey(key) % m_buckets.GetCount(); }

    ConstIterator begin() const { return ConstIterator(this, 0, nullptr); }
    ConstIterator end() const { return ConstIterator(this, m_buckets.GetCount(), nullptr); }

private:
    void CopyFrom(const VMap& other);

    VArray<Entry*> m_buckets;
    int m_count;
    unsigned int m_initialBuckets;
};

template <class K, class V>
VMap<K, V>::VMap(const VMap& other) : m_buckets(0, 2, 0), m_count(0), m_initialBuckets(25)
{
    CopyFrom(other);
}

template <class K, class V>
VMap<K, V>& VMap<K, V>::operator=(const VMap& other)
{
    if (this != &other) {
        RemoveAll();
        CopyFrom(other);
    }
    return *this;
}

// Rebuilds the same buckets and chains, in the same order.
template <class K, class V>
void VMap<K, V>::CopyFrom(const VMap& other)
{
    m_initialBuckets = other.m_initialBuckets;
    if (other.m_buckets.GetCount() == 0)
        return;
    m_buckets.InsertAt(0, nullptr, other.m_buckets.GetCount());
    for (unsigned int b = 0; b < other.m_buckets.GetCount(); b++) {
        Entry** tail = &m_buckets.GetAt(b);
        for (Entry* e = other.m_buckets.GetAt(b); e; e = e->next) {
            Entry* copy = new Entry();
            copy->key = e->key;
            copy->value = e->value;
            copy->next = nullptr;
            *tail = copy;
            tail = &copy->next;
            m_count++;
        }
    }
}

template <class K, class V>
typename VMap<K, V>::Entry* VMap<K, V>::FindOrAdd(const K& key)
{
    if (m_buckets.GetCount() == 0 && m_initialBuckets != 0)
        m_buckets.InsertAt(0, nullptr, m_initialBuckets);
    Entry*& head = m_buckets.GetAt(GetBucketIndex(key));
    for (Entry* e = head; e; e = e->next) {
        if (e->key == key)
            return e;
    }
    Entry* e = new Entry();
    e->key = key;
    e->next = head;
    head = e;
    m_count++;
    return e;
}

template <class K, class V>
typename VMap<K, V>::Entry* VMap<K, V>::Find(const K& key) const
{
    if (m_buckets.GetCount() == 0)
        return nullptr;
    for (Entry* e = m_buckets.GetAt(GetBucketIndex(key)); e; e = e->next) {
        if (e->key == key)
            return e;
    }
    return nullptr;
}

template <class K, class V>
void VMap<K, V>::Remove(const K& key)
{
    if (m_buckets.GetCount() == 0)
        return;
    for (Entry** link = &m_buckets.GetAt(GetBucketIndex(key)); *link; link = &(*link)->next) {
        Entry* e = *link;
        if (e->key == key) {
            *link = e->next;
            delete e;
            m_count--;
            return;
        }
    }
}

template <class K, class V>
void VMap<K, V>::RemoveAll()
{
    for (unsigned int b = 0; b < m_buckets.GetCount(); b++) {
        Entry*& head = m_buckets.GetAt(b);
        while (head) {
            Entry* e = head;
            head = e->next;
            delete e;
        }
    }
    m_count = 0;
    m_buckets.RemoveAll();
}

template <class K, class V>
void VMap<K, V>::GetKeys(VArray<K>& keys) const
{
    keys.RemoveAll();
    for (const Entry& e : *this)
        keys.Add(e.key);
}

// VSet<K>: a VMap<K, bool> whose values are always true. Membership is
// Find() != nullptr.
template <class K>
class VSet : public VMap<K, bool> {
public:
    VSet() = default;
    VSet(const VSet& other) : VMap<K, bool>() { *this = other; }

    // False when the key is already present.
    bool Add(const K& key)
    {
        if (this->Find(key))
            return false;
        this->FindOrAdd(key)->value = true;
        return true;
    }

    // Empties the set and adds every element of keys.
    void Assign(const VArray<K>& keys)
    {
        this->RemoveAll();
        for (const K& key : keys)
            Add(key);
    }

    // Through the other set's keys, so chains come out re-added.
    VSet& operator=(const VSet& other)
    {
        if (this != &other) {
            VArray<K> keys(3);
            other.GetKeys(keys);
            Assign(keys);
        }
        return *this;
    }
};
