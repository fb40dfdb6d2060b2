#include "config/profile_blob.h"

#include <cstring>

#include "foundation/text/tokenize.h"

VProfileBlob::VProfileBlob() : m_length(0), m_data(nullptr), m_saved(nullptr) {}

VProfileBlob::VProfileBlob(const VProfileBlob& other)
    : VProfileData(other), m_length(0), m_data(nullptr), m_saved(nullptr)
{
    SetData(other.m_length, other.m_data);
    if (other.m_saved)
        m_saved = other.m_saved->Copy();
}

VProfileBlob::~VProfileBlob()
{
    Free();
}

void VProfileBlob::Free()
{
    delete[] m_data;
    m_data = nullptr;
    m_length = 0;
    delete m_saved;
    m_saved = nullptr;
}

VProfileBlob* VProfileBlob::Copy() const
{
    VProfileBlob* copy = new VProfileBlob();
    copy->CopyNameAndFlag(*this);
    copy->SetData(m_length, m_data);
    return copy;
}

bool VProfileBlob::SameAs(const VProfileBlob& other) const
{
    return m_length == other.m_length && (m_length == 0 || memcmp(m_data, other.m_data, m_length) == 0);
}

void VProfileBlob::SetData(uint32_t length, const void* data)
{
    unsigned char* block = length ? new unsigned char[length] : nullptr;
    if (length && data)
        memcpy(block, data, length);
    delete[] m_data;
    m_data = block;
    m_length = length;
}

void VProfileBlob::Save(VProfileKey* key, bool force)
{
    if (m_length == 0)
        return;
    if (!force && !m_modified && !IsChanged())
        return;
    if (key)
        key->SetBinary(m_name.GetString(), m_data, m_length);
    delete m_saved;
    m_saved = Copy();
}

bool VProfileBlob::IsChanged()
{
    if (!m_saved)
        return HasData();
    return !SameAs(*m_saved);
}

void VProfileBlob::Commit()
{
    if (IsChanged())
        m_modified = true;
    delete m_saved;
    m_saved = Copy();
}

void VProfileBlob::Revert()
{
    if (m_saved)
        SetData(m_saved->m_length, m_saved->m_data);
}

void VProfileBlob::CopyFrom(const VProfileData& other)
{
    const VProfileBlob& blob = static_cast<const VProfileBlob&>(other);
    if (&blob == this)
        return;
    CopyNameAndFlag(blob);
    SetData(blob.m_length, blob.m_data);
    if (blob.m_saved) {
        delete m_saved;
        m_saved = blob.m_saved->Copy();
    }
}

bool VProfileBlob::LoadNamed(VProfileKey* key, const char* name)
{
    SetName(name);
    return Load(key);
}

bool VProfileBlob::Load(VProfileKey* key)
{
    Free();
    if (!key)
        return false;
    uint32_t length = 0;
    if (!key->QueryBinary(m_name.GetString(), nullptr, length)) {
        m_modified = true;
        return false;
    }
    SetData(length, nullptr);
    bool read = true;
    if (length) {
        uint32_t size = length;
        read = key->QueryBinary(m_name.GetString(), m_data, size);
    }
    m_saved = Copy();
    return read;
}

bool VProfileMultiLineString::LoadNamed(VProfileKey* key, const char* name)
{
    RemoveAll();
    SetName(name);
    if (Read(key)) {
        m_modified = false;
    } else {
        RemoveAll();
        m_modified = true;
    }
    m_saved = *this;
    return true;
}

void VProfileMultiLineString::SetText(const char* text)
{
    RemoveAll();
    VArray<VString> pieces;
    SplitString(text ? text : "", pieces, '\n');
    for (VString& piece : pieces) {
        int length = piece.GetLength();
        if (length > 0 && piece[length - 1] == '\r')
            piece = piece.Left(length - 1);
        Add(piece);
    }
}

VString JoinLines(const VStringArray& lines, bool crlf)
{
    VString text;
    for (unsigned i = 0; i < lines.GetCount(); i++) {
        if (i)
            text += crlf ? "\r\n" : "\n";
        text += lines[i];
    }
    return text;
}
