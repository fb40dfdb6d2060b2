/*
 * Looks an option up by name in a configuration and lets the option exchange its value with Python
 * through ProfileVariantPy, which converts between Python objects and the option's own type.
 * ReadOption returns what the option put into that carrier; WriteOption hands the script's value
 * in and afterwards trims columns and scrollback to their limits. Failures are described in the
 * caller's message, and a refused write also leaves a Python error pending. OpenStoredSession
 * makes the binding these functions work on, which the caller then owns, and SaveConfiguration can
 * give its configuration a new path before storing it.
 */
#include "halyard/scripting/script_config_access.h"

#include <strings.h>

#include "config/model/global_config.h"
#include "config/model/session_database.h"
#include "config/profile_data.h"
#include "config/profile_store.h"
#include "foundation/runtime/scoped_lock.h"
#include "halyard/scripting/python_support.h"
#include "halyard/scripting/script_host.h"
#include "halyard/scripting/script_text.h"

namespace Halyard {

namespace {

// Carries one option value between the configuration and Python: filled by
// a read, or holding the script's value for a write.
class ProfileVariantPy : public IProfileVariant {
public:
    // The carrier holds a reference of its own, so a caller may drop its reference right after
    // construction, as WriteOption does with the clamped number. Null is allowed and means that
    // there is no value yet.
    explicit ProfileVariantPy(PyObject* value = nullptr) : value_(value)
    {
        Py_XINCREF(value_);
    }
    ~ProfileVariantPy() override { Py_XDECREF(value_); }

    void SetDword(DWORD value, VReportMessageParams&) override { Take(PyLong_FromUnsignedLong(value)); }
    void SetString(const VString& value, VReportMessageParams&) override
    {
        Take(FromText(Utf8ToU32(value.GetString())));
    }
    void SetStrings(const VStringArray& value, VReportMessageParams&) override
    {
        // PyList_Append takes its own reference, so each item is released after it is added. When
        // an item fails the list is cleared, and the loop condition then ends the loop because the
        // list is null.
        PyObject* list = PyList_New(0);
        for (unsigned i = 0; list && i < value.GetCount(); ++i) {
            PyObject* item = FromText(Utf8ToU32(value[i].GetString()));
            if (!item || PyList_Append(list, item) != 0)
                Py_CLEAR(list);
            Py_XDECREF(item);
        }
        Take(list);
    }
    bool GetDword(DWORD& value, VReportMessageParams& errors) override
    {
        int v = 0;
        if (!value_ || !ToInteger(value_, v))
            return Refused(errors);
        value = DWORD(v);
        return true;
    }
    bool GetString(VString& value, VReportMessageParams& errors) override
    {
        std::u32string text;
        if (!value_ || !ToText(value_, text))
            return Refused(errors);
        value = VString(U32ToUtf8(text).c_str());
        return true;
    }
    bool GetStrings(VStringArray& value, VReportMessageParams& errors) override
    {
        // Text and bytes are sequences to Python too. Without the first two tests a script passing
        // "abc" for a list option would store the three strings "a", "b" and "c".
        if (!value_ || PyUnicode_Check(value_) || PyBytes_Check(value_) || !PySequence_Check(value_)) {
            PyErr_SetString(PyExc_TypeError, "a sequence of strings is required");
            return Refused(errors, false);
        }
        // The array is emptied first and filled item by item, so a refused item leaves the ones
        // before it in the array: for ["a", None] with None refused, it holds "a" and the result
        // is false.
        value.RemoveAll();
        for (Py_ssize_t i = 0; i < PySequence_Size(value_); ++i) {
            // PySequence_GetItem returns a new reference, or null with a Python error set, so the
            // release below has to accept null.
            PyObject* item = PySequence_GetItem(value_, i);
            std::u32string text;
            bool ok = item && ToText(item, text);
            Py_XDECREF(item);
            if (!ok)
                return Refused(errors, false);
            value.Add(U32ToUtf8(text).c_str());
        }
        return true;
    }
    bool HasValue() override { return value_ != nullptr; }

    // A new reference, None when the read gave nothing.
    PyObject* Result()
    {
        // value_ stays owned by the carrier, which releases it when destroyed; the added reference
        // is the one the caller gets.
        PyObject* v = value_ ? value_ : Py_None;
        Py_INCREF(v);
        return v;
    }

private:
    // Takes over the reference it is given, without adding one, and drops the value held before. A
    // setter called twice therefore leaves only the last value.
    void Take(PyObject* value)
    {
        Py_XDECREF(value_);
        value_ = value;
    }
    bool Refused(VReportMessageParams& errors, bool typeSet = true)
    {
        (void)typeSet;
        // A Python error already set by a conversion is more exact than this general one, so it is
        // kept. Every refusal leaves some Python error pending, which WriteOption's caller relies
        // on.
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_TypeError, "the value has the wrong type for this option");
        errors.Reset(kMsgOptionNotFound);
        return false;
    }

    PyObject* value_;
};

// The option belongs to the configuration; the pointer is for use while the configuration is alive
// and locked.
VProfileData* Find(SessionConfig& config, const std::u32string& name)
{
    return config.FindOption(U32ToUtf8(name).c_str());
}

// The item of the name or of its alternates, with the name that found it.
VProfileData* FindWithAlternates(SessionConfig& config, const std::u32string& name, std::u32string& found)
{
    // The name as given comes first, then the V2 and V3 forms: "Font" is tried as "Font", "Font
    // V2" and "Font V3". `found` is set only on a hit, and later checks must use it, since it may
    // differ from the name the script gave.
    for (const std::u32string& each :
         {name, AlternateOptionName(name, "V2"), AlternateOptionName(name, "V3")}) {
        if (VProfileData* item = Find(config, each)) {
            found = each;
            return item;
        }
    }
    return nullptr;
}

bool SameNoCase(const std::u32string& a, const char* b) { return strcasecmp(U32ToUtf8(a).c_str(), b) == 0; }

void NotFound(const std::u32string& name, VReportMessageParams& error)
{
    error.Reset(kMsgOptionNotFound);
    error.AddArgument(U32ToUtf8(name).c_str());
}

// After a write: the widest screen and the longest scrollback the program allows.
void ClampWrittenOption(SessionConfig& config, const std::u32string& name)
{
    // Only the option just written is looked at. Writing another option leaves an older column
    // count or scrollback as it is, even above the limit.
    TerminalConfig& terminal = config.GetTerminalConfig();
    if (SameNoCase(name, "Cols") && terminal.m_cols > GetScriptMaxColumns())
        terminal.m_cols.SetValue(int16_t(GetScriptMaxColumns()));
    if (SameNoCase(name, "Scrollback")) {
        int32_t most = GetGlobalConfig()->GetNumber("Max Scrollback Buffer Size");
        if (terminal.m_scrollback > most)
            terminal.m_scrollback.SetValue(most);
    }
}

}  // namespace

std::u32string AlternateOptionName(const std::u32string& name, const char* suffix)
{
    std::u32string base = name;
    // The suffix is cut only when something stands before it. "Font V2" with the suffix "V3" gives
    // "Font V3", while a name that is just " V2" is kept whole.
    if (base.size() > 3 && base.compare(base.size() - 3, 3, U" V2") == 0)
        base.resize(base.size() - 3);
    return base + U" " + Utf8ToU32(suffix);
}

ConfigBinding* OpenStoredSession(const std::u32string& path, VReportMessageParams& error)
{
    std::string narrow = U32ToUtf8(path);
    // The name of the default session is accepted in any letter case and turned into its stored
    // spelling. An error below still quotes the path as the script gave it.
    if (strcasecmp(narrow.c_str(), "default") == 0)
        narrow = "Default";
    VProfileStore store(nullptr);
    SessionConfig* config = nullptr;
    // Without a root key `config` stays null, so a store that cannot be opened is reported just
    // like a session that does not exist.
    if (store.GetRootKey()) {
        SessionDatabase database(*store.GetRootKey());
        config = database.LoadSession(narrow.c_str());
    }
    if (!config) {
        error.Reset(kMsgSessionNotFound);
        error.AddArgument(U32ToUtf8(path).c_str());
        return nullptr;
    }
    // The binding's session stays null, which tells SetOption later that no tab has to apply a
    // change.
    auto* binding = new ConfigBinding;
    binding->config = config;
    return binding;
}

PyObject* ReadOption(ConfigBinding& binding, const std::u32string& name, VReportMessageParams& error)
{
    // The lock is held until the return, over the lookup and the conversion alike, because the
    // option found points into the configuration.
    ScopedLock guard(binding.config->GetLock());
    // This option is refused by name before any lookup, with a message of its own.
    if (SameNoCase(name, "Enable Agent Forwarding")) {
        error.Reset(kMsgAgentForwarding);
        return nullptr;
    }
    std::u32string found;
    VProfileData* item = FindWithAlternates(*binding.config, name, found);
    if (!item) {
        NotFound(name, error);
        return nullptr;
    }
    ProfileVariantPy value;
    if (!item->ToVariant(&value, error)) {
        // The failure is told through `error` alone. A Python error left pending here would clash
        // with a caller that goes on to return a normal object.
        PyErr_Clear();
        return nullptr;
    }
    return value.Result();
}

bool WriteOption(ConfigBinding& binding, const std::u32string& name, PyObject* pyValue, VReportMessageParams& error)
{
    ScopedLock guard(binding.config->GetLock());
    std::u32string found;
    VProfileData* item = FindWithAlternates(*binding.config, name, found);
    if (!item) {
        NotFound(name, error);
        return false;
    }
    // The name that was found is compared, not the one given. For a TN3270 configuration neither
    // screen dimension can be set, and the refusal leaves no Python error behind.
    bool size = SameNoCase(found, "Rows") || SameNoCase(found, "Cols");
    if (binding.config->GetTerminalProtocolName() == "TN3270" && size) {
        error.Reset(kMsgTn3270RowsCols);
        error.AddArgument("SessionConfiguration.SetOption");
        return false;
    }
    // A column count past the limit may not even fit the option's storage.
    PyObject* clamped = nullptr;
    // Only integers are clamped beforehand. With a limit of 1024, a script's 70000 is replaced by
    // 1024, while 70000 itself would not fit the 16 bits that columns are stored with. Other types
    // go on unchanged and are judged by the conversion.
    if (SameNoCase(found, "Cols") && PyLong_Check(pyValue)) {
        long wanted = PyLong_AsLong(pyValue);
        if (wanted > GetScriptMaxColumns())
            clamped = PyLong_FromLong(GetScriptMaxColumns());
        PyErr_Clear();
    }
    ProfileVariantPy value(clamped ? clamped : pyValue);
    // `value` has its own reference by now, so ours can go at once.
    Py_XDECREF(clamped);
    if (!item->FromVariant(&value, error)) {
        // An option may refuse the value without any Python error. One is set here, because the
        // caller tells a wrong type from the other failures by a pending error.
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_TypeError, "the value has the wrong type for this option");
        return false;
    }
    ClampWrittenOption(*binding.config, found);
    return true;
}

bool SaveConfiguration(ConfigBinding& binding, const std::u32string& path, VReportMessageParams& error)
{
    std::string narrow = U32ToUtf8(path);
    if (!narrow.empty()) {
        // The path must be relative and must not climb. Two dots are refused anywhere, so
        // "lab/../x" fails and so does a name like "lab..old"; a colon or a wildcard fails too.
        bool bad = narrow[0] == '/' || narrow[0] == '\\' || narrow.find("..") != std::string::npos ||
                   narrow.find("\\\\") != std::string::npos || narrow.find_first_of(":<>*?|\"") != std::string::npos;
        if (bad) {
            error.Reset(kMsgBadSessionPath);
            error.AddArgument(narrow.c_str());
            return false;
        }
        // This changes the bound configuration itself, so a later save without a path goes to the
        // new place as well.
        binding.config->SetSessionPath(narrow.c_str());
    }
    VProfileStore store(nullptr);
    if (!store.GetRootKey())
        return true;
    SessionDatabase database(*store.GetRootKey());
    database.SaveSession(*binding.config);
    return true;
}

}  // namespace Halyard
