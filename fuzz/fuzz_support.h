// What the fuzz targets share: the fuzzer's bytes as text, a scratch folder
// for parsers that read files, the terminal client's configuration in it,
// and the SSH library started once.
#pragma once

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "config/ini_backend.h"
#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/profile_store.h"
#ifdef __has_feature
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define TW_FUZZ_LEAK_CHECKS 1
#endif
#endif

#include "foundation/reports/report_message.h"
#include "foundation/runtime/dispatcher.h"
#include "ssh/library_startup.h"

namespace fuzz {

// The bytes up to the first NUL, as a C string would see them.
inline std::string Text(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    return text.substr(0, text.find('\0'));
}

// Calls each(part) for every part of the text between separators, the last one included.
template <class Each>
void ForEachPart(const std::string& text, const std::string& separator, Each each)
{
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        each(text.substr(start, end - start));
        start = end + separator.size();
    }
}

// Calls each(line) for every line of the text, the last one included.
template <class Each>
void ForEachLine(const std::string& text, Each each)
{
    ForEachPart(text, "\n", each);
}

// The names an INI file gives its values ("X:"Name"=..." lines), at most
// `most` of them.
inline std::vector<std::string> StoredNames(const uint8_t* data, size_t size, size_t most)
{
    std::vector<std::string> names;
    ForEachLine(std::string(reinterpret_cast<const char*>(data), size), [&](const std::string& line) {
        if (line.size() > 3 && line[1] == ':' && line[2] == '"') {
            size_t end = line.find('"', 3);
            if (end != std::string::npos && names.size() < most)
                names.push_back(line.substr(3, end - 3));
        }
    });
    return names;
}

// One scratch folder per process, removed at exit. In memory where the
// machine has it: targets that save files sync them, and a sync on a busy
// disk made ordinary inputs take seconds.
inline const std::string& ScratchFolder()
{
    static std::string folder = [] {
        char name[] = "/dev/shm/tw-fuzz-XXXXXX";
        char fallback[] = "/tmp/tw-fuzz-XXXXXX";
        const char* made = mkdtemp(name);
        if (!made)
            made = mkdtemp(fallback);
        if (!made)
            abort();
        std::string path = made;
        static std::string removal = "rm -rf '" + path + "'";
        atexit([] { if (system(removal.c_str()) != 0) {} });
        return path;
    }();
    return folder;
}

// Removes what the folder holds, folders and all, and keeps the folder.
inline void EmptyFolder(const std::string& folder)
{
    nftw(folder.c_str(), [](const char* path, const struct stat*, int, FTW* walk) {
        if (walk->level > 0)
            remove(path);
        return 0;
    }, 16, FTW_DEPTH | FTW_PHYS);
}

// Replaces the file `name` in the scratch folder with the bytes.
inline std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size)
{
    std::string path = ScratchFolder() + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        abort();
    if (size && fwrite(data, 1, size, file) != size)
        abort();
    fclose(file);
    return path;
}

// The terminal client's configuration, kept in the scratch folder's "cfg"
// for the process: its global options and saved sessions start empty.
inline GlobalConfig* TerminalConfiguration()
{
    static GlobalConfig* global = [] {
        std::string folder = ScratchFolder() + "/cfg";
        mkdir(folder.c_str(), 0700);
        SetIniFileStoreFactory(new VIniFileStoreFactory(VString(folder.c_str()), VString("")));
        SetStoredProductId(kProductTerminalClient);
        return GetGlobalConfig();
    }();
    return global;
}
// What is allocated in its scope lives as long as the process (a cache
// filled once): the leak checker leaves it out.
class KeptForProcess {
public:
#ifdef TW_FUZZ_LEAK_CHECKS
    KeptForProcess() { __lsan_disable(); }
    ~KeptForProcess() { __lsan_enable(); }
#else
    KeptForProcess() {}
    ~KeptForProcess() {}
#endif
    KeptForProcess(const KeptForProcess&) = delete;
    KeptForProcess& operator=(const KeptForProcess&) = delete;
};

inline void StartSshLibrary()
{
    static bool started = [] {
        VReportMessageParams result;
        return SSH2::Initialize(&result);
    }();
    if (!started)
        abort();
}

// A Qt application, the process's dispatcher of deferred procedures and
// the SSH library, once, for targets that run a transport.
inline void StartTransportRuntime()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    // A test that plays a target's input has its own application already.
    static QCoreApplication* application =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    (void)application;
    if (!GetDeferredProcedureDispatcher() && !CreateDeferredProcedureDispatcher())
        abort();
    StartSshLibrary();
}

// What was posted to this thread: events and deferred procedures.
inline void RunPosted()
{
    QCoreApplication::sendPostedEvents();
    DispatchDeferredProcedures(GetDeferredProcedureDispatcher());
}

}  // namespace fuzz
