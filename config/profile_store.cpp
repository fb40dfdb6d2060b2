#include "config/profile_store.h"

#include "config/ini_backend.h"
#include "config/profile_key_iterator.h"

namespace {

VIniFileStoreFactory* g_iniFactory = nullptr;

// What a store gets when there is no factory at all: keys that hold nothing
// and take nothing, so that nothing is written to a folder nobody chose.
class VNoProfileStore : public VProfilePrivateStore {
public:
    VProfilePrivateKey* CreateRootKey(int) override { return CreateEmptyProfileKey(nullptr); }
};

}  // namespace

VProfileStore::VProfileStore(VProfileStoreFactory* factory)
    : m_store(nullptr), m_rootKey(nullptr), m_rootKeyFlags(0)
{
    Build(factory);
}

VProfileStore::VProfileStore(int rootKeyFlags, VProfileStoreFactory* factory)
    : m_store(nullptr), m_rootKey(nullptr), m_rootKeyFlags(rootKeyFlags)
{
    Build(factory);
}

void VProfileStore::Build(VProfileStoreFactory* factory)
{
    if (!factory)
        factory = g_iniFactory;
    m_store = factory ? factory->CreateStore() : nullptr;
    if (!m_store)
        m_store = new VNoProfileStore();
    m_rootKey = new VProfileKey(*this);
}

VProfileStore::~VProfileStore()
{
    delete m_store;
    delete m_rootKey;
}

bool VProfileStore::CopyFrom(VProfileStore& other)
{
    return m_rootKey->CopyValuesFrom(*other.GetRootKey());
}

VIniFileStoreFactory* GetIniFileStoreFactory()
{
    return g_iniFactory;
}

VIniFileStoreFactory* SetIniFileStoreFactory(VIniFileStoreFactory* factory)
{
    VIniFileStoreFactory* old = g_iniFactory;
    g_iniFactory = factory;
    return old;
}
