// The console tool run as its users run it: without a controlling terminal
// (as from cron or a pipeline), or on a real terminal, a pseudo-terminal
// played by tests/support/pty_driver.py.
#pragma once

#include <sys/stat.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/config_without_passphrase.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace prtgcltest {

using Environment = std::map<std::string, std::string>;

// The runs below find the configuration folder (after /F) settled without
// a passphrase, as a first start whose user chose none leaves it, unless a
// test of that first start turns this off.
inline bool settleFolders = true;

inline void SettleFolderOf(const std::vector<std::string>& words)
{
    if (!settleFolders)
        return;
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        struct stat info;
        if ((words[i] == "/F" || words[i] == "/f") && stat(words[i + 1].c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            std::string global = twtest::ReadFileContents(words[i + 1] + "/Global.ini");
            if (global.find("S:\"Config Passphrase\"=0") == std::string::npos)
                twtest::SettleWithoutPassphrase(words[i + 1]);
        }
    }
}

// Without a controlling terminal; `input` on standard input.
inline twtest::ProcessResult RunDetached(std::vector<std::string> words, const std::string& input = std::string(),
                                         const Environment& env = {})
{
    SettleFolderOf(words);
    words.insert(words.begin(), {"setsid", "-w", TW_PRTGCL});
    return twtest::RunProcess(words, input, env);
}

// The same, started in `folder`: what its relative paths are taken from.
inline twtest::ProcessResult RunDetachedIn(const std::string& folder, std::vector<std::string> words,
                                           const Environment& env = {})
{
    SettleFolderOf(words);
    words.insert(words.begin(), {"env", "-C", folder, "setsid", "-w", TW_PRTGCL});
    return twtest::RunProcess(words, std::string(), env);
}

struct PtyRun {
    int status = -1;
    bool echo = false;
    bool canonical = false;
    std::string failed;     // the driver's step that timed out
    std::string terminal;   // everything the terminal showed
};

// How often `part` occurs in `text`.
inline size_t CountOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

inline std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The driver's command line: its steps and options, then the tool's words.
inline std::vector<std::string> PtyDriverCommand(const std::vector<std::string>& driverArguments,
                                                 const std::vector<std::string>& words)
{
    SettleFolderOf(words);
    std::vector<std::string> argv = {"python3", TW_PTY_DRIVER};
    argv.insert(argv.end(), driverArguments.begin(), driverArguments.end());
    argv.push_back("--");
    argv.push_back(TW_PRTGCL);
    argv.insert(argv.end(), words.begin(), words.end());
    return argv;
}

// What the driver printed when the run ended.
inline PtyRun ReadPtyReport(const std::string& report)
{
    PtyRun run;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        std::string key = line.substr(0, line.find('='));
        std::string value = line.substr(line.find('=') + 1);
        if (key == "status")
            run.status = std::stoi(value);
        else if (key == "echo")
            run.echo = value == "1";
        else if (key == "icanon")
            run.canonical = value == "1";
        else if (key == "failed")
            run.failed = value;
        else if (key == "output")
            run.terminal = FromHex(value);
    }
    return run;
}

inline PtyRun RunOnTerminal(const std::vector<std::string>& driverArguments, const std::vector<std::string>& words,
                            const Environment& env = {})
{
    return ReadPtyReport(twtest::RunProcess(PtyDriverCommand(driverArguments, words), std::string(), env).output);
}

}  // namespace prtgcltest
