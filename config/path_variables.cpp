#include "config/path_variables.h"

#include <cstring>

#include "foundation/files/directory.h"
#include "foundation/files/paths.h"
#include "foundation/base/platform_utils.h"

namespace {

VString g_values[kPathVariableCount];
bool g_standIn[kPathVariableCount];

const VString* Names()
{
    static const VString names[kPathVariableCount] = {
        VString("${TWK_CONFIG_PATH}"),
        VString("${TWK_INSTALL_PATH}"),
        VString("${TWK_USER_DATA_PATH}"),
        VString("${TWK_SSH_DATA_PATH}"),
    };
    return names;
}

void GetValue(int kind, IString* out)
{
    if (out)
        out->AssignNarrow(g_values[kind - 1].GetString(), kStringNormal);
}

bool StartsWith(const VString& text, const VString& prefix)
{
    return text.GetLength() >= prefix.GetLength() &&
           memcmp(text.GetString(), prefix.GetString(), (size_t)prefix.GetLength()) == 0;
}

}  // namespace

const VString& GetPathVariableName(int kind)
{
    static const VString none;
    if (kind < 1 || kind > kPathVariableCount)
        return none;
    return Names()[kind - 1];
}

void SetConfigPathVariable(const VString& value) { g_values[0] = value; }
void SetInstallPathVariable(const VString& value) { g_values[1] = value; }
void SetUserDataPathVariable(const VString& value) { g_values[2] = value; }

void SetSshDataPathVariable(const VString& value)
{
    g_values[3] = value;
    g_standIn[3] = false;
}

void GetConfigPathVariable(IString* out) { GetValue(kPathVariableConfig, out); }
void GetInstallPathVariable(IString* out) { GetValue(kPathVariableInstall, out); }
void GetUserDataPathVariable(IString* out) { GetValue(kPathVariableUserData, out); }
void GetSshDataPathVariable(IString* out) { GetValue(kPathVariableSsh, out); }

void SetUpPathVariables(const VString& configFolder, const VString& executablePath)
{
    SetConfigPathVariable(configFolder);
    SetInstallPathVariable(executablePath.IsEmpty() ? VString() : GetParentFolder(executablePath));
    VString userData;
    GetUserDataFolder(userData);
    SetUserDataPathVariable(userData);
    VString home;
    if (GetHomeFolder(home))
        SetUpSshDataPathVariable(home);
    else
        SetSshDataPathVariable(GetSshFolder());  // does not hang on which folders exist
}

void SetUpSshDataPathVariable(const VString& home)
{
    VString ssh = CombinePath(home, VString(".ssh"));
    if (VPathStatus(ssh.GetString()).Exists()) {
        SetSshDataPathVariable(ssh);
        return;
    }
    VString data;
    GetUserDataFolder(data);
    g_values[3] = data;
    g_standIn[3] = true;
}

void VPathVariables::Capture()
{
    VStringI value;
    GetConfigPathVariable(&value);
    m_values[0] = value;
    GetInstallPathVariable(&value);
    m_values[1] = value;
    GetUserDataPathVariable(&value);
    m_values[2] = value;
    GetSshDataPathVariable(&value);
    m_values[3] = value;
    for (int k = 0; k < kPathVariableCount; k++)
        m_standIn[k] = g_standIn[k];
}

void VPathVariables::Set(int kind, const VString& value)
{
    if (kind >= 1 && kind <= kPathVariableCount) {
        m_values[kind - 1] = value;
        m_standIn[kind - 1] = false;
    }
}

const VString& VPathVariables::Get(int kind) const
{
    static const VString none;
    if (kind < 1 || kind > kPathVariableCount)
        return none;
    return m_values[kind - 1];
}

bool VPathVariables::Expand(VString& text, int& kind) const
{
    for (int k = 1; k <= kPathVariableCount; k++) {
        const VString& name = GetPathVariableName(k);
        const VString& value = m_values[k - 1];
        if (name.IsEmpty() || value.IsEmpty() || !StartsWith(text, name))
            continue;
        text = value + text.Mid(name.GetLength());
        kind = k;
        return true;
    }
    return false;
}

bool VPathVariables::Fits(int kind, const VString& path) const
{
    if (kind < 1 || kind > kPathVariableCount)
        return false;
    const VString& value = m_values[kind - 1];
    return !m_standIn[kind - 1] && !GetPathVariableName(kind).IsEmpty() && !value.IsEmpty() &&
           StartsWith(path, value);
}

VString VPathVariables::Contract(const VString& path, int& kind) const
{
    int chosen = Fits(kind, path) ? kind : 0;
    for (int k = 1; !chosen && k <= kPathVariableCount; k++)
        if (Fits(k, path))
            chosen = k;
    if (!chosen)
        return path;
    kind = chosen;
    return GetPathVariableName(chosen) + path.Mid(m_values[chosen - 1].GetLength());
}
