#include "protocols/serial/serial_ports.h"

#include <dirent.h>

#include <cstring>
#include <string>

#include "foundation/runtime/scoped_lock.h"

namespace {

VCriticalSection g_folderLock;
std::string g_folder = "/dev";

std::string Folder()
{
    ScopedLock hold(&g_folderLock);
    return g_folder;
}

}  // namespace

void SetSerialDeviceFolder(const char* folder)
{
    ScopedLock hold(&g_folderLock);
    g_folder = folder ? folder : "/dev";
}

void EnumerateSerialPorts(VStringArray& ports)
{
    ports.RemoveAll();
    for (const char* fallback : {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"})
        ports.Add(fallback);
    std::string folder = Folder();
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    ports.RemoveAll();
    while (struct dirent* entry = readdir(dir))
        if (strncmp(entry->d_name, "ttyS", 4) == 0 || strncmp(entry->d_name, "ttyUSB", 6) == 0)
            ports.Add((folder + "/" + entry->d_name).c_str());
    closedir(dir);
}
