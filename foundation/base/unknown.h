// Reference-counted interface objects.
//
//   class IFoo : public IUnknown { public: virtual void Foo() = 0; };
//   class VFoo : public VUnknown<IFoo> { public: void Foo() override; };
//
// An object is born owning one reference (held by its creator); the Release
// that brings the count to 0 deletes it. A class offering several interfaces
// derives from VUnknown<Interface::VBar>, where Interface::VBar derives from
// each of them; all interface sub-objects share the one count.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "foundation/base/platform_types.h"

typedef GUID IID;

const uint32_t S_OK = 0;
const uint32_t E_NOINTERFACE = 0x80004002u;

// Locked read-modify-write (full barrier); both return the value after the change.
// Inline: every reference taken or dropped comes through here.
inline int32_t AtomicIncrement(int32_t* counter) { return __atomic_add_fetch(counter, 1, __ATOMIC_SEQ_CST); }
inline int32_t AtomicDecrement(int32_t* counter) { return __atomic_sub_fetch(counter, 1, __ATOMIC_SEQ_CST); }

class IUnknown {
public:
    virtual uint32_t QueryInterface(const IID& iid, void** out) = 0;
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;
    virtual ~IUnknown() {}
};

template <class T>
class VUnknown : public T {
public:
    VUnknown() : T(), m_refCount(1) {}

    // Passes constructor arguments on to T.
    template <class A, class... Rest,
              class = typename std::enable_if<
                  !std::is_same<typename std::decay<A>::type, VUnknown>::value>::type>
    explicit VUnknown(A&& a, Rest&&... rest)
        : T(std::forward<A>(a), std::forward<Rest>(rest)...), m_refCount(1)
    {
    }

    // A copy is a new object: it starts with its own single reference.
    VUnknown(const VUnknown& other) : T(other), m_refCount(1) {}
    VUnknown& operator=(const VUnknown& other)
    {
        T::operator=(other);
        return *this;
    }

    virtual ~VUnknown() {}

    virtual uint32_t QueryInterface(const IID& /*iid*/, void** out)
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }

    virtual int32_t AddRef() { return AtomicIncrement(&m_refCount); }

    virtual int32_t Release()
    {
        int32_t left = AtomicDecrement(&m_refCount);
        if (left > 0)
            return left;
        DeleteThis();
        return 0;
    }

    virtual void DeleteThis() { delete this; }

private:
    int32_t m_refCount;
};

// Holds one interface pointer and one reference to it.
template <class I>
class VUnknownPointer {
public:
    VUnknownPointer() : m_p(nullptr) {}
    // Adopts the reference the caller owned.
    explicit VUnknownPointer(I* p) : m_p(p) {}
    VUnknownPointer(const VUnknownPointer& other) : m_p(other.m_p)
    {
        if (m_p)
            m_p->AddRef();
    }
    template <class J>
    VUnknownPointer(const VUnknownPointer<J>& other) : m_p(other.Get())
    {
        if (m_p)
            m_p->AddRef();
    }
    VUnknownPointer(VUnknownPointer&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    ~VUnknownPointer() { Reset(); }

    VUnknownPointer& operator=(const VUnknownPointer& other)
    {
        I* p = other.m_p;
        if (p)
            p->AddRef();
        Store(p);
        return *this;
    }
    VUnknownPointer& operator=(VUnknownPointer&& other) noexcept
    {
        if (this != &other) {
            I* p = other.m_p;
            other.m_p = nullptr;
            Store(p);
        }
        return *this;
    }
    // Adopts the reference the caller owned.
    VUnknownPointer& operator=(I* p)
    {
        Store(p);
        return *this;
    }

    // The holder is cleared before the old object is released, so code run by
    // that release sees it empty.
    void Reset() { Store(nullptr); }

    // Hands the reference to the caller and leaves the holder empty.
    I* Detach()
    {
        I* p = m_p;
        m_p = nullptr;
        return p;
    }

    // For an out parameter that hands over a reference (I** or, for
    // QueryInterface, void**): the holder is emptied first and adopts what
    // the callee stores.
    I** Receive()
    {
        Reset();
        return &m_p;
    }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

    // For a call that takes a pointer by reference as the slot of one
    // reference and may keep it, replace it or release it and clear it.
    I*& InOut() { return m_p; }

    I* Get() const { return m_p; }
    I* operator->() const { return m_p; }
    I& operator*() const { return *m_p; }
    operator I*() const { return m_p; }

private:
    void Store(I* p)
    {
        I* old = m_p;
        m_p = p;
        if (old)
            old->Release();
    }

    I* m_p;
};

// The end of a QueryInterface override: stores `found` (null when the
// interface is not offered) and, when found, adds the caller's reference.
template <class T>
uint32_t AnswerQueryInterface(T* self, void* found, void** out)
{
    if (out)
        *out = found;
    if (!found)
        return E_NOINTERFACE;
    self->AddRef();
    return S_OK;
}

// Asks `object` for the interface `iid` on behalf of a caller that holds
// `object` for as long as it uses the answer: the reference the answer added
// is given back at once. Null when the object does not offer it.
template <class I>
I* QueryHeldInterface(IUnknown* object, const IID& iid)
{
    void* found = nullptr;
    if (!object || object->QueryInterface(iid, &found) != S_OK || !found)
        return nullptr;
    object->Release();
    return static_cast<I*>(found);
}

// True when the caller's reference is the only one to `object`: nobody else
// can see it, so it may be reset and used again.
template <class I>
bool HoldsOnlyReference(I* object)
{
    int32_t references = object->AddRef();
    object->Release();
    return references == 2;
}

// A holder with a reference of its own to `p` (the caller keeps its one).
template <class I>
VUnknownPointer<I> AddRefPointer(I* p)
{
    if (p)
        p->AddRef();
    return VUnknownPointer<I>(p);
}
