// The print settings of a session carried into the shared printer before
// the terminal client prints.
#pragma once

class GlobalConfig;
class TerminalConfig;

// The global settings when the session's "Use Global Print Settings" is on,
// else the session's own printer name; the session keeps no page settings
// of its own, so orientation, paper, source and output file are always the
// global ones. With neither a printer name nor an output file the shared
// printer is kept as it is. False when no usable printer results.
bool ApplyPrintSettings(const TerminalConfig& session, const GlobalConfig& global);
