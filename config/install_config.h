// The main directory of the installation a configuration tree belongs to,
// kept as "Main Directory" in the key "Install" below the root. Settings
// export copies it into the exported tree; import compares it with the
// target's before it moves file paths.
#pragma once

#include "config/profile_composites.h"
#include "config/profile_values.h"
#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"

class VProfileKey;
class VProfileStore;

// The key name, one component below a root.
extern const char kInstallKeyName[];             // "Install"
extern const char kInstallMainDirectoryName[];   // "Main Directory"

// Counted: created with one reference, deleted by its last release.
class InstallConfig : public VProfileStruct<InstallConfig>, public VUnknown<IUnknown> {
public:
    static const VProfileMemberEntry kMembers[];

    // Reads the main directory from the key; a missing value leaves it empty
    // and unmodified.
    explicit InstallConfig(VProfileKey* key);

    const VString& GetMainDirectory() const { return m_mainDirectory.GetValue(); }
    void SetMainDirectory(const VString& folder) { m_mainDirectory.SetValue(folder); }

    VProfile2<VString, VProfileSz> m_mainDirectory;
};

// The main directory of the key's "Install" sub-key; empty when there is none.
VString ReadInstallMainDirectory(VProfileKey& key);
// The main directory of the store's "Install" key or, when that is empty, of
// the key name + "\Install" (in an XML store: the "Install" key of the file
// of that name), canonicalised.
void ReadMainDirectory(VProfileStore& store, const char* name, VString& out);
// Writes what ReadMainDirectory finds into the target's "Install" key,
// whether or not it changed.
void CopyMainDirectory(VProfileStore& store, const char* name, VProfileKey& target);

// The real path, also for a path whose tail does not exist yet (its existing
// part is resolved, the rest appended); the path itself when it cannot be
// resolved. Stored back into the argument.
VString CanonicalizePath(VString& path);
