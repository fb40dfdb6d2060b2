// A configuration value that holds a file or folder path, stored relative to
// the path variables (path_variables.h) and bound to its name followed by
// " V2".
#pragma once

#include <map>
#include <string>

#include "config/path_variables.h"
#include "config/profile_values.h"

class ProfilePath : public VProfile2<VString, VProfileSz> {
public:
    // The kind a path of this setting usually lies under (0 for none); the
    // path variables are captured now.
    explicit ProfilePath(int kind = kPathVariableNone);

    // Reads name + " V2", else the name itself (and then marks the value
    // modified, so that it is written under the new name), else takes the
    // default; binds to name + " V2"; "\" becomes "/" and a leading variable
    // name is expanded.
    void LoadNamed(VProfileKey* key, const char* name, const char* defaultText);
    // A relative value (an older release stored some) is taken from the
    // configuration folder, never from the current folder; the next save
    // writes it anchored. Nothing changes without a configuration folder.
    void AnchorAtConfigFolder();
    // The save rule, writing the path contracted.
    void Save(VProfileKey* key, bool force) override;

    // Adds (path as entered, path written with its variable) when a path
    // variable applies to it.
    void AddToPathMap(std::map<std::string, std::string>& paths) const;
    int GetKind() const { return m_kind; }
    const VPathVariables& GetVariables() const { return m_variables; }
    // Tests and tools: the copy of the variables in use.
    VPathVariables& Variables() { return m_variables; }

private:
    VPathVariables m_variables;
    int m_kind;
};
