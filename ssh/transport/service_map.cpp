#include "ssh/transport/service_map.h"

#include "foundation/runtime/debug_output.h"
#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"

namespace SSH2 {

namespace {

struct ServiceEntry {
    VString name;
    ServiceFactory factory = nullptr;
};

VArray<ServiceEntry>& Services()
{
    static VArray<ServiceEntry> services;
    return services;
}

}  // namespace

void RegisterGlobalService(const char* name, ServiceFactory factory)
{
    VArray<ServiceEntry>& services = Services();
    for (unsigned i = 0; i < services.GetCount(); ++i) {
        if (services[i].name == name) {
            services[i].factory = factory;
            return;
        }
    }
    ServiceEntry entry;
    entry.name = name;
    entry.factory = factory;
    services.Add(entry);
}

Service* CreateGlobalService(const char* name, IPacketPump* pump)
{
    IDebugOutput* debug = QueryHeldInterface<IDebugOutput>(pump, IID_IDebugOutput);
    if (debug)
        debug->Print(5, "Searching for %1!hs! in global service map", name);
    VArray<ServiceEntry>& services = Services();
    for (unsigned i = 0; i < services.GetCount(); ++i) {
        if (debug)
            debug->Print(7, "...Considering %1!hs! in global service map", services[i].name.GetString());
        if (services[i].name == name)
            return services[i].factory ? services[i].factory(name, pump) : nullptr;
    }
    if (debug)
        debug->Print(5, "%1!hs! not found in global service map", name);
    return nullptr;
}

void UnregisterGlobalService(const char* name)
{
    VArray<ServiceEntry>& services = Services();
    for (unsigned i = 0; i < services.GetCount(); ++i) {
        if (services[i].name == name) {
            services.RemoveAt(i);
            return;
        }
    }
}

bool HasGlobalService(const char* name)
{
    VArray<ServiceEntry>& services = Services();
    for (unsigned i = 0; i < services.GetCount(); ++i)
        if (services[i].name == name)
            return true;
    return false;
}

void ClearGlobalServices()
{
    Services().RemoveAll();
}

}  // namespace SSH2
