// The memory one listing entry takes: entries built as a remote listing
// builds them (name, owner, group, size, times, mode), held as a
// connection holds its listing, and the allocator's count of bytes in use
// before and after, per entry.
//
//   listing_entry_bench [entries]     (default 1000000)
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/records/file_attributes.h"

#ifdef __has_feature
#if __has_feature(address_sanitizer)
#define TW_BENCH_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TW_BENCH_ASAN 1
#endif
#ifdef TW_BENCH_ASAN
// The sanitizer's count: the bytes asked for, without the allocator's own.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

size_t BytesInUse()
{
#ifdef TW_BENCH_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    size_t count = argc > 1 ? size_t(strtoull(argv[1], nullptr, 10)) : 1000000;
    std::vector<VUnknownPointer<FileAttributes>> listing;
    listing.reserve(count);
    size_t before = BytesInUse();
    for (size_t i = 0; i < count; i++) {
        VUnknownPointer<FileAttributes> entry(new FileAttributes);
        std::string name = "file-" + std::to_string(i) + ".dat";
        entry->SetName(name.c_str());
        entry->SetOwnerFromServer("builder", true);
        entry->SetGroupFromServer("staff", true);
        entry->SetSize(4096 + i);
        entry->SetModificationTime(132000000000000000ull + i);
        entry->SetAccessTime(132000000000000000ull + i);
        entry->SetMode(0100644);
        entry->SetAttributeBits(FileAttributes::BitsFromMode(0100644));
        listing.push_back(std::move(entry));
    }
    size_t after = BytesInUse();
    printf("sizeof(FileAttributes): %zu bytes\n", sizeof(FileAttributes));
    printf("entries: %zu\n", count);
    printf("bytes per entry (%s, beyond the listing's pointer): %.1f\n",
#ifdef TW_BENCH_ASAN
           "asked of the allocator",
#else
           "allocator's chunks",
#endif
           double(after - before) / double(count ? count : 1));
    return 0;
}
