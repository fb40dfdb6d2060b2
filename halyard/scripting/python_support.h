// What the module's objects share: conversions between Python and the
// application's texts and integers, the round trip of a request, the
// pending error raised as ScriptError, and the binding of members to a tab.
// Script thread, with the interpreter lock held.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <vector>

#include "halyard/scripting/script_requests.h"

namespace Halyard {

class ScriptThread;
class TermSession;
struct RedirectableObject;

PyObject* ModuleAttribute(const char* name);

// While it lives, requests of this thread go to the tab `object` is bound
// to (none, or null: no change).
class Redirect {
public:
    explicit Redirect(const RedirectableObject* object);
    ~Redirect();
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

private:
    TermSession* saved_;
    uint64_t savedSerial_;
};

// The instance state every Redirectable (Session, Screen, Tab) begins with.
struct RedirectableObject {
    PyObject_HEAD
    // The script thread whose requests the object redirects; null for an
    // object made without a tab, which acts on the script's current tab.
    ScriptThread* redirector;
    // The tab the object is bound to, and its serial.
    TermSession* target;
    uint64_t serial;
};

// Binds a Redirectable (Session, Screen, Tab) to a tab for the requests of
// `thread`; GetRedirector answers that thread.
void InitRedirect(PyObject* redirectable, ScriptThread* thread, TermSession* tab, uint64_t serial);
ScriptThread* GetRedirector(PyObject* redirectable);

// Redirectable, AutoRedirector and PyTestClass, added first: Session,
// Screen and Tab derive from the first (script_redirection.cpp).
bool AddRedirectionTypes(PyObject* module);
PyObject* RedirectableType();
// A PyTestClass that sets `*deleted` to 1 when it goes.
PyObject* NewTestObject(int* deleted);
// The module's test hooks: __HalyardPy_DoTick, __HalyardPy_WaitResponse and
// __HalyardPy_SetResult.
bool AddTestHooks(PyObject* module);
// A new reference to what __HalyardPy_SetResult stored, or null with
// NameError when nothing was.
PyObject* GetScriptResult();

// TypeError "Type must be a string" for anything but str and bytes.
bool ToText(PyObject* object, std::u32string& text);
PyObject* FromText(const std::u32string& text);
// TypeError "an integer is required".
bool ToInteger(PyObject* object, int& value);
// A property's new value; deleting one raises NotImplementedError "__del__".
bool SetterInteger(PyObject* value, int& flag);
bool SetterText(PyObject* value, std::u32string& text);

// Posts the request (owned from here on) and waits with the lock released;
// a failure becomes the thread's pending error.
bool RoundTrip(int kind, int code, ScriptRequest* request, ScriptResult& result);
// Records an error found on the script's side as the pending one.
void RecordError(const VReportMessageParams& message);
// Raises the pending error as ScriptError; otherwise answers `value` (a
// new reference, None when null).
PyObject* MaybeRaise(PyObject* value);
// A setter's end: 0, or -1 with the pending error raised.
int MaybeRaiseSetter();

// The shapes of most members: an immediate request (the request, owned
// from here on, may be null) answered by a text, a flag (0 or 1) or an
// integer, or by nothing; a setter's text or integer sent on.
PyObject* AskText(int code, ScriptRequest* request = nullptr);
PyObject* AskFlag(int code);
PyObject* AskInteger(int code, ScriptRequest* request = nullptr, int fallback = -1);
PyObject* Tell(int code, ScriptRequest* request = nullptr, int kind = kNotifyImmediateRequest);
int TellText(int code, PyObject* value);
int TellFlag(int code, PyObject* value);

// The Screen type and its binding to a tab.
PyObject* NewScreen(TermSession* target, uint64_t serial);

// The object types of the module beyond Application and Screen.
bool AddObjectTypes(PyObject* module);
// A type "Halyard.Name" (deriving from `base` when given) added to the
// module; one new reference.
PyObject* MakeModuleType(PyObject* module, const char* name, int size, PyType_Slot* slots,
                         PyObject* base = nullptr);
bool AddFileTransferType(PyObject* module);
PyObject* NewFileTransfer();
// The Application's sub-objects and tab members.
struct ApplicationParts {
    PyObject* arguments = nullptr;
    PyObject* clipboard = nullptr;
    PyObject* commandWindow = nullptr;
    PyObject* window = nullptr;
    PyObject* session = nullptr;
    PyObject* dialog = nullptr;
    PyObject* fileTransfer = nullptr;
};
bool MakeApplicationParts(ApplicationParts& parts);
void ClearApplicationParts(ApplicationParts& parts);
extern PyMethodDef g_applicationTabMethods[];

}  // namespace Halyard
