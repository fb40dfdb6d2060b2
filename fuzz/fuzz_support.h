// What the fuzz targets share: the fuzzer's bytes as text, a scratch folder
// for parsers that read files, and the SSH library started once.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <QCoreApplication>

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
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    (void)application;
    if (!GetDeferredProcedureDispatcher() && !CreateDeferredProcedureDispatcher())
        abort();
    StartSshLibrary();
}

}  // namespace fuzz
