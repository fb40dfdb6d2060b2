#include "config/profile_path.h"

#include "foundation/files/paths.h"

ProfilePath::ProfilePath(int kind) : m_kind(kind)
{
    m_variables.Capture();
}

void ProfilePath::LoadNamed(VProfileKey* key, const char* name, const char* defaultText)
{
    VString current = VString(name) + " V2";
    VString text;
    if (ReadString(key, current.GetString(), text)) {
        m_modified = false;
    } else if (ReadString(key, name, text)) {
        m_modified = true;
    } else {
        text = defaultText ? defaultText : "";
        m_modified = true;
    }
    SetName(current.GetString());
    text.Replace('\\', '/');
    m_variables.Expand(text, m_kind);
    SetValue(text);
    m_saved = text;
}

void ProfilePath::AnchorAtConfigFolder()
{
    const VString& folder = m_variables.Get(kPathVariableConfig);
    VString text = *this;
    if (text.IsEmpty() || IsAnchoredPath(text) || folder.IsEmpty())
        return;
    SetValue(MakeAbsolutePath(text, folder));
    m_modified = true;
}

void ProfilePath::Save(VProfileKey* key, bool force)
{
    if (force || m_modified || IsChanged())
        WriteString(key, m_name.GetString(), m_variables.Contract(*this, m_kind));
    m_saved = *this;
}

void ProfilePath::AddToPathMap(std::map<std::string, std::string>& paths) const
{
    if (IsEmpty())
        return;
    int kind = m_kind;
    VString contracted = m_variables.Contract(*this, kind);
    if (contracted != *this)
        paths[GetString()] = contracted.GetString();
}
