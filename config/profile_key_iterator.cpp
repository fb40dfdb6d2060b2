#include "config/profile_key_iterator.h"

#include "config/profile_key.h"

VProfileKeyIterator::VProfileKeyIterator(VProfileKey& key, bool values)
    : m_iterator(key.CreateIterator(values))
{
}

VProfileKeyIterator::~VProfileKeyIterator()
{
    delete m_iterator;
}

bool VProfileKeyIterator::NextName(VString& name)
{
    return m_iterator && m_iterator->NextName(name);
}

bool VProfileKeyIterator::Next(VString& name, int& kind)
{
    return m_iterator && m_iterator->Next(name, kind);
}

VStringArray ListKeyNames(VProfileKey& key, bool values)
{
    VStringArray names;
    VProfileKeyIterator it(key, values);
    VString name;
    while (it.NextName(name))
        names.Add(name);
    return names;
}
