/*
 * Allocates, shares and frees the counted blocks that hold string text. A block starts with one
 * reference and is freed when the last is released; MakeUnique gives a writer a block of its own,
 * by copying if others hold the old one. Empty strings use four static blocks, one per kind and
 * character type, instead of the heap. Counts and the free hook are accessed atomically, but the
 * characters have no lock.
 */
#include "foundation/text/string_rep.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "foundation/base/unknown.h"

namespace {

StringFreeHook g_freeHook = nullptr;

template <class C>
struct EmptyRep {
    VStringRepT<C> rep;
    C terminator;
};

// Constant-initialised, so there is no start-up order or thread race; the
// static's own reference keeps the count from ever reaching 0.
EmptyRep<char> g_emptyNarrow[2] = {
    {{0, 0, &g_emptyNarrow[0].terminator, 0, 1}, 0},
    {{0, 0, &g_emptyNarrow[1].terminator, 1, 1}, 0},
};
EmptyRep<wchar_t> g_emptyWide[2] = {
    {{0, 0, &g_emptyWide[0].terminator, 0, 1}, 0},
    {{0, 0, &g_emptyWide[1].terminator, 1, 1}, 0},
};

static_assert(sizeof(VStringRep) == 24, "header is capacity, length, pointer, kind, count");
// VStringRepT::Of finds a header by stepping back one header from the characters, so the static
// empties must be laid out like heap blocks.
static_assert(offsetof(EmptyRep<char>, terminator) == sizeof(VStringRep), "characters follow the header");
static_assert(offsetof(EmptyRep<wchar_t>, terminator) == sizeof(VUnicodeStringRep), "characters follow the header");

template <class C> EmptyRep<C>* Empties();
template <> EmptyRep<char>* Empties<char>() { return g_emptyNarrow; }
template <> EmptyRep<wchar_t>* Empties<wchar_t>() { return g_emptyWide; }

inline int CompareChars(const char* a, const char* b, size_t n) { return strncmp(a, b, n); }
inline int CompareChars(const wchar_t* a, const wchar_t* b, size_t n) { return wcsncmp(a, b, n); }

}  // namespace

void SetStringFreeHook(StringFreeHook hook)
{
    __atomic_store_n(&g_freeHook, hook, __ATOMIC_SEQ_CST);
}

template <class C>
VStringRepT<C>* VStringRepT<C>::Allocate(uint32_t n, int kind)
{
    // Computed in 64 bits because the capacity field has 32. With a 4-byte wchar_t, n = 0x3FFFFFFF
    // needs 0x100000000 bytes and is refused instead of wrapping to 0.
    const uint64_t storage = (uint64_t(n) + 1) * sizeof(C);
    if (storage > UINT32_MAX)
        throw std::bad_alloc();
    void* block = malloc(sizeof(VStringRepT) + storage);
    if (!block)
        throw std::bad_alloc();
    VStringRepT* rep = static_cast<VStringRepT*>(block);
    rep->capacity = uint32_t(storage);
    rep->length = 0;
    rep->data = reinterpret_cast<C*>(rep + 1);
    rep->kind = kind == 1 ? 1 : 0;
    rep->refCount = 1;
    rep->data[0] = 0;
    return rep;
}

template <class C>
VStringRepT<C>* VStringRepT<C>::GetEmpty(int kind)
{
    VStringRepT* rep = &Empties<C>()[kind == 1 ? 1 : 0].rep;
    rep->AddRef();
    return rep;
}

template <class C>
void VStringRepT<C>::Free()
{
    // Size and kind are read first because the wipe below clears the header too. The hook runs
    // after the wipe, so it sees only zeros in a secure block.
    const size_t size = sizeof(VStringRepT) + capacity;
    const int wasKind = kind;
    if (wasKind == 1)
        explicit_bzero(this, size);
    if (StringFreeHook hook = __atomic_load_n(&g_freeHook, __ATOMIC_SEQ_CST))
        hook(this, size, wasKind);
    free(this);
}

template <class C>
void VStringRepT<C>::AddRef()
{
    AtomicIncrement(&refCount);
}

template <class C>
void VStringRepT<C>::Release()
{
    if (AtomicDecrement(&refCount) < 1)
        Free();
}

template <class C>
bool VStringRepT<C>::IsShared() const
{
    return __atomic_load_n(&refCount, __ATOMIC_ACQUIRE) >= 2;
}

template <class C>
VStringRepT<C>* VStringRepT<C>::MakeUnique(uint32_t n, bool keep)
{
    // The static empties fail both tests: their own reference plus the string's makes 2, and their
    // capacity is 0. So they are never handed out for writing.
    if (!IsShared() && capacity >= (uint64_t(n) + 1) * sizeof(C))
        return this;
    VStringRepT* rep = Allocate(n, kind);
    if (keep) {
        uint32_t kept = Count() < n ? Count() : n;
        memcpy(rep->data, data, kept * sizeof(C));
        rep->SetCount(kept);
    }
    // Released only after the copy, since this can free the block being read.
    Release();
    return rep;
}

template <class C>
int VStringRepT<C>::Compare(const C* text, uint32_t n) const
{
    const uint32_t mine = Count();
    int result = CompareChars(data, text, mine < n ? mine : n);
    if (result != 0)
        return result;
    if (mine == n)
        return 0;
    return mine < n ? -1 : 1;
}

template struct VStringRepT<char>;
template struct VStringRepT<wchar_t>;
