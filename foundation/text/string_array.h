// VStringArray, the array of strings with comparison, search and a
// big-endian length-prefixed byte form (the form multi-string
// configuration values travel in), and VList, a circular linked queue.
#pragma once

#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"

class IBuffer;

class VStringArray : public VArray<VString> {
public:
    VStringArray();
    VStringArray(const VStringArray& other);
    VStringArray(const char* const* strings, unsigned int count);
    VStringArray& operator=(const VStringArray& other);

    // Byte-wise, case-sensitive; false for the same object.
    bool operator!=(const VStringArray& other) const;
    bool operator==(const VStringArray& other) const { return !(*this != other); }

    // Index of the first equal element, -1 when there is none.
    int Find(const char* text) const;
    int FindNoCase(const char* text) const;

    // Byte form: a 32-bit total T (the sum of 4 + length over the elements,
    // not counting itself), then per element a 32-bit length and its bytes.
    // Serialize appends it; false without a buffer or when it cannot fit.
    bool Serialize(IBuffer* buffer) const;
    // Replaces the contents with the elements of the buffer's data; on a
    // malformed form the array is left empty and the result is false.
    bool Deserialize(const IBuffer* buffer);
};

// A queue of values on a circular doubly linked ring; the head's previous
// node is the tail.
template <class T>
class VList {
public:
    struct Node {
        Node* next;
        Node* previous;
        T value;
    };

    VList() : m_head(nullptr), m_count(0) {}
    ~VList() { RemoveAll(); }
    VList(const VList&) = delete;
    VList& operator=(const VList&) = delete;

    void AddTail(const T& value)
    {
        Node* node = new Node{nullptr, nullptr, value};
        if (!m_head) {
            node->next = node->previous = node;
            m_head = node;
        } else {
            Node* tail = m_head->previous;
            node->next = m_head;
            node->previous = tail;
            tail->next = node;
            m_head->previous = node;
        }
        ++m_count;
    }

    // The caller checks that the list is not empty.
    T RemoveHead()
    {
        Node* node = m_head;
        if (node->next == node) {
            m_head = nullptr;
        } else {
            node->previous->next = node->next;
            node->next->previous = node->previous;
            m_head = node->next;
        }
        --m_count;
        T value(node->value);
        delete node;
        return value;
    }

    void RemoveAll()
    {
        while (m_head)
            RemoveHead();
    }

    int GetCount() const { return m_count; }
    bool IsEmpty() const { return m_head == nullptr; }
    Node* GetHead() const { return m_head; }

private:
    Node* m_head;
    int m_count;
};
