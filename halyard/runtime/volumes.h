// The mounted volumes listed in the file-system table, and the volume that
// holds a given path.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"

namespace Halyard {

struct VolumeInfo {
    VString device;
    VString label;  // not filled on this system
    VString mountPoint;
    VString fileSystemType;
    void* reserved = nullptr;
    uint32_t reservedValue = 0;
    uint32_t maxNameLength = 0;
    uint32_t flags = 1;
    bool queried = false;
    VReportMessageParams errors;

    void Clear();
    // Reads the mount point's file-system statistics; false stores the system error.
    bool Query();
};

class VolumeEnumerator {
public:
    // The table path is for tests; the system's is "/etc/fstab".
    explicit VolumeEnumerator(const char* table = "/etc/fstab");
    ~VolumeEnumerator();
    VolumeEnumerator(const VolumeEnumerator&) = delete;
    VolumeEnumerator& operator=(const VolumeEnumerator&) = delete;

    // The next entry of a type that is not ignored, queried; false at the end.
    bool Next(VolumeInfo& info);
    VReportMessageParams& GetErrors() { return m_errors; }

private:
    FILE* m_stream = nullptr;
    VReportMessageParams m_errors;
};

// The highest folder above `path` on the same device, queried.
bool GetVolumeForPath(VolumeInfo& info, const VString& path);

}  // namespace Halyard
