// The module's Redirectable base of the tab-bound objects, the
// AutoRedirector a script makes to point its requests at an object's tab
// for as long as it holds it, and what tests use: PyTestClass, whose end a
// test can see, and the hooks that count ticks, wait for an answer posted
// to the script and keep a result.
#include "halyard/scripting/python_support.h"

#include <cstring>
#include <memory>

#include "halyard/scripting/script_thread.h"

namespace Halyard {

namespace {

// Null until AddRedirectionTypes has run. AutoRedirectorInit tests its argument against this type,
// and NewTestObject calls the test type below, so the types must be added to the module before
// either is used.
PyObject* g_redirectableType = nullptr;
PyObject* g_autoRedirectorType = nullptr;
PyObject* g_testClassType = nullptr;

struct AutoRedirectorObject {
    // Owned by this object and null until __init__ has succeeded. Deleting it ends the
    // redirection.
    PyObject_HEAD
    // While it is held, the script's requests go to the object's tab.
    Redirect* redirect;
};

// Python may drop an object whose __init__ failed or never ran, so the pointer is cleared here
// already and the deallocator can delete it in every case.
PyObject* AutoRedirectorNew(PyTypeObject* type, PyObject*, PyObject*)
{
    auto* self = reinterpret_cast<AutoRedirectorObject*>(type->tp_alloc(type, 0));
    if (self)
        self->redirect = nullptr;
    return reinterpret_cast<PyObject*>(self);
}

int AutoRedirectorInit(AutoRedirectorObject* self, PyObject* args, PyObject* keywords)
{
    static const char* names[] = {"redirectable", nullptr};
    PyObject* target = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "O:AutoRedirector", const_cast<char**>(names), &target))
        return -1;
    // The check can itself fail with a Python exception, which gives -1. That exception is passed
    // on unchanged, while a plain 0 becomes the TypeError below.
    int is = PyObject_IsInstance(target, g_redirectableType);
    if (is < 0)
        return -1;
    if (!is) {
        PyErr_Format(PyExc_TypeError, "Not a %R instance", g_redirectableType);
        return -1;
    }
    // Python code may call __init__ again on the same object. The earlier redirection is ended
    // before the new one is made, so the two never overlap; on the first call the pointer is null
    // and the delete does nothing.
    delete self->redirect;
    // An object made without a tab (hly's own Session and Screen) changes nothing.
    self->redirect =
        new Redirect(GetRedirector(target) ? reinterpret_cast<RedirectableObject*>(target) : nullptr);
    return 0;
}

void AutoRedirectorDealloc(AutoRedirectorObject* self)
{
    // The type is read first because tp_free releases the memory that holds it. An instance of a
    // heap type owns a reference to its type, which is given back last.
    PyTypeObject* type = Py_TYPE(self);
    delete self->redirect;
    self->redirect = nullptr;
    type->tp_free(reinterpret_cast<PyObject*>(self));
    Py_DECREF(type);
}

// The flag belongs to the caller of NewTestObject and must outlive the object, as the deallocator
// writes 1 through it. It stays null in an instance that a script makes itself.
struct TestObject {
    PyObject_HEAD
    int* deleted;
};

PyObject* TestObjectNew(PyTypeObject* type, PyObject*, PyObject*)
{
    auto* self = reinterpret_cast<TestObject*>(type->tp_alloc(type, 0));
    if (self)
        self->deleted = nullptr;
    return reinterpret_cast<PyObject*>(self);
}

void TestObjectDealloc(TestObject* self)
{
    PyTypeObject* type = Py_TYPE(self);
    if (self->deleted)
        *self->deleted = 1;
    type->tp_free(reinterpret_cast<PyObject*>(self));
    Py_DECREF(type);
}

// An object made directly from Python has neither thread nor tab. GetRedirector then returns null
// until InitRedirect has filled it in.
PyObject* RedirectableNew(PyTypeObject* type, PyObject*, PyObject*)
{
    auto* self = reinterpret_cast<RedirectableObject*>(type->tp_alloc(type, 0));
    if (self) {
        self->redirector = nullptr;
        self->target = nullptr;
    }
    return reinterpret_cast<PyObject*>(self);
}

// The attribute of the module through which HookSetResult hands a value to GetScriptResult.
const char kScriptResult[] = "__HalyardPy_ScriptResult";

// The optional argument is accepted but has no effect: each successful call counts one tick.
PyObject* HookDoTick(PyObject*, PyObject* args, PyObject* keywords)
{
    static const char* names[] = {"alternate", nullptr};
    PyObject* ignored = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|O:__HalyardPy_DoTick", const_cast<char**>(names), &ignored))
        return nullptr;
    ScriptThread::CountTick();
    Py_RETURN_NONE;
}

// Blocks until the script thread has an answer or an error. By default an integer answer is
// returned; with a true flag it is the error's message code. Whatever does not fit the wanted case
// gives None.
PyObject* HookWaitResponse(PyObject*, PyObject* args, PyObject* keywords)
{
    static const char* names[] = {"wantException", nullptr};
    PyObject* flag = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|O:__HalyardPy_WaitResponse", const_cast<char**>(names),
                                     &flag))
        return nullptr;
    long wantException = 0;
    if (flag) {
        PyObject* number = PyNumber_Long(flag);
        if (!number)
            return nullptr;
        wantException = PyLong_AsLong(number);
        Py_DECREF(number);
        // -1 is also a valid number, so only a pending exception tells a failed conversion from a
        // flag of -1, which counts as true.
        if (wantException == -1 && PyErr_Occurred())
            return nullptr;
    }
    ScriptThread* thread = ScriptThread::Current();
    if (!thread)
        Py_RETURN_NONE;
    std::unique_ptr<ScriptResult> answer;
    std::unique_ptr<ScriptException> error;
    // The interpreter lock is released so that other Python threads can run during the wait. No
    // Python object may be touched until it is taken back below.
    PyThreadState* state = PyEval_SaveThread();
    thread->WaitForCompletion(answer, error);
    PyEval_RestoreThread(state);
    if (wantException) {
        // Unsigned, because a code such as 0xE11D0003 does not fit a signed 32-bit long.
        if (error && !answer)
            return PyLong_FromUnsignedLong(VReportMessageParams(error->message).GetCode());
    } else if (answer && !error && answer->kind == kResultInteger) {
        return PyLong_FromLong(answer->integer);
    }
    Py_RETURN_NONE;
}

PyObject* HookSetResult(PyObject* module, PyObject* value)
{
    if (PyObject_SetAttrString(module, kScriptResult, value) < 0)
        return nullptr;
    Py_RETURN_NONE;
}

// Python keeps pointers into this table, so it has to live as long as the functions do. The casts
// through a plain function type are needed because keyword functions take three arguments and
// PyCFunction takes two.
PyMethodDef g_testHooks[] = {
    {"__HalyardPy_DoTick", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(HookDoTick)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"__HalyardPy_WaitResponse", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(HookWaitResponse)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"__HalyardPy_SetResult", HookSetResult, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// Stores plain pointers without taking references. The serial tells the tab from a later one at
// the same address.
void InitRedirect(PyObject* redirectable, ScriptThread* thread, TermSession* tab, uint64_t serial)
{
    auto* self = reinterpret_cast<RedirectableObject*>(redirectable);
    self->redirector = thread;
    self->target = tab;
    self->serial = serial;
}

ScriptThread* GetRedirector(PyObject* redirectable)
{
    return reinterpret_cast<RedirectableObject*>(redirectable)->redirector;
}

bool AddTestHooks(PyObject* module)
{
    return PyModule_AddFunctions(module, g_testHooks) == 0;
}

// Returns null with a NameError set when the script has stored no result; the lookup's own
// exception is replaced by it.
PyObject* GetScriptResult()
{
    PyObject* result = ModuleAttribute(kScriptResult);
    if (!result) {
        PyErr_Clear();
        PyErr_SetString(PyExc_NameError, kScriptResult);
    }
    return result;
}

PyObject* RedirectableType() { return g_redirectableType; }

bool AddRedirectionTypes(PyObject* module)
{
    PyType_Slot redirectable[] = {{Py_tp_new, reinterpret_cast<void*>(RedirectableNew)}, {0, nullptr}};
    PyType_Slot redirector[] = {{Py_tp_new, reinterpret_cast<void*>(AutoRedirectorNew)},
                                {Py_tp_init, reinterpret_cast<void*>(AutoRedirectorInit)},
                                {Py_tp_dealloc, reinterpret_cast<void*>(AutoRedirectorDealloc)},
                                {0, nullptr}};
    PyType_Slot test[] = {{Py_tp_new, reinterpret_cast<void*>(TestObjectNew)},
                          {Py_tp_dealloc, reinterpret_cast<void*>(TestObjectDealloc)},
                          {0, nullptr}};
    g_redirectableType =
        MakeModuleType(module, "Halyard.Redirectable", int(sizeof(RedirectableObject)), redirectable);
    g_autoRedirectorType =
        MakeModuleType(module, "Halyard.AutoRedirector", int(sizeof(AutoRedirectorObject)), redirector);
    g_testClassType = MakeModuleType(module, "Halyard.PyTestClass", int(sizeof(TestObject)), test);
    // True only when all three types were made.
    return g_redirectableType && g_autoRedirectorType && g_testClassType;
}

// The flag is attached after the call, since construction leaves it null. On failure null is
// returned and the caller's flag is not touched.
PyObject* NewTestObject(int* deleted)
{
    PyObject* made = PyObject_CallNoArgs(g_testClassType);
    if (made)
        reinterpret_cast<TestObject*>(made)->deleted = deleted;
    return made;
}

}  // namespace Halyard
