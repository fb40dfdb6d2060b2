// The "Halyard" module: the root object "hly" of every script, its Screen,
// and the script's side of each request (post, wait with the interpreter
// lock released, answer or ScriptError).
#include "halyard/scripting/python_support.h"

#include <atomic>
#include <climits>
#include <memory>
#include <new>
#include <vector>

#include "foundation/text/vstring.h"
#include "halyard/scripting/python_engine.h"
#include "halyard/scripting/script_requests.h"
#include "halyard/scripting/script_text.h"
#include "halyard/scripting/script_thread.h"

namespace Halyard {

namespace {

// A strong reference to the imported module, taken in StartPython and dropped in StopPython. Null
// also serves as the test that no script can run.
PyObject* g_module = nullptr;
// Set once and not cleared again; StopPython reads it to leave the interpreter alone.
std::atomic<bool> g_abandoned{false};
std::atomic<bool> g_allowed{false};

// The Python half of the module, compiled in as a string and run by InitHalyardModule inside the
// module's own dictionary.
const char kModuleSource[] =
#include "halyard/scripting/python_module.py.inc"
    ;

}  // namespace

PyObject* ModuleAttribute(const char* name)
{
    // Gives a new reference, or null with a Python error set. The caller must hold the interpreter
    // lock, and g_module must be set already.
    return PyObject_GetAttrString(g_module, name);
}

namespace {
// The tab that requests of this thread go to while a Redirect is alive. The serial belongs to the
// target, and the two are saved, set and restored together.
thread_local TermSession* t_target = nullptr;
thread_local uint64_t t_serial = 0;
}  // namespace

Redirect::Redirect(const RedirectableObject* object) : saved_(t_target), savedSerial_(t_serial)
{
    // An object without a target leaves the present redirection as it is, so a nested call keeps
    // the tab chosen by the outer one.
    if (object && object->target) {
        t_target = object->target;
        t_serial = object->serial;
    }
}

Redirect::~Redirect()
{
    // Running in the destructor, this covers the early returns on bad arguments too; otherwise the
    // next request of the thread would go to the wrong tab.
    t_target = saved_;
    t_serial = savedSerial_;
}

// --- conversions ---

bool ToText(PyObject* object, std::u32string& text)
{
    PyObject* bytes = nullptr;
    if (PyUnicode_Check(object))
        bytes = PyUnicode_AsEncodedString(object, "utf-8", "replace");
    else if (PyBytes_Check(object)) {
        // The encoded text is a new reference, but a bytes object belongs to the caller. Taking
        // one here lets the single Py_DECREF below fit both cases.
        Py_INCREF(object);
        bytes = object;
    }
    if (!bytes) {
        // A failed encoding has set its own error, which must not be replaced by the type error.
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_TypeError, "Type must be a string");
        return false;
    }
    // The size is passed along, so a zero byte inside the text does not end it. Bytes objects are
    // read as UTF-8 as well.
    text = Utf8ToU32(std::string(PyBytes_AS_STRING(bytes), size_t(PyBytes_GET_SIZE(bytes))));
    Py_DECREF(bytes);
    return true;
}

PyObject* FromText(const std::u32string& text)
{
    // A new reference, as MaybeRaise expects to receive it.
    std::string bytes = U32ToUtf8(text);
    return PyUnicode_DecodeUTF8(bytes.data(), Py_ssize_t(bytes.size()), "replace");
}

bool ToInteger(PyObject* object, int& value)
{
    // Objects with __index__ pass, and so do True and False, which are integers in Python; a float
    // such as 1.0 is refused.
    if (!PyLong_Check(object) && !PyIndex_Check(object)) {
        PyErr_SetString(PyExc_TypeError, "an integer is required");
        return false;
    }
    long v = PyLong_AsLong(object);
    // -1 is both a valid value and the error mark, so only the pending error tells the two apart.
    if (v == -1 && PyErr_Occurred())
        return false;
    // Where long has 64 bits, 2147483648 gets this far; without the check it would be cut to a
    // negative int.
    if (v < INT_MIN || v > INT_MAX) {
        PyErr_SetString(PyExc_OverflowError, "signed integer is greater than maximum");
        return false;
    }
    value = int(v);
    return true;
}

// A sequence gives its items, one text a list of itself.
bool ToTextList(PyObject* object, std::vector<std::u32string>& list)
{
    // A text is a sequence itself: without this case "ab" would become the two entries "a" and
    // "b".
    if (PyUnicode_Check(object) || PyBytes_Check(object)) {
        list.emplace_back();
        return ToText(object, list.back());
    }
    // Returns a list or tuple as a new reference, or raises TypeError with this message for
    // something that cannot be iterated.
    PyObject* items = PySequence_Fast(object, "Type must be a string");
    if (!items)
        return false;
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items); ++i) {
        list.emplace_back();
        // The item is borrowed from items, which must therefore live until the loop is over. On
        // failure the list keeps the entries converted so far, and the caller has to drop it.
        if (!ToText(PySequence_Fast_GET_ITEM(items, i), list.back())) {
            Py_DECREF(items);
            return false;
        }
    }
    Py_DECREF(items);
    return true;
}

// --- the round trip ---

// Posts the request to the script's session and waits with the interpreter
// lock released; a failure is recorded as the thread's pending error.
bool RoundTrip(int kind, int code, ScriptRequest* request, ScriptResult& result)
{
    // The request is owned from the first line on, so each early return frees it. Callers hand
    // over a plain pointer and must not touch it again; null stands for a request without
    // parameters.
    std::unique_ptr<ScriptRequest> owned(request ? request : new ScriptRequest);
    ScriptThread* thread = ScriptThread::Current();
    // Off a script thread there is nobody to record an error for: the caller's result stays as it
    // was and MaybeRaise finds nothing to raise.
    if (!thread)
        return false;
    owned->from = thread;
    // A target that the caller put into the request wins over the thread's redirection.
    if (!owned->target) {
        owned->target = t_target;
        owned->targetSerial = t_serial;
    }
    std::unique_ptr<ScriptResult> answer;
    std::unique_ptr<ScriptException> error;
    // From here to PyEval_RestoreThread no Python object may be touched. Keeping the lock through
    // the wait would block every other thread that needs the interpreter, InterruptPythonThread
    // among them.
    PyThreadState* state = PyEval_SaveThread();
    bool ok = false;
    if (thread->PostToSession(kind, code, owned.get())) {
        // Ownership passes on only after a successful post; a refused request is still freed here.
        owned.release();
        ok = thread->WaitForCompletion(answer, error);
    } else {
        // The session is gone: answer now rather than wait for no one.
        error.reset(new ScriptException(kMsgInvalidTab));
    }
    // Nothing is raised yet, because the lock is not held. The error stays with the thread until
    // MaybeRaise turns it into an exception.
    if (error)
        thread->SetLastError(error->message, true);
    else if (answer)
        result = *answer;
    PyEval_RestoreThread(state);
    // A wait can also end with neither an answer nor an error; that gives false, and the result
    // keeps the values the caller put in.
    return ok && !error;
}

// Raises the pending error as ScriptError, else answers `value` (a new
// reference, or None when null).
PyObject* MaybeRaise(PyObject* value)
{
    // The value is consumed on both paths: handed back when all is well, released when an error is
    // raised. A caller can thus build its result first and pass it in without looking at the
    // outcome of the round trip.
    ScriptThread* thread = ScriptThread::Current();
    if (thread && thread->HasException()) {
        // Cleared before raising, so one failure raises one exception and a script that catches it
        // can go on.
        thread->ClearException();
        VReportMessageParams error = thread->CopyLastError();
        Py_XDECREF(value);
        PyObject* type = ModuleAttribute("ScriptError");
        if (!type)
            return nullptr;
        // The format "ks" passes the code as an unsigned long and the text as a C string, giving
        // ScriptError two arguments.
        PyObject* instance = PyObject_CallFunction(type, "ks", (unsigned long)error.GetCode(), error.GetText());
        Py_DECREF(type);
        // When the instance could not be made, the error set by that attempt is the one the script
        // sees.
        if (instance) {
            PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(instance)), instance);
            Py_DECREF(instance);
        }
        return nullptr;
    }
    if (!value)
        Py_RETURN_NONE;
    return value;
}

void RecordError(const VReportMessageParams& message)
{
    // For failures found without a round trip; a later MaybeRaise on the same thread raises them.
    // Off a script thread the message is dropped.
    if (ScriptThread* thread = ScriptThread::Current())
        thread->SetLastError(message, true);
}

int MaybeRaiseSetter()
{
    // Turns the object convention into that of a property setter: -1 with an exception set, or 0.
    // The None that MaybeRaise gives on success is a reference to be released.
    PyObject* answer = MaybeRaise(nullptr);
    if (!answer)
        return -1;
    Py_DECREF(answer);
    return 0;
}

bool SetterInteger(PyObject* value, int& flag)
{
    // Python calls a setter with a null value for "del object.name", so this must be tested before
    // any conversion.
    if (!value) {
        PyErr_SetString(PyExc_NotImplementedError, "__del__");
        return false;
    }
    return ToInteger(value, flag);
}

bool SetterText(PyObject* value, std::u32string& text)
{
    if (!value) {
        PyErr_SetString(PyExc_NotImplementedError, "__del__");
        return false;
    }
    return ToText(value, text);
}

PyObject* AskText(int code, ScriptRequest* request)
{
    // After a failure the text is that of an untouched result; MaybeRaise releases it and raises
    // instead. The request, when there is one, is taken over by RoundTrip.
    ScriptResult result;
    RoundTrip(kNotifyImmediateRequest, code, request, result);
    return MaybeRaise(FromText(result.text));
}

PyObject* AskFlag(int code)
{
    ScriptResult result;
    RoundTrip(kNotifyImmediateRequest, code, nullptr, result);
    return MaybeRaise(PyLong_FromLong(result.boolean ? 1 : 0));
}

PyObject* AskInteger(int code, ScriptRequest* request, int fallback)
{
    ScriptResult result;
    // The fallback is what the script gets when the trip ends without an answer and without an
    // error; an answer replaces the whole result.
    result.integer = fallback;
    RoundTrip(kNotifyImmediateRequest, code, request, result);
    return MaybeRaise(PyLong_FromLong(result.integer));
}

PyObject* Tell(int code, ScriptRequest* request, int kind)
{
    // The result only fills the parameter: whatever the session answers is ignored, and the script
    // sees None or the exception.
    ScriptResult result;
    RoundTrip(kind, code, request, result);
    return MaybeRaise(nullptr);
}

int TellText(int code, PyObject* value)
{
    auto* request = new TextRequest;
    // The typed pointer is there to fill the fields, the owner to free the request when the
    // conversion fails. The same pair appears wherever a request is filled from script arguments.
    std::unique_ptr<ScriptRequest> owned(request);
    if (!SetterText(value, request->text))
        return -1;
    ScriptResult result;
    RoundTrip(kNotifyImmediateRequest, code, owned.release(), result);
    return MaybeRaiseSetter();
}

int TellFlag(int code, PyObject* value)
{
    int flag;
    if (!SetterInteger(value, flag))
        return -1;
    ScriptResult result;
    // The integer goes out as given, so a script that sets 2 sends 2; reading back through AskFlag
    // gives 0 or 1.
    RoundTrip(kNotifyImmediateRequest, code, new IntegerRequest(flag), result);
    return MaybeRaiseSetter();
}

namespace {

// --- Screen ---

// Its target is the tab of a Tab's Screen; null for the script's current tab.
struct ScreenObject : RedirectableObject {
    // Starts at -1, is set to 0 when a wait for several strings begins, and then takes that wait's
    // result. Waits for a single string leave it alone.
    int matchIndex;
    // The setting used by a wait that gets no ignoreCase argument of its own.
    int ignoreCase;
};

PyObject* ScreenSend(ScreenObject* self, PyObject* args, PyObject* keywords)
{
    // Must be declared before the round trip and live until it ends, since RoundTrip reads the
    // target from the thread and not from the object.
    Redirect redirect(self);
    static const char* names[] = {"sendString", "bToScreenOnly", nullptr};
    PyObject* text = nullptr;
    PyObject* screenOnly = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "O|O:Send", const_cast<char**>(names), &text, &screenOnly))
        return nullptr;
    auto* request = new SendRequest;
    std::unique_ptr<ScriptRequest> owned(request);
    int flag = 0;
    // The conversions run left to right and stop at the first failure, whose Python error is then
    // the one raised. A None for the second argument counts as not given.
    if (!ToText(text, request->text) || (screenOnly != Py_None && !ToInteger(screenOnly, flag)))
        return nullptr;
    request->toScreenOnly = flag != 0;
    ScriptResult result;
    RoundTrip(kNotifyCommandRequest, kRequestSend, owned.release(), result);
    return MaybeRaise(nullptr);
}

// WaitForString, WaitForStrings and ReadString: one body.
PyObject* ScreenWait(ScreenObject* self, PyObject* args, PyObject* keywords, const char* format, bool many,
                     bool readString)
{
    Redirect redirect(self);
    static const char* oneNames[] = {"waitString", "timeout", "ignoreCase", nullptr};
    static const char* listNames[] = {"waitStrings", "timeout", "ignoreCase", nullptr};
    PyObject* strings = nullptr;
    PyObject* timeout = nullptr;
    PyObject* ignoreCase = Py_None;
    // The format decides what is optional: ReadString begins with "|" and may come without
    // strings, while the two others need them. The names array must fit the format, so it is
    // chosen by the same flag that picks the conversion.
    if (!PyArg_ParseTupleAndKeywords(args, keywords, format, const_cast<char**>(many ? listNames : oneNames),
                                     &strings, &timeout, &ignoreCase))
        return nullptr;
    auto* request = new WaitForStringsRequest;
    std::unique_ptr<ScriptRequest> owned(request);
    request->readString = readString;
    // For a single text the comma expression first adds an empty entry and then converts into it.
    // When no strings were given the list stays empty and nothing can fail here.
    if (strings && !(many ? ToTextList(strings, request->strings)
                          : (request->strings.emplace_back(), ToText(strings, request->strings.back()))))
        return nullptr;
    // Only a missing timeout keeps the request's own default; an explicit None is no integer and
    // raises TypeError.
    if (timeout && !ToInteger(timeout, request->timeoutSeconds))
        return nullptr;
    // An argument applies to this one wait; the object's setting is not changed by it.
    int caseFlag = self->ignoreCase;
    if (ignoreCase != Py_None && !ToInteger(ignoreCase, caseFlag))
        return nullptr;
    request->ignoreCase = caseFlag != 0;
    ScriptResult result;
    // Reset before the wait, so a wait that fails does not leave the index of an earlier match
    // behind.
    if (many)
        self->matchIndex = 0;
    bool ok = RoundTrip(kNotifyCommandRequest, kRequestWaitForStrings, owned.release(), result);
    // The single form reduces the result to 1 or 0; a result of 0, or a trip that failed, counts
    // as no match.
    if (!many)
        return MaybeRaise(PyLong_FromLong(ok && result.integer > 0 ? 1 : 0));
    self->matchIndex = ok ? result.integer : 0;
    // ReadString returns the text, and the script learns which string ended it from MatchIndex.
    if (readString)
        return MaybeRaise(FromText(result.text));
    return MaybeRaise(PyLong_FromLong(self->matchIndex));
}

PyObject* ScreenWaitForString(ScreenObject* self, PyObject* args, PyObject* keywords)
{
    return ScreenWait(self, args, keywords, "O|OO:WaitForString", false, false);
}

PyObject* ScreenWaitForStrings(ScreenObject* self, PyObject* args, PyObject* keywords)
{
    return ScreenWait(self, args, keywords, "O|OO:WaitForStrings", true, false);
}

PyObject* ScreenReadString(ScreenObject* self, PyObject* args, PyObject* keywords)
{
    return ScreenWait(self, args, keywords, "|OOO:ReadString", true, true);
}

// WaitForCursor and WaitForKey: a time-out in seconds, 0 for none; false
// with a Python error when the argument is wrong.
bool ScreenWaitForEvent(PyObject* args, const char* format, int code, bool* happened)
{
    PyObject* timeout = nullptr;
    int seconds = 0;
    // A missing timeout leaves the pointer null and the seconds at 0. False means that a Python
    // error is already set, so the callers must return null at once without MaybeRaise.
    if (!PyArg_ParseTuple(args, format, &timeout) || (timeout && !ToInteger(timeout, seconds)))
        return false;
    ScriptResult result;
    // The outcome of the trip is not looked at: a failure is pending on the thread, and the
    // caller's MaybeRaise raises it.
    RoundTrip(kNotifyCommandRequest, code, new IntegerRequest(seconds), result);
    *happened = result.boolean;
    return true;
}

PyObject* ScreenWaitForCursor(ScreenObject* self, PyObject* args)
{
    Redirect redirect(self);
    bool moved = false;
    if (!ScreenWaitForEvent(args, "|O:WaitForCursor", kRequestWaitForCursor, &moved))
        return nullptr;
    return MaybeRaise(PyLong_FromLong(moved ? 1 : 0));
}

PyObject* ScreenWaitForKey(ScreenObject* self, PyObject* args)
{
    Redirect redirect(self);
    bool pressed = false;
    if (!ScreenWaitForEvent(args, "|O:WaitForKey", kRequestWaitForKey, &pressed))
        return nullptr;
    return MaybeRaise(nullptr);
}


// Get and Get2: four integers, the rectangle's corners.
PyObject* ScreenRectangle(PyObject* args, const char* format, int code)
{
    PyObject* values[4];
    if (!PyArg_ParseTuple(args, format, &values[0], &values[1], &values[2], &values[3]))
        return nullptr;
    auto* request = new RectangleRequest;
    std::unique_ptr<ScriptRequest> owned(request);
    // The order follows the script's arguments: row and column of the first corner, then of the
    // second. Get(1, 5, 2, 10) fills r1 = 1, c1 = 5, r2 = 2 and c2 = 10.
    int* fields[4] = {&request->r1, &request->c1, &request->r2, &request->c2};
    for (int i = 0; i < 4; ++i)
        if (!ToInteger(values[i], *fields[i]))
            return nullptr;
    // No range is checked on this side; the numbers travel to the session as the script gave them.
    ScriptResult result;
    RoundTrip(kNotifyImmediateRequest, code, owned.release(), result);
    return MaybeRaise(FromText(result.text));
}

PyObject* ScreenGet(ScreenObject* self, PyObject* args)
{
    Redirect redirect(self);
    return ScreenRectangle(args, "OOOO:Get", kRequestGet);
}
PyObject* ScreenGet2(ScreenObject* self, PyObject* args)
{
    Redirect redirect(self);
    return ScreenRectangle(args, "OOOO:Get2", kRequestGet2);
}


PyObject* ScreenClear(ScreenObject* self, PyObject*)
{
    Redirect redirect(self);
    // The value is worked out before the redirect's destructor runs, so the request still carries
    // this object's tab. The short getters below rely on the same order.
    return Tell(kRequestClear);
}
PyObject* ScreenPrint(ScreenObject* self, PyObject*)
{
    Redirect redirect(self);
    return Tell(kRequestPrint);
}

PyObject* ScreenSendSpecial(ScreenObject* self, PyObject* name)
{
    // Registered with METH_O, so the name is the argument itself and not a tuple to be parsed.
    Redirect redirect(self);
    auto* request = new TextRequest;
    std::unique_ptr<ScriptRequest> owned(request);
    if (!ToText(name, request->text))
        return nullptr;
    ScriptResult result;
    RoundTrip(kNotifyImmediateRequest, kRequestSendSpecial, owned.release(), result);
    return MaybeRaise(nullptr);
}

PyObject* ScreenSelection(ScreenObject* self, void*)
{
    Redirect redirect(self);
    return AskText(kRequestSelection);
}

PyObject* ScreenRows(ScreenObject* self, void*)
{
    Redirect redirect(self);
    return AskInteger(kRequestRows);
}
PyObject* ScreenColumns(ScreenObject* self, void*)
{
    Redirect redirect(self);
    return AskInteger(kRequestColumns);
}
PyObject* ScreenCurrentRow(ScreenObject* self, void*)
{
    Redirect redirect(self);
    return AskInteger(kRequestCursorRow);
}
PyObject* ScreenCurrentColumn(ScreenObject* self, void*)
{
    Redirect redirect(self);
    return AskInteger(kRequestCursorColumn);
}
// Answered from the object without asking the session. MaybeRaise still looks for an error left
// pending on the thread.
PyObject* ScreenMatchIndex(ScreenObject* self, void*) { return MaybeRaise(PyLong_FromLong(self->matchIndex)); }
PyObject* ScreenGetIgnoreCase(ScreenObject* self, void*) { return MaybeRaise(PyLong_FromLong(self->ignoreCase)); }


int ScreenSetIgnoreCase(ScreenObject* self, PyObject* value, void*)
{
    int flag;
    if (!SetterInteger(value, flag))
        return -1;
    // Stored as 0 or 1: a script that sets 5 reads back 1.
    self->ignoreCase = flag != 0;
    return 0;
}

// The session's flags (Synchronous, IgnoreEscape) read as 0 or 1 and are
// set with the integer as given.

PyObject* GetSynchronous(PyObject*, void*) { return AskFlag(kRequestGetSynchronous); }
// Used for the application's property, which has no tab of its own; no Redirect is set up, unlike
// in the Screen's version below.
int SetSynchronous(PyObject*, PyObject* value, void*) { return TellFlag(kRequestSetSynchronous, value); }
PyObject* ScreenGetIgnoreEscape(ScreenObject* self, void*)
{
    Redirect redirect(self);
    return AskFlag(kRequestGetIgnoreEscape);
}
int ScreenSetIgnoreEscape(ScreenObject* self, PyObject* value, void*)
{
    Redirect redirect(self);
    return TellFlag(kRequestSetIgnoreEscape, value);
}
PyObject* ScreenGetSynchronous(ScreenObject* self, void*)
{
    Redirect redirect(self);
    return AskFlag(kRequestGetSynchronous);
}
int ScreenSetSynchronous(ScreenObject* self, PyObject* value, void*)
{
    Redirect redirect(self);
    return TellFlag(kRequestSetSynchronous, value);
}

PyObject* ScreenNew(PyTypeObject* type, PyObject*, PyObject*)
{
    // tp_alloc returns zeroed memory and runs no C++ constructor, so each field that must not
    // start at zero has to be set here. A null target stands for the script's current tab.
    auto* self = reinterpret_cast<ScreenObject*>(type->tp_alloc(type, 0));
    if (self) {
        self->matchIndex = -1;
        self->ignoreCase = 0;
        self->target = nullptr;
    }
    return reinterpret_cast<PyObject*>(self);
}

// The functions take a ScreenObject as self, and some a keyword dictionary, which PyCFunction does
// not show. The step through void (*)() makes that cast without a warning; the METH flags must fit
// the real parameters, as nothing else checks them.
PyMethodDef g_screenMethods[] = {
    {"Send", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ScreenSend)), METH_VARARGS | METH_KEYWORDS,
     nullptr},
    {"WaitForString", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ScreenWaitForString)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"WaitForStrings", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ScreenWaitForStrings)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"ReadString", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ScreenReadString)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"Get", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ScreenGet)), METH_VARARGS, nullptr},
    {"Get2", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ScreenGet2)), METH_VARARGS, nullptr},
    {"Clear", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ScreenClear)), METH_NOARGS, nullptr},
    {"Print", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ScreenPrint)), METH_NOARGS, nullptr},
    {"SendSpecial", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ScreenSendSpecial)), METH_O,
     nullptr},
    {"WaitForCursor", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ScreenWaitForCursor)),
     METH_VARARGS, nullptr},
    {"WaitForKey", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ScreenWaitForKey)), METH_VARARGS,
     nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The same two-step cast for property functions, whose first parameter is the concrete object
// type.
#define TW_GETTER(f) reinterpret_cast<getter>(reinterpret_cast<void (*)()>(f))
#define TW_SETTER(f) reinterpret_cast<setter>(reinterpret_cast<void (*)()>(f))

// A null setter makes a property read-only: assigning to it raises AttributeError.
PyGetSetDef g_screenProperties[] = {
    {"Rows", TW_GETTER(ScreenRows), nullptr, nullptr, nullptr},
    {"Columns", TW_GETTER(ScreenColumns), nullptr, nullptr, nullptr},
    {"CurrentRow", TW_GETTER(ScreenCurrentRow), nullptr, nullptr, nullptr},
    {"CurrentColumn", TW_GETTER(ScreenCurrentColumn), nullptr, nullptr, nullptr},
    {"MatchIndex", TW_GETTER(ScreenMatchIndex), nullptr, nullptr, nullptr},
    {"IgnoreCase", TW_GETTER(ScreenGetIgnoreCase), TW_SETTER(ScreenSetIgnoreCase), nullptr, nullptr},
    {"Synchronous", TW_GETTER(ScreenGetSynchronous), TW_SETTER(ScreenSetSynchronous), nullptr, nullptr},
    {"Selection", TW_GETTER(ScreenSelection), nullptr, nullptr, nullptr},
    {"IgnoreEscape", TW_GETTER(ScreenGetIgnoreEscape), TW_SETTER(ScreenSetIgnoreEscape), nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Holds a reference besides the module's own, so the type can be used here even if a script
// removes the name from the module.
PyObject* g_screenType = nullptr;

}  // namespace

PyObject* NewScreen(TermSession* target, uint64_t serial)
{
    PyObject* screen = PyObject_CallNoArgs(g_screenType);
    // Without a target the new Screen stays as ScreenNew made it and follows the script's current
    // tab. With one it is bound to that tab and its serial for the running script thread.
    if (screen && target)
        InitRedirect(screen, ScriptThread::Current(), target, serial);
    return screen;
}

namespace {

// --- Application ---

struct ApplicationObject {
    PyObject_HEAD
    PyObject* screen;
    // A C++ member inside memory that Python allocates, hence the explicit construction in
    // ApplicationNew.
    ApplicationParts parts;
};

PyObject* ApplicationNew(PyTypeObject* type, PyObject*, PyObject*)
{
    auto* self = reinterpret_cast<ApplicationObject*>(type->tp_alloc(type, 0));
    if (!self)
        return nullptr;
    // This has to come before anything that can fail: releasing a half-built object runs
    // ApplicationDealloc, which clears the parts and needs them constructed.
    new (&self->parts) ApplicationParts;
    self->screen = PyObject_CallNoArgs(g_screenType);
    if (!self->screen || !MakeApplicationParts(self->parts)) {
        Py_DECREF(self);
        return nullptr;
    }
    return reinterpret_cast<PyObject*>(self);
}

void ApplicationDealloc(ApplicationObject* self)
{
    // Instances of a type made from a spec hold a reference to it. The pointer is read before the
    // memory is freed, and that reference is dropped last, as the type may end with it.
    PyTypeObject* type = Py_TYPE(self);
    Py_CLEAR(self->screen);
    ClearApplicationParts(self->parts);
    type->tp_free(reinterpret_cast<PyObject*>(self));
    Py_DECREF(type);
}

// The sub-objects by the index their properties carry.
const char* const kPartNames[] = {"Screen", "Arguments", "Clipboard", "CommandWindow",
                                  "Window", "Session",   "Dialog",    "FileTransfer"};

PyObject** PartField(ApplicationObject* self, void* which)
{
    // The order must match kPartNames and the indices in g_applicationProperties: 5 is the session
    // in all three. The index is not checked, so only 0 to 7 may be used there.
    PyObject** fields[] = {&self->screen,        &self->parts.arguments, &self->parts.clipboard,
                           &self->parts.commandWindow, &self->parts.window, &self->parts.session,
                           &self->parts.dialog, &self->parts.fileTransfer};
    return fields[reinterpret_cast<intptr_t>(which)];
}

PyObject* ApplicationPart(ApplicationObject* self, void* which)
{
    PyObject* part = *PartField(self, which);
    // A getter must return a reference of its own; the field keeps the one it has.
    Py_INCREF(part);
    return part;
}

// The "__" form: None or an object of the sub-object's own type replaces it.
int ApplicationSetPart(ApplicationObject* self, PyObject* value, void* which)
{
    if (!value) {
        PyErr_SetString(PyExc_NotImplementedError, "__del__");
        return -1;
    }
    const char* name = kPartNames[reinterpret_cast<intptr_t>(which)];
    if (value != Py_None) {
        // The type is looked up by name at each assignment, so a failed lookup ends as -1 with the
        // lookup's error set.
        PyObject* type = ModuleAttribute(name);
        int fits = type ? PyObject_IsInstance(value, type) : -1;
        Py_XDECREF(type);
        if (fits < 0)
            return -1;
        if (!fits) {
            PyErr_Format(PyExc_TypeError, "an instance of Halyard.%s or None is required", name);
            return -1;
        }
    }
    PyObject** field = PartField(self, which);
    // None is stored as an object and not as null, so ApplicationPart can go on taking references.
    // Py_SETREF puts the new value in place before releasing the old one, whose end may run code
    // that reads the field.
    Py_INCREF(value);
    Py_SETREF(*field, value);
    return 0;
}

PyObject* ApplicationGetActivePrinter(PyObject*, void*) { return AskText(kRequestActivePrinter); }
int ApplicationSetActivePrinter(PyObject*, PyObject* value, void*) { return TellText(kRequestSetActivePrinter, value); }

PyObject* ApplicationVersion(PyObject*, void*)
{
    ScriptResult result;
    RoundTrip(kNotifyImmediateRequest, kRequestVersion, nullptr, result);
    return MaybeRaise(FromText(result.text));
}

PyObject* ApplicationScriptFullName(PyObject*, void*)
{
    // Known to the script thread itself, so no request is made; off a script thread the text is
    // empty.
    ScriptThread* thread = ScriptThread::Current();
    return MaybeRaise(FromText(Utf8ToU32(thread ? thread->GetScriptPath() : std::string())));
}

PyObject* ApplicationQuit(PyObject*, PyObject*)
{
    ScriptResult result;
    // An error that the trip records is raised below and unwinds the script. BuildReport later
    // maps the code kMsgScriptQuit to 0, so an ending by that code is not reported as a failure.
    RoundTrip(kNotifyCommandRequest, kRequestQuit, nullptr, result);
    return MaybeRaise(nullptr);
}

PyObject* ApplicationSleep(PyObject*, PyObject* args)
{
    PyObject* value;
    int ms;
    if (!PyArg_ParseTuple(args, "O:Sleep", &value) || !ToInteger(value, ms))
        return nullptr;
    ScriptThread* thread = ScriptThread::Current();
    if (!thread)
        return MaybeRaise(nullptr);
    // The lock is given up for the whole sleep, including the branches that only record an error;
    // MaybeRaise raises that one after the lock is back.
    PyThreadState* state = PyEval_SaveThread();
    // Catches 0 and negative values before the cast to unsigned, which would turn -1 into a sleep
    // of many days.
    if (ms < 1) {
        VReportMessageParams error(kMsgScriptArgument);
        error.AddArgument("HLY.Sleep");
        error.AddArgument("parameter must be at least 1 millisecond");
        thread->SetLastError(error, true);
    } else if (!thread->SetTimer(unsigned(ms))) {
        VReportMessageParams error(kMsgScriptFailed);
        error.AddArgument("HLY.Sleep");
        error.AddArgument("failed to create a timer");
        thread->SetLastError(error, true);
    } else {
        std::unique_ptr<ScriptResult> answer;
        std::unique_ptr<ScriptException> error;
        bool ok = thread->WaitForCompletion(answer, error);
        // Reached however the wait ended, so a sleep cut short leaves no timer to end a later
        // wait.
        thread->KillTimer();
        if (!ok && error)
            thread->SetLastError(error->message, true);
    }
    PyEval_RestoreThread(state);
    // Skipped when an error is pending, so the script is stopped without a further wait on the
    // session. This trip can itself record an error, which the last line then raises.
    if (!thread->HasException()) {
        // The session handles what arrived meanwhile.
        ScriptResult result;
        RoundTrip(kNotifyImmediateRequest, kRequestSleep, nullptr, result);
    }
    return MaybeRaise(nullptr);
}

// Each part is listed twice with the same index: the plain name can only be read, the one with
// "__" can also be assigned. A new part needs both entries here and a place in kPartNames and
// PartField.
PyGetSetDef g_applicationProperties[] = {
    {"Screen", TW_GETTER(ApplicationPart), nullptr, nullptr, reinterpret_cast<void*>(intptr_t(0))},
    {"__Screen", TW_GETTER(ApplicationPart), TW_SETTER(ApplicationSetPart), nullptr,
     reinterpret_cast<void*>(intptr_t(0))},
    {"Arguments", TW_GETTER(ApplicationPart), nullptr, nullptr, reinterpret_cast<void*>(intptr_t(1))},
    {"__Arguments", TW_GETTER(ApplicationPart), TW_SETTER(ApplicationSetPart), nullptr,
     reinterpret_cast<void*>(intptr_t(1))},
    {"Clipboard", TW_GETTER(ApplicationPart), nullptr, nullptr, reinterpret_cast<void*>(intptr_t(2))},
    {"__Clipboard", TW_GETTER(ApplicationPart), TW_SETTER(ApplicationSetPart), nullptr,
     reinterpret_cast<void*>(intptr_t(2))},
    {"CommandWindow", TW_GETTER(ApplicationPart), nullptr, nullptr, reinterpret_cast<void*>(intptr_t(3))},
    {"__CommandWindow", TW_GETTER(ApplicationPart), TW_SETTER(ApplicationSetPart), nullptr,
     reinterpret_cast<void*>(intptr_t(3))},
    {"Window", TW_GETTER(ApplicationPart), nullptr, nullptr, reinterpret_cast<void*>(intptr_t(4))},
    {"__Window", TW_GETTER(ApplicationPart), TW_SETTER(ApplicationSetPart), nullptr,
     reinterpret_cast<void*>(intptr_t(4))},
    {"Session", TW_GETTER(ApplicationPart), nullptr, nullptr, reinterpret_cast<void*>(intptr_t(5))},
    {"__Session", TW_GETTER(ApplicationPart), TW_SETTER(ApplicationSetPart), nullptr,
     reinterpret_cast<void*>(intptr_t(5))},
    {"Dialog", TW_GETTER(ApplicationPart), nullptr, nullptr, reinterpret_cast<void*>(intptr_t(6))},
    {"__Dialog", TW_GETTER(ApplicationPart), TW_SETTER(ApplicationSetPart), nullptr,
     reinterpret_cast<void*>(intptr_t(6))},
    {"FileTransfer", TW_GETTER(ApplicationPart), nullptr, nullptr, reinterpret_cast<void*>(intptr_t(7))},
    {"__FileTransfer", TW_GETTER(ApplicationPart), TW_SETTER(ApplicationSetPart), nullptr,
     reinterpret_cast<void*>(intptr_t(7))},
    {"ActivePrinter", TW_GETTER(ApplicationGetActivePrinter), TW_SETTER(ApplicationSetActivePrinter), nullptr,
     nullptr},
    {"Version", TW_GETTER(ApplicationVersion), nullptr, nullptr, nullptr},
    {"ScriptFullName", TW_GETTER(ApplicationScriptFullName), nullptr, nullptr, nullptr},
    {"Synchronous", TW_GETTER(GetSynchronous), TW_SETTER(SetSynchronous), nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// RunPythonScript makes the "hly" object from this type, a new one for each run.
PyObject* g_applicationType = nullptr;

// --- module functions ---

PyObject* ModuleMaybeRaise(PyObject*, PyObject* args, PyObject* keywords)
{
    static const char* names[] = {"_return", nullptr};
    PyObject* value = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|O:MaybeRaiseScriptError", const_cast<char**>(names),
                                     &value))
        return nullptr;
    // The parsed argument is only borrowed, while MaybeRaise consumes a reference.
    Py_INCREF(value);
    return MaybeRaise(value);
}

PyMethodDef g_moduleMethods[] = {
    {"MaybeRaiseScriptError", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ModuleMaybeRaise)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The size -1 declares that the module keeps its state in globals, so it cannot be loaded into
// sub-interpreters.
PyModuleDef g_moduleDef = {PyModuleDef_HEAD_INIT, "Halyard", nullptr, -1, g_moduleMethods, nullptr, nullptr, nullptr, nullptr};

PyObject* InitHalyardModule()
{
    // The slot arrays may be local, since they are only read while the type is made. The method
    // and property tables they point to must outlive the type.
    PyType_Slot screenSlots[] = {
        {Py_tp_new, reinterpret_cast<void*>(ScreenNew)},
        {Py_tp_methods, g_screenMethods},
        {Py_tp_getset, g_screenProperties},
        {0, nullptr},
    };
    PyType_Spec screenSpec = {"Halyard.Screen", int(sizeof(ScreenObject)), 0,
                              Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, screenSlots};
    // Quit and Sleep, then the tab and last-error members.
    static std::vector<PyMethodDef> applicationMethods;
    // Filled only once: the type keeps a pointer to the vector's data, and adding entries later
    // could move it.
    if (applicationMethods.empty()) {
        applicationMethods.push_back({"Quit", ApplicationQuit, METH_NOARGS, nullptr});
        applicationMethods.push_back({"Sleep", ApplicationSleep, METH_VARARGS, nullptr});
        for (PyMethodDef* m = g_applicationTabMethods; m->ml_name; ++m)
            applicationMethods.push_back(*m);
        // The empty entry marks the end of the table for Python and must stay the last one.
        applicationMethods.push_back({nullptr, nullptr, 0, nullptr});
    }
    PyType_Slot applicationSlots[] = {
        {Py_tp_new, reinterpret_cast<void*>(ApplicationNew)},
        {Py_tp_dealloc, reinterpret_cast<void*>(ApplicationDealloc)},
        {Py_tp_methods, applicationMethods.data()},
        {Py_tp_getset, g_applicationProperties},
        {0, nullptr},
    };
    PyType_Spec applicationSpec = {"Halyard.Application", int(sizeof(ApplicationObject)), 0,
                                   Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, applicationSlots};
    PyObject* module = PyModule_Create(&g_moduleDef);
    if (!module)
        return nullptr;
    // The bases first: Screen, Session and Tab are Redirectables.
    if (!AddRedirectionTypes(module)) {
        Py_DECREF(module);
        return nullptr;
    }
    g_screenType = PyType_FromSpecWithBases(&screenSpec, RedirectableType());
    // When the Screen type failed, the second is not tried, and one test covers both.
    g_applicationType = g_screenType ? PyType_FromSpec(&applicationSpec) : nullptr;
    if (!g_applicationType) {
        Py_DECREF(module);
        return nullptr;
    }
    // PyModule_AddObject takes over a reference when it succeeds; the extra ones keep the two
    // global pointers valid.
    Py_INCREF(g_screenType);
    Py_INCREF(g_applicationType);
    PyModule_AddObject(module, "Screen", g_screenType);
    PyModule_AddObject(module, "Application", g_applicationType);
    if (!AddObjectTypes(module) || !AddTestHooks(module)) {
        Py_DECREF(module);
        return nullptr;
    }
    PyModule_AddObject(module, "__test__", PyDict_New());
    PyObject* dict = PyModule_GetDict(module);
    // Runs after the types were added, so the source can use them. With the module's dictionary as
    // both globals and locals, whatever it defines becomes a module attribute that ModuleAttribute
    // can find.
    PyObject* done = PyRun_String(kModuleSource, Py_file_input, dict, dict);
    if (!done) {
        Py_DECREF(module);
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_ImportError, "init Halyard");
        return nullptr;
    }
    Py_DECREF(done);
    return module;
}

// Calls the module helper `name`; an exception passes through.
PyObject* CallHelperRaw(const char* name, PyObject* a, PyObject* b = nullptr, PyObject* c = nullptr)
{
    PyObject* function = ModuleAttribute(name);
    // The call reads its arguments up to the first null, so unused ones simply end the list. A
    // null b therefore drops c as well, which is why BuildReport puts None in place of missing
    // values.
    PyObject* result = function ? PyObject_CallFunctionObjArgs(function, a, b, c, nullptr) : nullptr;
    Py_XDECREF(function);
    return result;
}

// Calls the module helper `name` with the arguments; a failure inside it is
// reported as unraisable and yields null.
PyObject* CallHelper(const char* name, PyObject* a, PyObject* b = nullptr, PyObject* c = nullptr)
{
    // For helpers that run while a report is being built: writing the exception out also clears
    // it, so the next helper starts with no error pending.
    PyObject* result = CallHelperRaw(name, a, b, c);
    if (!result && PyErr_Occurred()) {
        std::string where = std::string("Halyard.") + name;
        PyObject* label = PyUnicode_FromString(where.c_str());
        PyErr_WriteUnraisable(label);
        Py_XDECREF(label);
    }
    return result;
}

// The helper's text result, or `fallback` when it is none.
std::string HelperText(PyObject* result, const std::string& fallback)
{
    // Consumes the reference to the result, null included, so a CallHelper can be nested directly
    // in the call. The error of a failed conversion is cleared, since the fallback takes its
    // place.
    std::u32string text;
    if (!result)
        return fallback;
    bool ok = ToText(result, text);
    Py_DECREF(result);
    if (!ok) {
        PyErr_Clear();
        return fallback;
    }
    return U32ToUtf8(text);
}

void BuildReport(const std::string& path, PyObject* type, PyObject* value, PyObject* traceback,
                 VReportMessageParams& message)
{
    // Runs with the interpreter lock held, after the script's exception was fetched. Type, value
    // and traceback stay the caller's to release.
    PyObject* name = PyUnicode_DecodeUTF8(path.data(), Py_ssize_t(path.size()), "replace");
    PyObject* tb = traceback ? traceback : Py_None;
    PyObject* val = value ? value : Py_None;
    uint32_t code = 0;
    if (PyObject* result = CallHelper("_code", type, val)) {
        // A number that does not fit leaves an error pending; it is written out and the code
        // becomes 0, which leads to the general error report below.
        unsigned long v = PyLong_AsUnsignedLong(result);
        if (PyErr_Occurred()) {
            PyErr_WriteUnraisable(result);
            v = 0;
        }
        code = uint32_t(v);
        Py_DECREF(result);
    }
    long line = 0;
    if (PyObject* result = CallHelper("_line", name, val, tb)) {
        // The line is a detail only, so a bad value is dropped silently and 0 is reported.
        line = PyLong_AsLong(result);
        if (PyErr_Occurred()) {
            PyErr_Clear();
            line = 0;
        }
        Py_DECREF(result);
    }
    // Code 0 is the sign to RunPythonScript that the script ended on purpose and counts as
    // successful.
    if (code == kMsgScriptQuit || code == kMsgScriptStopped) {
        message.Reset(0);
    } else if (code == kMsgScriptCancelled) {
        // A cancelled script is reported with its path and line alone, without the exception's
        // name and text.
        message.Reset(kMsgScriptCancelReport);
        message.AddArgument(path.c_str());
        message.AddFormattedArgument("%1!d!", uint32_t(line));
    } else {
        // Each text has a fallback of its own, so a failing helper costs one detail and not the
        // whole report.
        std::string exceptionName = HelperText(CallHelper("_name", type), "<unknown>");
        std::string text = HelperText(CallHelper("_message", val), "");
        std::string lineText = HelperText(CallHelper("_line_text", name, val, tb), "");
        message.Reset(kMsgScriptErrorReport);
        message.AddArgument(exceptionName.c_str());
        message.AddTextArgument(text.c_str());
        message.AddArgument(path.c_str());
        message.AddFormattedArgument("%1!d!", uint32_t(line));
        message.AddTextArgument(lineText.c_str());
    }
    Py_XDECREF(name);
}

}  // namespace

bool StartPython()
{
    if (Py_IsInitialized())
        return true;
    // The built-in module has to be registered before the interpreter starts; later calls have no
    // effect on it.
    PyImport_AppendInittab("Halyard", InitHalyardModule);
    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    // The program keeps its own signal handling.
    config.install_signal_handlers = 0;
    // Keeps Python from reading command-line arguments as its own options.
    config.parse_argv = 0;
    PyStatus status = Py_InitializeFromConfig(&config);
    // Done before the status is looked at, so the configuration is freed on failure too.
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status))
        return false;
    // The import runs InitHalyardModule, and g_module is still null during it; nothing in the
    // module's start may call ModuleAttribute.
    g_module = PyImport_ImportModule("Halyard");
    if (!g_module)
        PyErr_Print();
    // Starting leaves this thread holding the interpreter lock. It is released here so script
    // threads can take it with PyGILState_Ensure; the returned state is not needed, as StopPython
    // takes the lock the same way.
    PyEval_SaveThread();
    return g_module != nullptr;
}

void AllowPython(bool allowed)
{
    // Only the flag changes: an interpreter that already runs is not ended by a false.
    g_allowed = allowed;
}

void StartPythonIfAllowed()
{
    if (g_allowed)
        StartPython();
}

bool IsPythonRunning()
{
    return Py_IsInitialized();
}

void StopPython()
{
    // Ending the interpreter under a thread that still runs Python code could crash or hang the
    // program's exit.
    if (!Py_IsInitialized() || g_abandoned)
        return;
    // Has no matching release, because the thread states end with the interpreter. The module
    // reference must go before that, while the lock is held.
    PyGILState_Ensure();
    Py_CLEAR(g_module);
    Py_FinalizeEx();
}

void NoteAbandonedScriptThread()
{
    g_abandoned = true;
}

bool RunPythonScript(const std::string& path, VReportMessageParams& message,
                     const std::function<void(unsigned long)>& onThread)
{
    if (!g_module) {
        message.Reset(kMsgScriptInitFailed);
        return false;
    }
    PyGILState_STATE gil = PyGILState_Ensure();
    // This is the id that PyThreadState_SetAsyncExc expects, so the receiver can pass it straight
    // to InterruptPythonThread. It is announced before the script starts and withdrawn as soon as
    // it ends.
    unsigned long id = PyThreadState_Get()->thread_id;
    onThread(id);
    PyObject* hly = PyObject_CallNoArgs(g_applicationType);
    PyObject* name = PyUnicode_DecodeUTF8(path.data(), Py_ssize_t(path.size()), "replace");
    // When the root object or the name could not be made, the pending error takes the same way to
    // the report as one raised by the script. The raw call is used because its exception must
    // survive until the fetch below.
    PyObject* result = hly && name ? CallHelperRaw("_exec", name, hly) : nullptr;
    onThread(0);
    // An interrupt that came too late for the script must not hit the next one.
    PyThreadState_SetAsyncExc(id, nullptr);
    bool ok = result != nullptr;
    Py_XDECREF(result);
    Py_XDECREF(name);
    Py_XDECREF(hly);
    if (!ok) {
        PyObject *type, *value, *traceback;
        // The fetch clears the error, so the helpers can run, and hands over three references that
        // may be null. Normalizing turns the value into an instance of its type, as the helpers
        // are given it.
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
        BuildReport(path, type, value, traceback, message);
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        PyErr_Clear();
        // Quit and stop leave code 0 and make the run a success; anything else is a failure with
        // its report in the message.
        ok = message.GetCode() == 0;
    }
    PyGILState_Release(gil);
    return ok;
}

void InterruptPythonThread(unsigned long thread, uint32_t code)
{
    // Without a module no script can be running, and taking the lock of an interpreter that never
    // started would be fatal.
    if (!g_module)
        return;
    PyGILState_STATE gil = PyGILState_Ensure();
    PyObject* number = PyLong_FromUnsignedLong(code);
    // The helper answers with what is to be raised for this code. Its own failure is cleared, and
    // the script then goes on without an interrupt.
    PyObject* type = number ? CallHelperRaw("_interrupt", number) : nullptr;
    // The exception is only scheduled: the thread sees it when it next runs Python code, so one
    // blocked in WaitForCompletion gets it after that wait ends. An id that no thread has any more
    // changes nothing.
    if (type)
        PyThreadState_SetAsyncExc(thread, type);
    else
        PyErr_Clear();
    Py_XDECREF(type);
    Py_XDECREF(number);
    PyGILState_Release(gil);
}

}  // namespace Halyard
