// A small configuration folder for the model's tests: files written as
// text, opened as a store over the INI back end.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/ini_backend.h"
#include "config/profile_key.h"
#include "config/profile_store.h"
#include "support/temp_dir.h"

namespace twtest {

// Value lines of an INI file, as the store writes them.
inline std::string Dword(const char* name, uint32_t value)
{
    char line[200];
    snprintf(line, sizeof line, "D:\"%s\"=%08x\n", name, value);
    return line;
}

inline std::string Text(const char* name, const char* value)
{
    return std::string("S:\"") + name + "\"=" + value + "\n";
}

// A file's lines without their line ends.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// "+line" for each line `after` gained, then "-line" for each it lost.
inline std::vector<std::string> ChangedLines(const std::string& before, const std::string& after)
{
    std::vector<std::string> a = Lines(before), b = Lines(after), out;
    for (const std::string& line : b)
        if (std::find(a.begin(), a.end(), line) == a.end())
            out.push_back("+" + line);
    for (const std::string& line : a)
        if (std::find(b.begin(), b.end(), line) == b.end())
            out.push_back("-" + line);
    return out;
}

inline bool Holds(const std::string& file, const std::string& line) { return file.find(line) != std::string::npos; }

inline std::string Binary(const char* name, const void* data, size_t size)
{
    char hex[16];
    snprintf(hex, sizeof hex, "%08zx", size);
    std::string line = "B:\"" + std::string(name) + "\"=" + hex;
    for (size_t i = 0; i < size; i++) {
        snprintf(hex, sizeof hex, i % 32 == 0 ? "\n %02x" : " %02x", static_cast<const unsigned char*>(data)[i]);
        line += hex;
    }
    return line + "\n";
}

inline VStringArray Strings(const std::vector<const char*>& items)
{
    VStringArray strings;
    for (const char* item : items)
        strings.Add(item);
    return strings;
}

class ConfigFolder {
public:
    ConfigFolder() : dir_("model"), factory_(VString(dir_.File("cfg").c_str()), VString(""))
    {
        for (const char* folder : {"cfg", "cfg/Sessions", "cfg/Firewalls"})
            mkdir(dir_.File(folder).c_str(), 0700);
    }

    // A file under the folder, e.g. "Sessions/Work/host.ini"; its folders
    // are made.
    void Put(const std::string& file, const std::string& text)
    {
        for (size_t slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1))
            mkdir(dir_.File("cfg/" + file.substr(0, slash)).c_str(), 0700);
        dir_.Write("cfg/" + file, text);
    }
    // The root key, opened on first use.
    VProfileKey& Root()
    {
        if (!root_) {
            store_ = std::make_unique<VProfileStore>(&factory_);
            root_ = std::make_unique<VProfileKey>(*store_);
        }
        return *root_;
    }
    VIniFileStoreFactory& Factory() { return factory_; }
    // The configuration folder itself.
    std::string Path() const { return dir_.File("cfg"); }
    // Closes what is open and opens the folder afresh.
    VProfileKey& Open()
    {
        Close();
        return Root();
    }
    std::unique_ptr<VProfileKey> Session(const char* name)
    {
        return std::make_unique<VProfileKey>(Root(), (std::string("Sessions/") + name).c_str(), 0);
    }
    // Closes the store, so that its files are written, and reads one.
    std::string Read(const std::string& file)
    {
        Close();
        return ReadFileContents(dir_.File("cfg/" + file));
    }

private:
    void Close()
    {
        root_.reset();
        store_.reset();
    }

    TempDir dir_;
    VIniFileStoreFactory factory_;
    std::unique_ptr<VProfileStore> store_;
    std::unique_ptr<VProfileKey> root_;
};

}  // namespace twtest
