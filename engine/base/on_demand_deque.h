// A std::deque made on its first insert. libstdc++'s deque allocates its map
// and a block when constructed; an object holding several that most of its
// instances never fill (a job's per-file queues, say) pays for them on every
// construction and destruction. Only the operations such members use are here.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <utility>

template <typename T>
class OnDemandDeque {
public:
    using Deque = std::deque<T>;
    using iterator = typename Deque::iterator;
    using const_iterator = typename Deque::const_iterator;

    OnDemandDeque() = default;
    OnDemandDeque(OnDemandDeque&&) noexcept = default;
    OnDemandDeque& operator=(OnDemandDeque&&) noexcept = default;

    bool empty() const { return !m_items || m_items->empty(); }
    size_t size() const { return m_items ? m_items->size() : 0; }

    T& front() { return m_items->front(); }
    const T& front() const { return m_items->front(); }
    T& back() { return m_items->back(); }
    const T& back() const { return m_items->back(); }
    T& operator[](size_t at) { return (*m_items)[at]; }
    const T& operator[](size_t at) const { return (*m_items)[at]; }

    void push_back(const T& item) { Made().push_back(item); }
    void push_back(T&& item) { Made().push_back(std::move(item)); }
    template <typename... Args>
    T& emplace_back(Args&&... args)
    {
        return Made().emplace_back(std::forward<Args>(args)...);
    }
    void pop_front() { m_items->pop_front(); }
    // The deque is kept: one emptied is usually filled again.
    void clear()
    {
        if (m_items)
            m_items->clear();
    }
    iterator erase(iterator at) { return m_items->erase(at); }

    // An empty one's range is that of a shared empty deque, never written.
    iterator begin() { return m_items ? m_items->begin() : Empty().begin(); }
    iterator end() { return m_items ? m_items->end() : Empty().end(); }
    const_iterator begin() const { return m_items ? m_items->cbegin() : Empty().cbegin(); }
    const_iterator end() const { return m_items ? m_items->cend() : Empty().cend(); }

    void swap(OnDemandDeque& other) noexcept { m_items.swap(other.m_items); }

private:
    Deque& Made()
    {
        if (!m_items)
            m_items.reset(new Deque);
        return *m_items;
    }
    static Deque& Empty()
    {
        static Deque empty;
        return empty;
    }

    std::unique_ptr<Deque> m_items;
};
