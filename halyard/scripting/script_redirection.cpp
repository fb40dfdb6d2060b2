// The module's Redirectable base of the tab-bound objects, the
// AutoRedirector a script makes to point its requests at an object's tab
// for as long as it holds it, and PyTestClass, whose end a test can see.
#include "halyard/scripting/python_support.h"

#include <cstring>

namespace Halyard {

namespace {

PyObject* g_redirectableType = nullptr;
PyObject* g_autoRedirectorType = nullptr;
PyObject* g_testClassType = nullptr;

struct AutoRedirectorObject {
    PyObject_HEAD
    // While it is held, the script's requests go to the object's tab.
    Redirect* redirect;
};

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
    int is = PyObject_IsInstance(target, g_redirectableType);
    if (is < 0)
        return -1;
    if (!is) {
        PyErr_Format(PyExc_TypeError, "Not a %R instance", g_redirectableType);
        return -1;
    }
    delete self->redirect;
    // An object made without a tab (hly's own Session and Screen) changes nothing.
    self->redirect = new Redirect(reinterpret_cast<RedirectableObject*>(target)->target);
    return 0;
}

void AutoRedirectorDealloc(AutoRedirectorObject* self)
{
    PyTypeObject* type = Py_TYPE(self);
    delete self->redirect;
    self->redirect = nullptr;
    type->tp_free(reinterpret_cast<PyObject*>(self));
    Py_DECREF(type);
}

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

PyObject* RedirectableNew(PyTypeObject* type, PyObject*, PyObject*)
{
    auto* self = reinterpret_cast<RedirectableObject*>(type->tp_alloc(type, 0));
    if (self)
        self->target = nullptr;
    return reinterpret_cast<PyObject*>(self);
}

}  // namespace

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
    return g_redirectableType && g_autoRedirectorType && g_testClassType;
}

PyObject* NewTestObject(int* deleted)
{
    PyObject* made = PyObject_CallNoArgs(g_testClassType);
    if (made)
        reinterpret_cast<TestObject*>(made)->deleted = deleted;
    return made;
}

}  // namespace Halyard
