// A session window's document for the benchmarks: its boxes are printed,
// never shown, and it asks nothing.
#pragma once

#include <cstdio>

#include "portage/documents/remote_document.h"

namespace bench {

class BenchDocument : public RemoteDocument {
public:
    using RemoteDocument::RemoteDocument;

protected:
    int ShowMessage(const char* text, unsigned, uint32_t) override
    {
        fprintf(stderr, "box: %s\n", text);
        return 1;
    }
    bool ShowHierarchyNotice(const char*, bool) override { return false; }
    void PlaySound(int) override {}
};

}  // namespace bench
