// The heap block behind VString and VUnicodeString.
//
// One malloc block: this header, then the characters and a terminating 0.
// capacity and length count bytes (sizeof(C) per character); a block made for
// n characters has capacity (n + 1) * sizeof(C). The string object points at
// `data`, which is the storage just behind the header.
#pragma once

#include <cstddef>
#include <cstdint>

template <class C>
struct VStringRepT {
    uint32_t capacity;  // bytes of storage, terminator included
    uint32_t length;    // bytes in use, terminator excluded
    C* data;
    int32_t kind;       // 0 normal, 1 secure
    int32_t refCount;

    // New block for n characters: length 0, count 1, terminator written.
    static VStringRepT* Allocate(uint32_t n, int kind);
    // The shared empty of the kind (1 for 1, else 0), with a reference added.
    // Capacity 0, never freed.
    static VStringRepT* GetEmpty(int kind);
    static VStringRepT* Of(const C* chars)
    {
        return const_cast<VStringRepT*>(reinterpret_cast<const VStringRepT*>(chars) - 1);
    }

    // Zero-fills a secure block (header and storage), then frees it.
    void Free();
    void AddRef();
    void Release();
    // This block when it is unshared and holds n characters; otherwise a new
    // block for exactly n characters of the same kind, with the first
    // min(length, n) characters when `keep`; the old block is released.
    VStringRepT* MakeUnique(uint32_t n, bool keep);
    // The C library's ncmp over min(length, n); then the shorter is smaller.
    int Compare(const C* text, uint32_t n) const;

    uint32_t Count() const { return length / sizeof(C); }
    uint32_t Room() const { return capacity ? capacity / sizeof(C) - 1 : 0; }
    void SetCount(uint32_t n)
    {
        length = n * sizeof(C);
        data[n] = 0;
    }
    bool IsShared() const;
};

typedef VStringRepT<char> VStringRep;
typedef VStringRepT<wchar_t> VUnicodeStringRep;

// Called with every string block just before it is freed (after a secure
// block has been wiped). For diagnostics and tests; null turns it off.
typedef void (*StringFreeHook)(const void* block, size_t size, int kind);
void SetStringFreeHook(StringFreeHook hook);
