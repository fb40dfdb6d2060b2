// The module's objects beyond the screen: Tab, Session and
// SessionConfiguration, which stand for one tab or configuration, and the
// Application's Arguments, Clipboard, Window and CommandWindow, with the
// Application's members that hand out tabs and read the last error.
#include <memory>

#include "halyard/scripting/python_support.h"
#include "halyard/scripting/script_config_access.h"
#include "halyard/scripting/script_text.h"
#include "halyard/scripting/script_thread.h"
#include "halyard/view/clipboard_buffer.h"

namespace Halyard {

namespace {

// The detour through void (*)() silences the compiler about casts between unlike function types,
// and with that no signature is checked any more. Whoever adds a table row must match it by hand:
// METH_VARARGS | METH_KEYWORDS needs three parameters, METH_NOARGS and METH_O need two, a getter
// two and a setter three.
#define TW_METHOD(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f))
#define TW_GET(f) reinterpret_cast<getter>(reinterpret_cast<void (*)()>(f))
#define TW_SET(f) reinterpret_cast<setter>(reinterpret_cast<void (*)()>(f))

// One reference to each type, null until AddObjectTypes fills it. Objects are made by calling
// these types, so nothing that creates one may run earlier.
PyObject* g_tabType = nullptr;
PyObject* g_sessionType = nullptr;
PyObject* g_configurationType = nullptr;
PyObject* g_argumentsType = nullptr;
PyObject* g_clipboardType = nullptr;
PyObject* g_windowType = nullptr;
PyObject* g_commandWindowType = nullptr;
PyObject* g_dialogType = nullptr;

// The error of a member used on an object that stands for nothing.
void RecordInvalid(const char* member, uint32_t detailCode)
{
    // The reason is turned into text first and nested in the general argument error after the
    // member's name, so the script reads both in one message.
    VReportMessageParams detail(detailCode);
    VReportMessageParams error(kMsgScriptArgument);
    error.AddArgument(member);
    error.AddTextArgument(detail.GetTextNoNewline());
    RecordError(error);
}

// --- Session ---

struct SessionObject : RedirectableObject {};

PyObject* SessionNew(PyTypeObject* type, PyObject*, PyObject*)
{
    // tp_alloc hands out zeroed memory and runs no C++ constructor, so the fields are set by hand.
    // A null target means that the object is bound to no particular tab.
    auto* self = reinterpret_cast<SessionObject*>(type->tp_alloc(type, 0));
    if (self)
        self->target = nullptr;
    return reinterpret_cast<PyObject*>(self);
}

PyObject* NewConfiguration(ConfigBinding* binding);

// Connect's and ConnectInTab's arguments; null with the Python error.
ConnectRequest* ConnectArguments(PyObject* args, PyObject* keywords, const char* format)
{
    static const char* names[] = {"commandLine", "waitForConnection", "failSilently", nullptr};
    // The arguments are parsed as plain objects and converted afterwards by ToText and ToInteger,
    // which leaves the type rules to those two. A pointer that stays null is an argument the
    // script left out.
    PyObject *line = nullptr, *wait = nullptr, *silent = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, format, const_cast<char**>(names), &line, &wait, &silent))
        return nullptr;
    // Held here while a conversion can still fail; the caller gets the request, and the duty to
    // pass it on, only when all of them went well.
    std::unique_ptr<ConnectRequest> request(new ConnectRequest);
    // Left out, waiting is on and silence is off. Any nonzero integer counts as true.
    int waitFlag = 1, silentFlag = 0;
    if ((line && !ToText(line, request->commandLine)) || (wait && !ToInteger(wait, waitFlag)) ||
        (silent && !ToInteger(silent, silentFlag)))
        return nullptr;
    request->waitForConnection = waitFlag != 0;
    request->failSilently = silentFlag != 0;
    return request.release();
}

PyObject* SessionConnect(SessionObject* self, PyObject* args, PyObject* keywords)
{
    // The name after the colon is what Python shows in argument errors, which is why each caller
    // brings its own format.
    ConnectRequest* request = ConnectArguments(args, keywords, "|OOO:Connect");
    if (!request)
        return nullptr;
    // The guard is a named local so that it lasts until Tell has returned; an unnamed temporary
    // would end before the request is made. Tell takes the request over, and nothing here deletes
    // it.
    Redirect redirect(self);
    return Tell(kRequestConnect, request, kNotifyCommandRequest);
}

PyObject* TabFromRequest(int code, int kind, ScriptRequest* request);

// The new tab goes with the script's current tab.
PyObject* SessionConnectInTab(SessionObject*, PyObject* args, PyObject* keywords)
{
    ConnectRequest* request = ConnectArguments(args, keywords, "|OOO:ConnectInTab");
    if (!request)
        return nullptr;
    return TabFromRequest(kRequestConnectInTab, kNotifyCommandRequest, request);
}

PyObject* SessionDisconnect(SessionObject* self, PyObject*)
{
    Redirect redirect(self);
    return Tell(kRequestDisconnect, nullptr, kNotifyCommandRequest);
}

PyObject* SessionLog(SessionObject* self, PyObject* args, PyObject* keywords)
{
    static const char* names[] = {"start", "append", "raw", nullptr};
    PyObject *start, *append = nullptr, *raw = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "O|OO:Log", const_cast<char**>(names), &start, &append, &raw))
        return nullptr;
    // All three values are converted before the request exists, so the early returns have nothing
    // to free. `start` is required and cannot be null after parsing; the other two stay 0 when
    // left out.
    int values[3] = {0, 0, 0};
    PyObject* given[3] = {start, append, raw};
    for (int i = 0; i < 3; ++i)
        if (given[i] && !ToInteger(given[i], values[i]))
            return nullptr;
    auto* request = new LogRequest;
    request->start = values[0] != 0;
    request->append = values[1] != 0;
    request->raw = values[2] != 0;
    Redirect redirect(self);
    return Tell(kRequestLog, request);
}

PyObject* SessionLogUsingSessionOptions(SessionObject* self, PyObject*)
{
    Redirect redirect(self);
    return Tell(kRequestLogUsingSessionOptions);
}

PyObject* SessionSetStatusText(SessionObject* self, PyObject* args, PyObject* keywords)
{
    static const char* names[] = {"text", nullptr};
    PyObject* text = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|O:SetStatusText", const_cast<char**>(names), &text))
        return nullptr;
    // The request exists before the text is converted, so it needs an owner that frees it when the
    // conversion fails. SessionLog does it the other way round and can do without one.
    auto* request = new TextRequest;
    std::unique_ptr<ScriptRequest> owned(request);
    if (text && !ToText(text, request->text))
        return nullptr;
    Redirect redirect(self);
    return Tell(kRequestSetStatusText, owned.release());
}

// Exactly one integer, by position only.
PyObject* SessionPrint(SessionObject* self, PyObject* value)
{
    int flag;
    if (!ToInteger(value, flag))
        return nullptr;
    Redirect redirect(self);
    return Tell(kRequestSessionPrint, new IntegerRequest(flag));
}

PyObject* SessionStartMonitorServer(SessionObject* self, PyObject* args, PyObject* keywords)
{
    static const char* names[] = {"username", "password", "port", "listenAddress", "remoteInput", nullptr};
    PyObject *user, *password, *port, *address = nullptr, *input = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "OOO|OO:StartMonitorServer", const_cast<char**>(names), &user,
                                     &password, &port, &address, &input))
        return nullptr;
    // The conversions write straight into the request and stop at the first that fails. Its Python
    // error goes to the script, and the half-filled request is freed by its owner.
    auto* request = new MonitorRequest;
    std::unique_ptr<ScriptRequest> owned(request);
    int remoteInput = 0;
    if (!ToText(user, request->userName) || !ToText(password, request->password) || !ToInteger(port, request->port) ||
        (address && !ToText(address, request->listenAddress)) || (input && !ToInteger(input, remoteInput)))
        return nullptr;
    // Only a missing address gets the default; an address given as empty text is passed on as it
    // is.
    if (!address)
        request->listenAddress = U"0.0.0.0";
    request->remoteInput = remoteInput != 0;
    Redirect redirect(self);
    return Tell(kRequestStartMonitorServer, owned.release());
}

PyObject* SessionStopMonitorServer(SessionObject* self, PyObject*)
{
    Redirect redirect(self);
    return Tell(kRequestStopMonitorServer);
}

PyObject* SessionLocalAddress(SessionObject* self, void*)
{
    Redirect redirect(self);
    return AskText(kRequestLocalAddress);
}

PyObject* SessionRemoteAddress(SessionObject* self, void*)
{
    Redirect redirect(self);
    return AskText(kRequestRemoteAddress);
}

PyObject* SessionRemotePort(SessionObject* self, void*)
{
    Redirect redirect(self);
    return AskInteger(kRequestRemotePort);
}

PyObject* SessionMonitorServerRunning(SessionObject* self, void*)
{
    Redirect redirect(self);
    return AskFlag(kRequestMonitorServerRunning);
}

PyObject* SessionGetLogFileName(SessionObject* self, void*)
{
    Redirect redirect(self);
    return AskText(kRequestLogFileName);
}

int SessionSetLogFileName(SessionObject* self, PyObject* value, void*)
{
    // A setter reports 0 or -1 to Python instead of an object, so writable properties go through
    // TellText or TellFlag and not through Tell.
    Redirect redirect(self);
    return TellText(kRequestSetLogFileName, value);
}

PyObject* SessionLogging(SessionObject* self, void*)
{
    Redirect redirect(self);
    return AskFlag(kRequestLogging);
}

PyObject* SessionConnected(SessionObject* self, void*)
{
    Redirect redirect(self);
    return AskFlag(kRequestConnected);
}

PyObject* SessionPath(SessionObject* self, void*)
{
    Redirect redirect(self);
    return AskText(kRequestSessionPath);
}

PyObject* SessionConfigProperty(SessionObject* self, void*)
{
    Redirect redirect(self);
    ScriptResult result;
    RoundTrip(kNotifyImmediateRequest, kRequestSessionConfig, nullptr, result);
    // The answer has to name both the tab and its configuration. If one is missing no object is
    // made, and MaybeRaise delivers whatever error the request left.
    if (!result.object || !result.config)
        return MaybeRaise(nullptr);
    auto* binding = new ConfigBinding;
    binding->config = result.config;
    // Recording the tab is what makes SetOption on this object ask the tab to apply the change.
    // The serial always travels with the pointer in later requests.
    binding->session = result.object;
    binding->sessionSerial = result.serial;
    return MaybeRaise(NewConfiguration(binding));
}

// Python walks the table up to the row with the null name, so new rows go before it. The type
// keeps pointing into the table, which therefore has to live as long as the type does.
PyMethodDef g_sessionMethods[] = {
    {"Connect", TW_METHOD(SessionConnect), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"ConnectInTab", TW_METHOD(SessionConnectInTab), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"Disconnect", TW_METHOD(SessionDisconnect), METH_NOARGS, nullptr},
    {"Log", TW_METHOD(SessionLog), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"LogUsingSessionOptions", TW_METHOD(SessionLogUsingSessionOptions), METH_NOARGS, nullptr},
    {"SetStatusText", TW_METHOD(SessionSetStatusText), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"Print", TW_METHOD(SessionPrint), METH_O, nullptr},
    {"StartMonitorServer", TW_METHOD(SessionStartMonitorServer), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"StopMonitorServer", TW_METHOD(SessionStopMonitorServer), METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// A null setter makes a property read-only, and assigning to it raises AttributeError. LogFileName
// is the one property here that can be assigned.
PyGetSetDef g_sessionProperties[] = {
    {"Connected", TW_GET(SessionConnected), nullptr, nullptr, nullptr},
    {"Logging", TW_GET(SessionLogging), nullptr, nullptr, nullptr},
    {"Path", TW_GET(SessionPath), nullptr, nullptr, nullptr},
    {"Config", TW_GET(SessionConfigProperty), nullptr, nullptr, nullptr},
    {"LocalAddress", TW_GET(SessionLocalAddress), nullptr, nullptr, nullptr},
    {"RemoteAddress", TW_GET(SessionRemoteAddress), nullptr, nullptr, nullptr},
    {"RemotePort", TW_GET(SessionRemotePort), nullptr, nullptr, nullptr},
    {"MonitorServerRunning", TW_GET(SessionMonitorServerRunning), nullptr, nullptr, nullptr},
    {"LogFileName", TW_GET(SessionGetLogFileName), TW_SET(SessionSetLogFileName), nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- Tab ---

// Its target is the tab's session as the request that found it gave it (no
// reference: the session side only compares it with its open tabs).
struct TabObject : RedirectableObject {
    // Both fields are owned references, set by TabNew and dropped by TabDealloc.
    PyObject* session;
    PyObject* screen;
};

PyObject* TabNew(PyTypeObject* type, PyObject*, PyObject*)
{
    // A Tab begins with an unbound Session and Screen, so Tab() called by a script has both fields
    // filled; NewTab binds them afterwards.
    auto* self = reinterpret_cast<TabObject*>(type->tp_alloc(type, 0));
    if (!self)
        return nullptr;
    self->target = nullptr;
    self->session = PyObject_CallNoArgs(g_sessionType);
    self->screen = self->session ? NewScreen(nullptr, 0) : nullptr;
    // If the Session failed, the Screen is not tried and is null too, so this one test covers
    // both. Releasing the object then runs TabDealloc, which accepts null fields.
    if (!self->screen) {
        Py_DECREF(self);
        return nullptr;
    }
    return reinterpret_cast<PyObject*>(self);
}

void TabDealloc(TabObject* self)
{
    // The type is read before the memory is freed and released last. An object of a type made at
    // run time holds a reference to its type, taken by tp_alloc; without the release each Tab
    // would leak one.
    PyTypeObject* type = Py_TYPE(self);
    Py_CLEAR(self->session);
    Py_CLEAR(self->screen);
    type->tp_free(reinterpret_cast<PyObject*>(self));
    Py_DECREF(type);
}

// A Tab bound to the tab of that session, its Session and Screen with it;
// None for none.
PyObject* NewTab(TermSession* tab, uint64_t serial)
{
    if (!tab)
        Py_RETURN_NONE;
    PyObject* object = PyObject_CallNoArgs(g_tabType);
    if (!object)
        return nullptr;
    auto* self = reinterpret_cast<TabObject*>(object);
    ScriptThread* thread = ScriptThread::Current();
    // The Tab and its Session get the same thread, tab and serial, so a call on either goes to the
    // same tab. The unbound Screen from TabNew is not rebound but replaced by one made for the
    // tab.
    InitRedirect(object, thread, tab, serial);
    InitRedirect(self->session, thread, tab, serial);
    Py_DECREF(self->screen);
    self->screen = NewScreen(tab, serial);
    // The Screen field is null at this point, and releasing the Tab drops its Session along with
    // it.
    if (!self->screen) {
        Py_DECREF(object);
        return nullptr;
    }
    return object;
}

// Sends a request whose answer is a tab and wraps that answer in a Tab object. RoundTrip takes the
// request over, which may be null when the code says it all. A caller that acts on a certain tab,
// such as Clone, sets up its Redirect before calling.
PyObject* TabFromRequest(int code, int kind, ScriptRequest* request)
{
    ScriptResult result;
    RoundTrip(kind, code, request, result);
    ScriptThread* thread = ScriptThread::Current();
    // An exception that the request left on the script thread is raised here. Without this test it
    // would look to the script like None, the plain answer when no tab came back.
    if (thread && thread->HasException())
        return MaybeRaise(nullptr);
    return NewTab(result.object, result.serial);
}

bool TabBound(TabObject* self, const char* member)
{
    // A Tab that a script made by calling the type has no target. The error is only recorded here,
    // so the caller must still go through MaybeRaise to deliver it.
    if (self->target)
        return true;
    (void)member;
    RecordError(VReportMessageParams(kMsgInvalidTab));
    return false;
}

PyObject* TabActivate(TabObject* self, PyObject*)
{
    Redirect redirect(self);
    return Tell(kRequestActivateTab);
}

PyObject* TabClone(TabObject* self, PyObject*)
{
    Redirect redirect(self);
    return TabFromRequest(kRequestCloneTab, kNotifyCommandRequest, nullptr);
}

PyObject* TabConnectSftp(TabObject* self, PyObject*)
{
    Redirect redirect(self);
    return TabFromRequest(kRequestConnectSftpTab, kNotifyCommandRequest, nullptr);
}

PyObject* TabClose(TabObject* self, PyObject*)
{
    // Close names its tab inside the request and sets up no Redirect, so an unbound Tab is turned
    // away first; its null target would otherwise go out as the tab to close.
    if (!TabBound(self, "Tab.Close"))
        return MaybeRaise(nullptr);
    return Tell(kRequestCloseTab, new SessionRequest(self->target, self->serial));
}

PyObject* TabIndex(TabObject* self, void*)
{
    if (!TabBound(self, "Tab.Index"))
        return MaybeRaise(PyLong_FromLong(0));
    ScriptResult result;
    // The answer counts tabs from 0 and scripts count from 1: an answer of 2 becomes 3. The preset
    // -1 becomes 0, which is also the result for an unbound Tab, so 0 means no tab in each case.
    result.integer = -1;
    RoundTrip(kNotifyImmediateRequest, kRequestTabIndex, new SessionRequest(self->target, self->serial), result);
    return MaybeRaise(PyLong_FromLong(result.integer + 1));
}

PyObject* TabGetCaption(TabObject* self, void*)
{
    Redirect redirect(self);
    return AskText(kRequestTabCaption);
}

int TabSetCaption(TabObject* self, PyObject* value, void*)
{
    Redirect redirect(self);
    return TellText(kRequestSetTabCaption, value);
}

PyObject* TabScreen(TabObject* self, void*)
{
    // A getter has to return a new reference. Without it the script's release would take away the
    // one the Tab holds. Each access gives the same Screen object.
    Py_INCREF(self->screen);
    return self->screen;
}

PyObject* TabSession(TabObject* self, void*)
{
    Py_INCREF(self->session);
    return self->session;
}

PyMethodDef g_tabMethods[] = {
    {"Activate", TW_METHOD(TabActivate), METH_NOARGS, nullptr},
    {"Clone", TW_METHOD(TabClone), METH_NOARGS, nullptr},
    {"ConnectSftp", TW_METHOD(TabConnectSftp), METH_NOARGS, nullptr},
    {"Close", TW_METHOD(TabClose), METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef g_tabProperties[] = {
    {"Index", TW_GET(TabIndex), nullptr, nullptr, nullptr},
    {"Caption", TW_GET(TabGetCaption), TW_SET(TabSetCaption), nullptr, nullptr},
    {"Screen", TW_GET(TabScreen), nullptr, nullptr, nullptr},
    {"Session", TW_GET(TabSession), nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- SessionConfiguration ---

struct ConfigurationObject {
    // The head has to come first so that a pointer to the struct works as a PyObject pointer. The
    // binding is owned by the object, and it is null when a script makes a configuration by
    // calling the type.
    PyObject_HEAD
    ConfigBinding* binding;
};

PyObject* ConfigurationNew(PyTypeObject* type, PyObject*, PyObject*)
{
    auto* self = reinterpret_cast<ConfigurationObject*>(type->tp_alloc(type, 0));
    if (self)
        self->binding = nullptr;
    return reinterpret_cast<PyObject*>(self);
}

void ConfigurationDealloc(ConfigurationObject* self)
{
    PyTypeObject* type = Py_TYPE(self);
    // Deleting a null binding does nothing, so an object that was never bound needs no test.
    delete self->binding;
    type->tp_free(reinterpret_cast<PyObject*>(self));
    Py_DECREF(type);
}

PyObject* NewConfiguration(ConfigBinding* binding)
{
    // The binding is taken over from the first line on and freed when the object cannot be made.
    // Callers must not use their pointer afterwards, whatever the result.
    std::unique_ptr<ConfigBinding> owned(binding);
    PyObject* object = PyObject_CallNoArgs(g_configurationType);
    if (object)
        reinterpret_cast<ConfigurationObject*>(object)->binding = owned.release();
    return object;
}

// The caller answers a false result with MaybeRaise(nullptr), since the error is only recorded
// here. The member's name becomes part of the message.
bool ConfigurationBound(ConfigurationObject* self, const char* member)
{
    if (self->binding)
        return true;
    RecordInvalid(member, kMsgInvalidSession);
    return false;
}

PyObject* ConfigurationGetOption(ConfigurationObject* self, PyObject* name)
{
    std::u32string text;
    // The name is converted before the binding is checked, so a name that is not text raises its
    // own error even on an unbound object.
    if (!ToText(name, text))
        return nullptr;
    if (!ConfigurationBound(self, "SessionConfiguration.GetOption"))
        return MaybeRaise(nullptr);
    VReportMessageParams error;
    PyObject* value = ReadOption(*self->binding, text, error);
    // ReadOption has cleared any Python error, so the failure goes through the recorded message
    // alone and MaybeRaise settles what the script sees.
    if (!value)
        RecordError(error);
    return MaybeRaise(value);
}

PyObject* ConfigurationSetOption(ConfigurationObject* self, PyObject* args, PyObject* keywords)
{
    static const char* names[] = {"optionName", "pyObject", nullptr};
    PyObject *name, *value;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "OO:SetOption", const_cast<char**>(names), &name, &value))
        return nullptr;
    std::u32string text;
    if (!ToText(name, text))
        return nullptr;
    if (!ConfigurationBound(self, "SessionConfiguration.SetOption"))
        return MaybeRaise(nullptr);
    VReportMessageParams error;
    if (!WriteOption(*self->binding, text, value, error)) {
        // A value of the wrong type raises its TypeError now, and no error
        // is left behind for a later member to report.
        if (PyErr_Occurred())
            return nullptr;
        RecordError(error);
        return MaybeRaise(nullptr);
    }
    // The configuration has already been changed by WriteOption; the request only makes the tab
    // take notice. A configuration opened from the store has no tab and is finished without a
    // request.
    if (self->binding->session) {
        // The tab applies it when it still runs on this configuration.
        auto* request = new SessionRequest(self->binding->session, self->binding->sessionSerial);
        request->config = self->binding->config;
        return Tell(kRequestApplyOptions, request);
    }
    return MaybeRaise(nullptr);
}

PyObject* ConfigurationSave(ConfigurationObject* self, PyObject* args, PyObject* keywords)
{
    static const char* names[] = {"sessionPath", nullptr};
    PyObject* path = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|O:Save", const_cast<char**>(names), &path))
        return nullptr;
    std::u32string text;
    // Text left empty because no path was given makes SaveConfiguration keep the path the
    // configuration already has.
    if (path && !ToText(path, text))
        return nullptr;
    if (!ConfigurationBound(self, "SessionConfiguration.Save"))
        return MaybeRaise(nullptr);
    VReportMessageParams error;
    if (!SaveConfiguration(*self->binding, text, error))
        RecordError(error);
    return MaybeRaise(nullptr);
}

PyObject* ConfigurationConnectInTab(ConfigurationObject* self, PyObject*)
{
    if (!ConfigurationBound(self, "SessionConfiguration.ConnectInTab"))
        return MaybeRaise(nullptr);
    // The request carries the configuration itself in place of a command line, and waiting is
    // switched off explicitly, so the new Tab can be returned while it is still connecting.
    auto* request = new ConnectRequest;
    request->config = self->binding->config;
    request->waitForConnection = false;
    return TabFromRequest(kRequestConnectConfigInTab, kNotifyCommandRequest, request);
}

PyMethodDef g_configurationMethods[] = {
    {"ConnectInTab", TW_METHOD(ConfigurationConnectInTab), METH_NOARGS, nullptr},
    {"GetOption", TW_METHOD(ConfigurationGetOption), METH_O, nullptr},
    {"SetOption", TW_METHOD(ConfigurationSetOption), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"Save", TW_METHOD(ConfigurationSave), METH_VARARGS | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// --- Arguments ---

Py_ssize_t ArgumentsLength(PyObject*)
{
    ScriptResult result;
    result.integer = -1;
    RoundTrip(kNotifyImmediateRequest, kRequestArgumentCount, nullptr, result);
    // MaybeRaise is called only to learn whether an error is due. Null means that a Python
    // exception is set, which a length slot reports as -1. Otherwise it returned a reference that
    // is ours to drop.
    PyObject* checked = MaybeRaise(nullptr);
    if (!checked)
        return -1;
    Py_DECREF(checked);
    return result.integer;
}

PyObject* ArgumentsItem(PyObject*, Py_ssize_t index)
{
    // The request takes an int, while Python's index may be wider. Without this test an index of
    // 4294967296 would be cut to 0 by the cast and quietly fetch a different argument.
    if (index < INT_MIN || index > INT_MAX) {
        PyErr_SetString(PyExc_OverflowError, "signed integer is greater than maximum");
        return nullptr;
    }
    return AskText(kRequestArgument, new IntegerRequest(int(index)));
}

PyObject* ArgumentsCount(PyObject* self, void*)
{
    Py_ssize_t n = ArgumentsLength(self);
    // A negative length means that the exception is already set, so null is returned without
    // setting another.
    return n < 0 ? nullptr : PyLong_FromSsize_t(n);
}

PyObject* ArgumentsSubscript(PyObject* self, PyObject* key)
{
    // Python prefers this slot over the sequence slot for arguments[i]. A negative index therefore
    // arrives as the script wrote it, without the length being added first.
    int index;
    if (!ToInteger(key, index))
        return nullptr;
    return ArgumentsItem(self, index);
}

PyObject* ArgumentsGetArg(PyObject* self, PyObject* key) { return ArgumentsSubscript(self, key); }

PyObject* ArgumentsIter(PyObject* self)
{
    // The iterator is a class found in the module by name and called with this object as its one
    // argument. The reference to the class is ours and is dropped after the call; if the class is
    // not found, null is returned.
    PyObject* type = ModuleAttribute("ArgumentsIterator");
    PyObject* iterator = type ? PyObject_CallFunctionObjArgs(type, self, nullptr) : nullptr;
    Py_XDECREF(type);
    return iterator;
}

PyMethodDef g_argumentsMethods[] = {
    {"GetArg", TW_METHOD(ArgumentsGetArg), METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef g_argumentsProperties[] = {
    {"Count", TW_GET(ArgumentsCount), nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- Clipboard ---

struct ClipboardObject {
    // The format is held by pointer because the object's memory comes from tp_alloc, where no C++
    // string is ever constructed. ClipboardNew makes the string and ClipboardDealloc deletes it.
    PyObject_HEAD
    std::u32string* format;
};

PyObject* ClipboardNew(PyTypeObject* type, PyObject*, PyObject*)
{
    auto* self = reinterpret_cast<ClipboardObject*>(type->tp_alloc(type, 0));
    if (self)
        self->format = new std::u32string;
    return reinterpret_cast<PyObject*>(self);
}

void ClipboardDealloc(ClipboardObject* self)
{
    PyTypeObject* type = Py_TYPE(self);
    delete self->format;
    type->tp_free(reinterpret_cast<PyObject*>(self));
    Py_DECREF(type);
}

PyObject* ClipboardGetText(ClipboardObject* self, void*)
{
    auto* request = new TextRequest;
    // The format kept in this object travels with each read, so two Clipboard objects can ask for
    // different formats without disturbing each other.
    request->text = *self->format;
    return AskText(kRequestClipboardText, request);
}

// Writing sends the text alone; the object's format plays no part in it.
int ClipboardSetText(ClipboardObject*, PyObject* value, void*) { return TellText(kRequestSetClipboardText, value); }

PyObject* ClipboardGetFormat(ClipboardObject* self, void*) { return MaybeRaise(FromText(*self->format)); }

int ClipboardSetFormat(ClipboardObject* self, PyObject* value, void*)
{
    std::u32string name;
    if (!SetterText(value, name))
        return -1;
    Halyard::ClipboardFormat format;
    VReportMessageParams error;
    // What is stored is the form that the format object gives back, not the script's own spelling.
    // A refused name is recorded as an error and leaves the former format in place.
    if (format.Set(name, error))
        *self->format = format.Get();
    else
        RecordError(error);
    return MaybeRaiseSetter();
}

// The text comes from the closure pointer of the property's row, so one getter serves all three
// constants. The casts in the table are there because a closure is a plain void pointer; nothing
// writes through it.
PyObject* ClipboardConstant(PyObject*, void* text) { return PyUnicode_FromString(static_cast<const char*>(text)); }

PyGetSetDef g_clipboardProperties[] = {
    {"Text", TW_GET(ClipboardGetText), TW_SET(ClipboardSetText), nullptr, nullptr},
    {"Format", TW_GET(ClipboardGetFormat), TW_SET(ClipboardSetFormat), nullptr, nullptr},
    {"DEFAULTFORMAT", TW_GET(ClipboardConstant), nullptr, nullptr, const_cast<char*>("")},
    {"TWK_TEXT", TW_GET(ClipboardConstant), nullptr, nullptr, const_cast<char*>("TWK_TEXT")},
    {"CF_UNICODETEXT", TW_GET(ClipboardConstant), nullptr, nullptr, const_cast<char*>("CF_UNICODETEXT")},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- Window and CommandWindow ---

PyObject* WindowActivate(PyObject*, PyObject*) { return Tell(kRequestActivateWindow); }

PyObject* WindowShow(PyObject*, PyObject* value)
{
    int show;
    if (!ToInteger(value, show))
        return nullptr;
    return Tell(kRequestShowWindow, new IntegerRequest(show));
}

// The Window object holds no state of its own. Each read is a new request, so two reads in a row
// may differ.
PyObject* WindowActive(PyObject*, void*) { return AskFlag(kRequestWindowActive); }
PyObject* WindowGetCaption(PyObject*, void*) { return AskText(kRequestWindowCaption); }
int WindowSetCaption(PyObject*, PyObject* value, void*) { return TellText(kRequestSetWindowCaption, value); }
PyObject* WindowState(PyObject*, void*) { return AskInteger(kRequestWindowState); }

// These functions already have the signature of PyCFunction, so the rows need no cast and the
// compiler still checks them.
PyMethodDef g_windowMethods[] = {
    {"Activate", WindowActivate, METH_NOARGS, nullptr},
    {"Show", WindowShow, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef g_windowProperties[] = {
    {"Active", TW_GET(WindowActive), nullptr, nullptr, nullptr},
    {"Caption", TW_GET(WindowGetCaption), TW_SET(WindowSetCaption), nullptr, nullptr},
    {"State", TW_GET(WindowState), nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* CommandSend(PyObject*, PyObject*) { return Tell(kRequestSendCommandWindow); }
// As with Window, nothing is cached here: a text or flag assigned by the script is sent off, and
// the next read asks for it again.
PyObject* CommandGetText(PyObject*, void*) { return AskText(kRequestCommandText); }
int CommandSetText(PyObject*, PyObject* value, void*) { return TellText(kRequestSetCommandText, value); }
PyObject* CommandGetSendToAll(PyObject*, void*) { return AskFlag(kRequestSendToAll); }
int CommandSetSendToAll(PyObject*, PyObject* value, void*) { return TellFlag(kRequestSetSendToAll, value); }
PyObject* CommandGetVisible(PyObject*, void*) { return AskFlag(kRequestCommandVisible); }
int CommandSetVisible(PyObject*, PyObject* value, void*) { return TellFlag(kRequestSetCommandVisible, value); }

PyMethodDef g_commandMethods[] = {
    {"Send", CommandSend, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef g_commandProperties[] = {
    {"Text", TW_GET(CommandGetText), TW_SET(CommandSetText), nullptr, nullptr},
    {"SendToAllSessions", TW_GET(CommandGetSendToAll), TW_SET(CommandSetSendToAll), nullptr, nullptr},
    {"Visible", TW_GET(CommandGetVisible), TW_SET(CommandSetVisible), nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- Dialog ---

// Up to four texts by position or keyword, and the flag or integer after them.
PyObject* AskDialog(int code, PyObject* args, PyObject* keywords, const char* format, const char** names,
                    int textCount, int flagAt, bool password)
{
    // The parser fills as many of these as the format has letters, in order, and ignores the spare
    // addresses. An entry that stays null was left out by the script.
    PyObject* values[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    if (!PyArg_ParseTupleAndKeywords(args, keywords, format, const_cast<char**>(names), &values[0], &values[1],
                                     &values[2], &values[3], &values[4]))
        return nullptr;
    auto* request = new DialogRequest;
    std::unique_ptr<ScriptRequest> owned(request);
    // textCount and flagAt must agree with the order of the names. For Prompt both are 3: values 0
    // to 2 are texts and value 3 is the flag.
    for (int i = 0; i < textCount; ++i)
        if (values[i] && !ToText(values[i], request->texts[i]))
            return nullptr;
    int flag = 0;
    // A flagAt of -1 means that the dialog has no flag. It is tested first so that the array is
    // not read at -1.
    if (flagAt >= 0 && values[flagAt] && !ToInteger(values[flagAt], flag))
        return nullptr;
    // The same integer serves two purposes: yes or no for a password prompt, and otherwise a set
    // of flags passed on as given.
    if (password)
        request->isPassword = flag != 0;
    else
        request->flags = flag;
    ScriptResult result;
    // Preset so that a message box which got no answer returns -1 and not a number that could be
    // taken for a button.
    result.integer = -1;
    RoundTrip(kNotifyImmediateRequest, code, owned.release(), result);
    if (code == kRequestMessageBox)
        return MaybeRaise(PyLong_FromLong(result.integer));
    return MaybeRaise(FromText(result.text));
}

PyObject* DialogMessageBox(PyObject*, PyObject* args, PyObject* keywords)
{
    static const char* names[] = {"prompt", "title", "buttons", nullptr};
    // Two texts, then `buttons` at position 2 as the flags. Only the prompt is required.
    return AskDialog(kRequestMessageBox, args, keywords, "O|OO:MessageBox", names, 2, 2, false);
}

PyObject* DialogPrompt(PyObject*, PyObject* args, PyObject* keywords)
{
    static const char* names[] = {"prompt", "title", "default", "isPassword", nullptr};
    return AskDialog(kRequestPrompt, args, keywords, "O|OOO:Prompt", names, 3, 3, true);
}

PyObject* DialogFileOpen(PyObject*, PyObject* args, PyObject* keywords)
{
    static const char* names[] = {"title", "buttonLabel", "defaultFilename", "filter", nullptr};
    // All four arguments are texts and all may be left out, so there is no flag to look for.
    return AskDialog(kRequestFileOpenDialog, args, keywords, "|OOOO:FileOpenDialog", names, 4, -1, false);
}

PyMethodDef g_dialogMethods[] = {
    {"MessageBox", TW_METHOD(DialogMessageBox), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"Prompt", TW_METHOD(DialogPrompt), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"FileOpenDialog", TW_METHOD(DialogFileOpen), METH_VARARGS | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// --- Application members ---

PyObject* AppGetTab(PyObject*, PyObject* value)
{
    int index;
    if (!ToInteger(value, index))
        return nullptr;
    return TabFromRequest(kRequestGetTab, kNotifyImmediateRequest, new IntegerRequest(index));
}

PyObject* AppGetScriptTab(PyObject*, PyObject*)
{
    return TabFromRequest(kRequestGetScriptTab, kNotifyImmediateRequest, nullptr);
}
PyObject* AppGetActiveTab(PyObject*, PyObject*)
{
    return TabFromRequest(kRequestGetActiveTab, kNotifyImmediateRequest, nullptr);
}
PyObject* AppGetTabCount(PyObject*, PyObject*) { return AskInteger(kRequestTabCount); }

// These three never raise: a script looks at an error without provoking one.
PyObject* AppGetLastError(PyObject*, PyObject*)
{
    ScriptResult result;
    // Also the result when no answer comes. The cast to 32 unsigned bits below turns -1 into
    // 4294967295, and it shows a code such as 0xE1000020 as the positive number 3774873632.
    result.integer = -1;
    RoundTrip(kNotifyImmediateRequest, kRequestLastError, nullptr, result);
    return PyLong_FromUnsignedLong(uint32_t(result.integer));
}

PyObject* AppGetLastErrorMessage(PyObject*, PyObject*)
{
    ScriptResult result;
    RoundTrip(kNotifyImmediateRequest, kRequestLastErrorMessage, nullptr, result);
    return FromText(result.text);
}

PyObject* AppClearLastError(PyObject*, PyObject*)
{
    ScriptResult result;
    RoundTrip(kNotifyImmediateRequest, kRequestClearLastError, nullptr, result);
    Py_RETURN_NONE;
}

PyObject* AppOpenSessionConfiguration(PyObject*, PyObject* args, PyObject* keywords)
{
    static const char* names[] = {"sessionPath", nullptr};
    PyObject* path = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|O:OpenSessionConfiguration", const_cast<char**>(names), &path))
        return nullptr;
    // Used when the script gives no path; OpenStoredSession turns it into the stored spelling
    // "Default".
    std::u32string text = U"default";
    if (path && !ToText(path, text))
        return nullptr;
    VReportMessageParams error;
    ConfigBinding* binding = OpenStoredSession(text, error);
    // A path that is not found is recorded as an error and not raised directly, so MaybeRaise
    // decides here as it does for the other members.
    if (!binding) {
        RecordError(error);
        return MaybeRaise(nullptr);
    }
    return MaybeRaise(NewConfiguration(binding));
}

}  // namespace

PyObject* MakeModuleType(PyObject* module, const char* name, int size, PyType_Slot* slots, PyObject* base)
{
    // Py_TPFLAGS_BASETYPE lets Python code derive classes from these types. Without a base the
    // type derives from object.
    PyType_Spec layout = {name, size, 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, slots};
    PyObject* type = base ? PyType_FromSpecWithBases(&layout, base) : PyType_FromSpec(&layout);
    if (!type)
        return nullptr;
    // PyModule_AddObject takes over one reference when it succeeds. The extra one belongs to the
    // returned pointer, which stays valid even if a script deletes the name from the module. The
    // name added is the part after the last dot, "Tab" for "Halyard.Tab", so the full name must
    // contain a dot.
    Py_INCREF(type);
    PyModule_AddObject(module, strrchr(name, '.') + 1, type);
    return type;
}

// OpenSessionConfiguration is the only row that takes keywords and so the only one that needs the
// cast.
PyMethodDef g_applicationTabMethods[] = {
    {"GetTab", AppGetTab, METH_O, nullptr},
    {"GetScriptTab", AppGetScriptTab, METH_NOARGS, nullptr},
    {"GetActiveTab", AppGetActiveTab, METH_NOARGS, nullptr},
    {"GetTabCount", AppGetTabCount, METH_NOARGS, nullptr},
    {"GetLastError", AppGetLastError, METH_NOARGS, nullptr},
    {"GetLastErrorMessage", AppGetLastErrorMessage, METH_NOARGS, nullptr},
    {"ClearLastError", AppClearLastError, METH_NOARGS, nullptr},
    {"OpenSessionConfiguration", TW_METHOD(AppOpenSessionConfiguration), METH_VARARGS | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

bool AddObjectTypes(PyObject* module)
{
    // These slot arrays may be local because they are read only while the type is made. The method
    // and property tables they point to are used for as long as the type lives and have to be
    // static.
    PyType_Slot session[] = {{Py_tp_new, reinterpret_cast<void*>(SessionNew)},
                             {Py_tp_methods, g_sessionMethods},
                             {Py_tp_getset, g_sessionProperties},
                             {0, nullptr}};
    PyType_Slot tab[] = {{Py_tp_new, reinterpret_cast<void*>(TabNew)},
                         {Py_tp_dealloc, reinterpret_cast<void*>(TabDealloc)},
                         {Py_tp_methods, g_tabMethods},
                         {Py_tp_getset, g_tabProperties},
                         {0, nullptr}};
    PyType_Slot configuration[] = {{Py_tp_new, reinterpret_cast<void*>(ConfigurationNew)},
                                   {Py_tp_dealloc, reinterpret_cast<void*>(ConfigurationDealloc)},
                                   {Py_tp_methods, g_configurationMethods},
                                   {0, nullptr}};
    // Length and item make the object a sequence for Python's C interface, while the subscript
    // slot serves the script's own arguments[i]. Count and GetArg lead to the same functions.
    PyType_Slot arguments[] = {{Py_sq_length, reinterpret_cast<void*>(ArgumentsLength)},
                               {Py_sq_item, reinterpret_cast<void*>(ArgumentsItem)},
                               {Py_mp_subscript, reinterpret_cast<void*>(ArgumentsSubscript)},
                               {Py_tp_iter, reinterpret_cast<void*>(ArgumentsIter)},
                               {Py_tp_methods, g_argumentsMethods},
                               {Py_tp_getset, g_argumentsProperties},
                               {0, nullptr}};
    PyType_Slot clipboard[] = {{Py_tp_new, reinterpret_cast<void*>(ClipboardNew)},
                               {Py_tp_dealloc, reinterpret_cast<void*>(ClipboardDealloc)},
                               {Py_tp_getset, g_clipboardProperties},
                               {0, nullptr}};
    PyType_Slot window[] = {{Py_tp_methods, g_windowMethods}, {Py_tp_getset, g_windowProperties}, {0, nullptr}};
    PyType_Slot command[] = {{Py_tp_methods, g_commandMethods}, {Py_tp_getset, g_commandProperties}, {0, nullptr}};
    PyType_Slot dialog[] = {{Py_tp_methods, g_dialogMethods}, {0, nullptr}};
    // Session and Tab are built on the redirectable type, and their structs begin with its struct.
    // Both have to stay so for Redirect and InitRedirect to find the target in them.
    g_sessionType =
        MakeModuleType(module, "Halyard.Session", int(sizeof(SessionObject)), session, RedirectableType());
    g_tabType = MakeModuleType(module, "Halyard.Tab", int(sizeof(TabObject)), tab, RedirectableType());
    g_configurationType =
        MakeModuleType(module, "Halyard.SessionConfiguration", int(sizeof(ConfigurationObject)), configuration);
    // A size of a bare PyObject means that the type adds no fields, and the default allocation and
    // release are enough. The same goes for Window, CommandWindow and Dialog.
    g_argumentsType = MakeModuleType(module, "Halyard.Arguments", int(sizeof(PyObject)), arguments);
    g_clipboardType = MakeModuleType(module, "Halyard.Clipboard", int(sizeof(ClipboardObject)), clipboard);
    g_windowType = MakeModuleType(module, "Halyard.Window", int(sizeof(PyObject)), window);
    g_commandWindowType = MakeModuleType(module, "Halyard.CommandWindow", int(sizeof(PyObject)), command);
    g_dialogType = MakeModuleType(module, "Halyard.Dialog", int(sizeof(PyObject)), dialog);
    // All the types above are attempted before any result is looked at. One null makes the whole
    // call fail, and the types already added to the module are left there.
    return AddFileTransferType(module) && g_dialogType && g_sessionType && g_tabType && g_configurationType &&
           g_argumentsType && g_clipboardType && g_windowType && g_commandWindowType;
}

bool MakeApplicationParts(ApplicationParts& parts)
{
    // AddObjectTypes must have succeeded before, since a null type cannot be called.
    parts.arguments = PyObject_CallNoArgs(g_argumentsType);
    parts.clipboard = PyObject_CallNoArgs(g_clipboardType);
    parts.commandWindow = PyObject_CallNoArgs(g_commandWindowType);
    parts.window = PyObject_CallNoArgs(g_windowType);
    parts.session = PyObject_CallNoArgs(g_sessionType);
    parts.dialog = PyObject_CallNoArgs(g_dialogType);
    parts.fileTransfer = NewFileTransfer();
    // When this is false some parts may be set and others null. ClearApplicationParts can be
    // called on such a half-filled struct.
    return parts.fileTransfer && parts.dialog && parts.arguments && parts.clipboard && parts.commandWindow &&
           parts.window && parts.session;
}

void ClearApplicationParts(ApplicationParts& parts)
{
    // Py_CLEAR skips null and empties the field before it drops the reference, so code that runs
    // during the release never meets a dead pointer, and a second call does nothing.
    Py_CLEAR(parts.arguments);
    Py_CLEAR(parts.clipboard);
    Py_CLEAR(parts.commandWindow);
    Py_CLEAR(parts.window);
    Py_CLEAR(parts.session);
    Py_CLEAR(parts.dialog);
    Py_CLEAR(parts.fileTransfer);
}

}  // namespace Halyard
