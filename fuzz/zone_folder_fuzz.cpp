// A zone folder as the FTP connection and the session options scan it: the
// first message is a Windows-style zone description and a name to look
// for, every later one (fuzz::Messages) a zone file's path below the folder,
// a NUL and its bytes. The folder is listed, each zone's rules read and
// used on a few instants, the name looked up as a zone, an abbreviation and
// a file, and the description's yearly rules applied.
#include <cstring>
#include <string>

#include "config/folder_utils.h"
#include "foundation/files/paths.h"
#include "foundation/time/time_zone.h"
#include "fuzz_pump.h"
#include "fuzz_support.h"

namespace {

// Up to 16 files of plain names; nothing absolute or with "..".
void WriteZones(const std::string& folder, const std::string& message)
{
    size_t end = message.find('\0');
    std::string path = message.substr(0, end);
    if (end == std::string::npos || path.empty() || path[0] == '/' ||
        path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-_./") !=
            std::string::npos ||
        ("/" + path + "/").find("/../") != std::string::npos)
        return;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        CreateDirectoryTree(VString((folder + "/" + path.substr(0, slash)).c_str()));
    if (FILE* file = fopen((folder + "/" + path).c_str(), "wb")) {
        fwrite(message.data() + end + 1, 1, message.size() - end - 1, file);
        fclose(file);
    }
}

void UseZone(const VTimeZone& zone)
{
    static const VSystemTime kInstants[] = {{1970, 1, 4, 1, 0, 0, 0, 0},
                                            {2024, 3, 0, 31, 1, 30, 0, 0},
                                            {2024, 10, 0, 27, 2, 30, 0, 0},
                                            {2038, 1, 2, 19, 3, 14, 8, 0}};
    for (const VSystemTime& instant : kInstants) {
        int bias = 0;
        bool daylight = false;
        VSystemTime other;
        zone.GetOffsetAt(&instant, &bias, &daylight);
        zone.GetBiasAt(&instant, &bias);
        zone.IsDaylightAt(&instant, &daylight);
        zone.LocalToUtc(&instant, &other);
        zone.UtcToLocal(&instant, &other);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = fuzz::ScratchFolder() + "/zoneinfo";
    RemoveDirectoryTree(VString(folder.c_str()));
    if (!CreateDirectoryTree(VString(folder.c_str())))
        abort();
    std::string first;
    int files = 0;
    fuzz::Messages(data, size, [&](const uint8_t* bytes, size_t length) {
        std::string message(reinterpret_cast<const char*>(bytes), length);
        if (files++ == 0)
            first = message;
        else if (files <= 17)
            WriteZones(folder, message);
    });
    VTimeZoneInformation info;
    memset(&info, 0, sizeof info);
    memcpy(&info, first.data(), std::min(first.size(), sizeof info));
    const std::string name = first.size() > sizeof info ? fuzz::Text(reinterpret_cast<const uint8_t*>(first.data()) +
                                                                          sizeof info, first.size() - sizeof info)
                                                        : std::string();

    VTimeZoneDatabase zones(true, folder.c_str());
    zones.Reset();
    VString zoneName, displayName;
    for (unsigned i = 0; i < 16 && zones.Next(zoneName, displayName); i++) {
        VTimeZone zone;
        VString abbreviation;
        if (zones.GetZone(zoneName.GetString(), zone, &abbreviation))
            UseZone(zone);
    }
    zones.FindZone(name.c_str());
    zones.FindZoneNameByAbbreviation(name.c_str());
    VTimeZone named;
    if (LoadZoneByName(name.c_str(), named, folder.c_str()))
        UseZone(named);

    for (int year : {1999, 2024, 2100}) {
        FILETIME when;
        RuleDateInYear(year, info.StandardDate, &when);
        RuleDateInYear(year, info.DaylightDate, &when);
        VSystemTime instant = {uint16_t(year), 7, 0, 1, 12, 0, 0, 0};
        VSystemTime utc;
        int state = -1, bias = 0;
        IsDaylightTimeByInformation(&info, &instant, &state);
        state = -1;
        GetBiasByInformation(&info, &instant, &bias, &state);
        LocalToUtcByInformation(&info, instant, &utc, state);
    }
    return 0;
}
