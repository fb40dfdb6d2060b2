// A throwaway folder removed with everything in it when the owner goes away.
#pragma once

#include <string>
#include <vector>

namespace twtest {

class TempDir {
public:
    // Creates a fresh 0700 folder under $TMPDIR (or /tmp) named after `tag`.
    explicit TempDir(const std::string& tag = "tw");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    // Writes `contents` to File(name) with the given mode.
    std::string Write(const std::string& name, const std::string& contents, int mode = 0600) const;

private:
    std::string path_;
};

// A folder for the whole test program, removed as the program exits (by
// the process that made it, never by a forked child): for what static
// objects and the shells the program started use to its end.
TempDir& ProgramTempDir(const std::string& tag);

std::string ReadFileContents(const std::string& path);
// The minimised input of a fault a fuzz target found, from the source tree's
// fuzz/regressions/<target>/<name>; empty (and the test fails) when missing.
std::string FuzzRegressionInput(const std::string& target, const std::string& name);
// The names of every such input of a target, sorted.
std::vector<std::string> FuzzRegressionNames(const std::string& target);
void RemoveTree(const std::string& path);
// Removes the folders "<prefix><pid>-..." in `parent` whose process no
// longer runs: what runs killed before their own clean-up left behind in a
// folder every run shares (a test account's home).
void RemoveStaleRunFolders(const std::string& parent, const std::string& prefix);
// The diagnostic trace file ("/tmp/TarnwickTrace<n>", a fixed folder) this
// process has open; empty when it has none.
std::string OwnTraceFile();

}  // namespace twtest
