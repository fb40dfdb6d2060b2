// How the terminal protocols' command-line parsers report what they meet:
// a message box without parent or caption each, while the parse goes on,
// so a session still opens with what was parsed.
#pragma once

#include <cstdint>

const uint32_t kMsgOptionRequiresArgument = 0x61030020;   // "Command line option '%1' requires argument"
const uint32_t kMsgUnrecognizedParity = 0x61030021;       // "Unrecognized parity '%1'"
const uint32_t kMsgInvalidCommandLineOption = 0x61440005;  // "Invalid command line option %1"
const uint32_t kMsgUnexpectedArgument = 0x61440006;       // "Unexpected argument '%1' on command line."

// Told the message and its one insert; null restores the message box.
using CommandLineReportSink = void (*)(uint32_t code, const char* insert);
void SetCommandLineReportSink(CommandLineReportSink sink);
// The message box, installed by the graphical programs with their windows;
// without one a problem goes to standard error.
void SetCommandLineReportBox(CommandLineReportSink box);

void ReportCommandLineProblem(uint32_t code, const char* insert);
