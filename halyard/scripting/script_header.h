// The header of a script file: the run of "#" lines at its top that name
// the script's language ($language = "...") and interface ($interface = "1.0").
// An ordinary comment line ends it; a script without one is plain Python.
#pragma once

#include <string>

#include "foundation/reports/report_message.h"

namespace Halyard {

const uint32_t kMsgHeaderBadCharacter = 0xE1000020;
const uint32_t kMsgHeaderNoKeyword = 0xE1000021;
const uint32_t kMsgHeaderBadKeyword = 0xE1000022;
const uint32_t kMsgHeaderEmptyValue = 0xE1000023;
const uint32_t kMsgHeaderNoEngine = 0xE1000024;
const uint32_t kMsgHeaderBadInterface = 0xE1000025;
const uint32_t kMsgHeaderUnknownEngine = 0xE1000026;
const uint32_t kMsgScriptOpenFailed = 0xE1000064;

// The engine a file's name asks for: "python" for a name ending in ".py"
// (letter case counts), empty otherwise.
std::string EngineForPath(const std::string& path);

// Checks the header of `text`; on success `engine` is the engine to run
// (the header's language replaces the one from the name).
bool CheckScriptHeaderText(const std::string& text, std::string& engine, VReportMessageParams& error);

// Reads the file and checks its header.
bool CheckScriptHeader(const std::string& path, std::string& engine, VReportMessageParams& error);

}  // namespace Halyard
