// Session configurations as scripts see them: opened by path, options read
// and written by name with their alternate names, the limits applied after
// a write, and the save under a session path. Runs on the script thread
// with the interpreter lock held; the configuration's own lock guards each
// lookup and write.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>

#include "config/model/session_config.h"
#include "foundation/reports/report_message.h"

namespace Halyard {

class TermSession;

// A configuration, and the tab whose live configuration it was when bound
// (never dereferenced here: the tab is only named in requests).
struct ConfigBinding {
    VUnknownPointer<SessionConfig> config;
    TermSession* session = nullptr;
    uint64_t sessionSerial = 0;
};

// Null with 0xE11D0021 in `error` when nothing is stored at the path.
ConfigBinding* OpenStoredSession(const std::u32string& path, VReportMessageParams& error);

// " V2" is dropped from the end, then a blank and the suffix are added.
std::u32string AlternateOptionName(const std::u32string& name, const char* suffix);

// The value as a new Python object; null with `error` filled (and no
// Python error) when the option cannot be read.
PyObject* ReadOption(ConfigBinding& binding, const std::u32string& name, VReportMessageParams& error);
// True when written. False with `error` filled, and a Python error set when
// the value had the wrong type.
bool WriteOption(ConfigBinding& binding, const std::u32string& name, PyObject* value, VReportMessageParams& error);

// The path rules of a saved session; an empty path saves where it is.
bool SaveConfiguration(ConfigBinding& binding, const std::u32string& path, VReportMessageParams& error);

}  // namespace Halyard
