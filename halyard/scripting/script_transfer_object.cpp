// The FileTransfer object: the terminal transfers of the script's current
// tab, the upload list the multi-file sends take, the download folder and
// the Zmodem text-mode switch. The transfers return once they have ended.
#include <memory>

#include "halyard/scripting/python_support.h"

namespace Halyard {

namespace {

// The casts switch off the compiler's signature check, so a getter must really be
// PyObject*(PyObject*, void*) and a setter int(PyObject*, PyObject*, void*).
#define TW_GET(f) reinterpret_cast<getter>(reinterpret_cast<void (*)()>(f))
#define TW_SET(f) reinterpret_cast<setter>(reinterpret_cast<void (*)()>(f))

// Null until AddFileTransferType has succeeded.
PyObject* g_fileTransferType = nullptr;

// A one-path member: the path converted, then the request.
PyObject* WithPath(int code, int kind, PyObject* path)
{
    auto* request = new TextRequest;
    // Frees the request when the conversion fails; the raw pointer stays in use because text is
    // set through the derived type.
    std::unique_ptr<ScriptRequest> owned(request);
    if (!ToText(path, request->text))
        return nullptr;
    // Ownership is given up here, so the request must not be touched after this call.
    return Tell(code, owned.release(), kind);
}

PyObject* AddToUploadList(PyObject*, PyObject* path)
{
    // Goes out as an immediate request, where the transfers below use the command kind.
    return WithPath(kRequestAddToUploadList, kNotifyImmediateRequest, path);
}
PyObject* ClearUploadList(PyObject*, PyObject*) { return Tell(kRequestClearUploadList); }
PyObject* SendXmodem(PyObject*, PyObject* path) { return WithPath(kRequestSendXmodem, kNotifyCommandRequest, path); }
PyObject* ReceiveXmodem(PyObject*, PyObject* name)
{
    return WithPath(kRequestReceiveXmodem, kNotifyCommandRequest, name);
}
// Takes no path: a script names its files with AddToUploadList first, then calls this once.
PyObject* SendYmodem(PyObject*, PyObject*) { return Tell(kRequestSendYmodem, nullptr, kNotifyCommandRequest); }
PyObject* ReceiveYmodem(PyObject*, PyObject*) { return Tell(kRequestReceiveYmodem, nullptr, kNotifyCommandRequest); }
PyObject* SendKermit(PyObject*, PyObject*) { return Tell(kRequestSendKermit, nullptr, kNotifyCommandRequest); }
PyObject* ReceiveKermit(PyObject*, PyObject*) { return Tell(kRequestReceiveKermit, nullptr, kNotifyCommandRequest); }

PyObject* DownloadFolder(PyObject*, void*) { return AskText(kRequestDownloadFolder); }
PyObject* GetZmodemUploadAscii(PyObject*, void*) { return AskFlag(kRequestZmodemUploadAscii); }
int SetZmodemUploadAscii(PyObject*, PyObject* value, void*) { return TellFlag(kRequestSetZmodemUploadAscii, value); }

// Both upload-list names share one function, so they fill the same list. METH_O hands over the
// single argument itself, not a tuple, which is why the functions pass it straight to WithPath.
PyMethodDef g_methods[] = {
    {"AddToUploadList", AddToUploadList, METH_O, nullptr},
    {"AddToZmodemUploadList", AddToUploadList, METH_O, nullptr},
    {"ClearUploadList", ClearUploadList, METH_NOARGS, nullptr},
    {"SendXmodem", SendXmodem, METH_O, nullptr},
    {"ReceiveXmodem", ReceiveXmodem, METH_O, nullptr},
    {"SendYmodem", SendYmodem, METH_NOARGS, nullptr},
    {"ReceiveYmodem", ReceiveYmodem, METH_NOARGS, nullptr},
    {"SendKermit", SendKermit, METH_NOARGS, nullptr},
    {"ReceiveKermit", ReceiveKermit, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// A null setter makes DownloadFolder read-only: assigning to it raises AttributeError in the
// script.
PyGetSetDef g_properties[] = {
    {"DownloadFolder", TW_GET(DownloadFolder), nullptr, nullptr, nullptr},
    {"ZmodemUploadAscii", TW_GET(GetZmodemUploadAscii), TW_SET(SetZmodemUploadAscii), nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

bool AddFileTransferType(PyObject* module)
{
    // Python's descriptors keep pointing into the method and property tables, so those must stay
    // static. The instance size is a bare PyObject: objects hold no state of their own.
    PyType_Slot slots[] = {{Py_tp_methods, g_methods}, {Py_tp_getset, g_properties}, {0, nullptr}};
    g_fileTransferType = MakeModuleType(module, "Halyard.FileTransfer", int(sizeof(PyObject)), slots);
    return g_fileTransferType != nullptr;
}

// Needs AddFileTransferType to have succeeded first. The caller owns the returned reference; null
// means a Python exception is set.
PyObject* NewFileTransfer() { return PyObject_CallNoArgs(g_fileTransferType); }

}  // namespace Halyard
