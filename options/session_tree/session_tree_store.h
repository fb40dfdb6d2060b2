// The store as the tree's operations open it: afresh for each operation,
// through the process-wide configuration folder.
#pragma once

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"

struct TreeStore {
    TreeStore() : store(nullptr), db(*store.GetRootKey()) {}
    VProfileKey& Root() { return *store.GetRootKey(); }

    VProfileStore store;
    SessionDatabase db;
};

inline bool IsTerminalProduct() { return GetStoredProductId() == kProductTerminalClient; }
inline bool IsFileProduct()
{
    int id = GetStoredProductId();
    return id == kProductFileClient || id == kProductBlrd;
}

#include "widgets/dialogs/application_name.h"

