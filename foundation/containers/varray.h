// Growable array with checked element access.
#pragma once

#include <utility>

// VArray<T>: {capacity, count, items, growth factor, growth increment}.
// Storage comes from new[], so every allocated element is constructed;
// elements at or beyond the count hold no data. Elements are copied with
// their own assignment, so VString elements share blocks and
// VUnknownPointer elements add references.
template <class T>
class VArray {
public:
    // Thrown, without data, for an index not below the count.
    class OutOfRange {};

    explicit VArray(unsigned int initialSize = 0, unsigned int growFactor = 2,
                    unsigned int growIncrement = 0);
    VArray(const VArray& other);
    VArray& operator=(const VArray& other);
    ~VArray();

    unsigned int GetCount() const { return m_count; }
    unsigned int GetSize() const { return m_count; }
    unsigned int GetCapacity() const { return m_capacity; }
    bool IsEmpty() const { return m_count == 0; }

    T& GetAt(unsigned int index);
    const T& GetAt(unsigned int index) const;
    T& operator[](unsigned int index) { return GetAt(index); }
    const T& operator[](unsigned int index) const { return GetAt(index); }

    // Appends; returns the index of the new element.
    unsigned int Add(const T& value);
    // Inserts n copies of value before index (index may equal the count).
    void InsertAt(unsigned int index, const T& value, unsigned int n = 1);
    // Takes n elements out at index; the following ones move down and the
    // capacity stays.
    void RemoveAt(unsigned int index, unsigned int n = 1);
    // Destroys every element and frees the storage.
    void RemoveAll();

    // Reallocates to exactly n elements; n is never below the count.
    void SetCapacity(unsigned int n);
    // SetCapacity(max(capacity, n) * factor + increment).
    void Grow(unsigned int n);

    T* GetData() { return m_items; }
    const T* GetData() const { return m_items; }
    T* begin() { return m_items; }
    T* end() { return m_items + m_count; }
    const T* begin() const { return m_items; }
    const T* end() const { return m_items + m_count; }

private:
    unsigned int m_capacity;
    unsigned int m_count;
    T* m_items;
    unsigned int m_growFactor;
    unsigned int m_growIncrement;
};

template <class T>
VArray<T>::VArray(unsigned int initialSize, unsigned int growFactor,
                  unsigned int growIncrement)
    : m_capacity(initialSize), m_count(0), m_items(nullptr),
      m_growFactor(growFactor), m_growIncrement(growIncrement)
{
    if (initialSize > 0)
        Grow(initialSize);
}

template <class T>
VArray<T>::VArray(const VArray& other)
    : m_capacity(0), m_count(0), m_items(nullptr),
      m_growFactor(other.m_growFactor), m_growIncrement(other.m_growIncrement)
{
    *this = other;
}

template <class T>
VArray<T>& VArray<T>::operator=(const VArray& other)
{
    if (this == &other)
        return *this;
    if (m_capacity < other.m_count) {
        T* items = new T[other.m_count];
        delete[] m_items;
        m_items = items;
        m_capacity = other.m_count;
    }
    for (unsigned int i = 0; i < other.m_count; i++)
        m_items[i] = other.m_items[i];
    // Elements beyond the new count must not keep data (strings, references).
    for (unsigned int i = other.m_count; i < m_count; i++)
        m_items[i] = T();
    m_count = other.m_count;
    return *this;
}

template <class T>
VArray<T>::~VArray()
{
    delete[] m_items;  // destroys last to first
}

template <class T>
T& VArray<T>::GetAt(unsigned int index)
{
    if (index >= m_count)
        throw OutOfRange();
    return m_items[index];
}

template <class T>
const T& VArray<T>::GetAt(unsigned int index) const
{
    if (index >= m_count)
        throw OutOfRange();
    return m_items[index];
}

template <class T>
void VArray<T>::SetCapacity(unsigned int n)
{
    T* items = n ? new T[n] : nullptr;
    for (unsigned int i = 0; i < m_count && i < n; i++)
        items[i] = std::move(m_items[i]);
    delete[] m_items;
    m_items = items;
    m_capacity = n;
    if (m_count > n)
        m_count = n;
}

template <class T>
void VArray<T>::Grow(unsigned int n)
{
    unsigned int base = m_capacity > n ? m_capacity : n;
    SetCapacity(base * m_growFactor + m_growIncrement);
}

template <class T>
unsigned int VArray<T>::Add(const T& value)
{
    if (m_capacity < m_count + 1) {
        // The value may live in the storage about to be freed.
        T copy(value);
        SetCapacity((m_count + 1) * m_growFactor + m_growIncrement);
        m_items[m_count] = std::move(copy);
    } else {
        m_items[m_count] = value;
    }
    return m_count++;
}

template <class T>
void VArray<T>::InsertAt(unsigned int index, const T& value, unsigned int n)
{
    if (n == 0)
        return;
    if (index > m_count)
        throw OutOfRange();
    T copy(value);  // value may be one of our own elements
    if (m_capacity < m_count + n) {
        unsigned int capacity = m_capacity * m_growFactor + m_growIncrement;
        if (capacity < m_count + n)
            capacity = m_count + n;
        T* items = new T[capacity];
        for (unsigned int i = 0; i < index; i++)
            items[i] = std::move(m_items[i]);
        for (unsigned int i = m_count; i > index; i--)
            items[i - 1 + n] = std::move(m_items[i - 1]);
        delete[] m_items;
        m_items = items;
        m_capacity = capacity;
    } else {
        for (unsigned int i = m_count; i > index; i--)
            m_items[i - 1 + n] = std::move(m_items[i - 1]);
    }
    for (unsigned int i = index; i < index + n; i++)
        m_items[i] = copy;
    m_count += n;
}

template <class T>
void VArray<T>::RemoveAt(unsigned int index, unsigned int n)
{
    if (index >= m_count || n > m_count - index)
        throw OutOfRange();
    for (unsigned int i = index; i + n < m_count; i++)
        m_items[i] = std::move(m_items[i + n]);
    // The vacated tail holds no data.
    for (unsigned int i = m_count - n; i < m_count; i++)
        m_items[i] = T();
    m_count -= n;
}

template <class T>
void VArray<T>::RemoveAll()
{
    delete[] m_items;
    m_items = nullptr;
    m_capacity = 0;
    m_count = 0;
}
