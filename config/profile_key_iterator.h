// Iteration over the values or the sub-keys of a configuration key.
#pragma once

#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

class VProfileKey;

// One back end's walk; the order is the back end's.
class VProfilePrivateKeyIterator {
public:
    virtual ~VProfilePrivateKeyIterator() {}
    // False at the end.
    virtual bool NextName(VString& name) = 0;
    // The kind is one of config/profile_kinds.h.
    virtual bool Next(VString& name, int& kind) = 0;
};

class VProfileKeyIterator {
public:
    // Over the key's values (true) or its sub-keys (false).
    VProfileKeyIterator(VProfileKey& key, bool values);
    virtual ~VProfileKeyIterator();
    VProfileKeyIterator(const VProfileKeyIterator&) = delete;
    VProfileKeyIterator& operator=(const VProfileKeyIterator&) = delete;

    virtual bool NextName(VString& name);
    virtual bool Next(VString& name, int& kind);

private:
    VProfilePrivateKeyIterator* m_iterator;
};

// The names of the key's values (true) or sub-keys (false), in the back
// end's order, taken before the caller changes the key.
VStringArray ListKeyNames(VProfileKey& key, bool values);
