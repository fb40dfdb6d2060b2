// The four path variables: folders that stored paths are written relative
// to, so that a configuration folder copied elsewhere keeps working.
//
//   kind 1 "${TWK_CONFIG_PATH}"     the configuration folder in use
//   kind 2 "${TWK_INSTALL_PATH}"    the folder of the program's executable
//   kind 3 "${TWK_USER_DATA_PATH}"  the user's data folder
//   kind 4 "${TWK_SSH_DATA_PATH}"   the user's SSH folder
//
// Each program sets them once at start-up, after its configuration folder is
// settled and before any path value is created; path values take a copy
// when they are built. They are not environment variables.
//
// While ~/.ssh does not exist, kind 4 stands in with another folder. Such a
// stand-in expands stored names but never contracts a path: once ~/.ssh is
// made the name would lead to another file.
#pragma once

#include "foundation/text/istring.h"
#include "foundation/text/vstring.h"

const int kPathVariableNone = 0;
const int kPathVariableConfig = 1;
const int kPathVariableInstall = 2;
const int kPathVariableUserData = 3;
const int kPathVariableSsh = 4;
const int kPathVariableCount = 4;

// The literal name of a kind (1 to 4); empty for any other.
const VString& GetPathVariableName(int kind);

void SetConfigPathVariable(const VString& value);
void SetInstallPathVariable(const VString& value);
void SetUserDataPathVariable(const VString& value);
void SetSshDataPathVariable(const VString& value);
void GetConfigPathVariable(IString* out);
void GetInstallPathVariable(IString* out);
void GetUserDataPathVariable(IString* out);
void GetSshDataPathVariable(IString* out);

// Sets the four in their order: the configuration folder, the parent folder
// of the executable (empty when none is known), the user's data folder and
// the SSH folder.
void SetUpPathVariables(const VString& configFolder, const VString& executablePath);
// Sets kind 4 for a home folder: its ".ssh" where that exists, else the
// user's data folder as a stand-in.
void SetUpSshDataPathVariable(const VString& home);

// The four values as they were when Capture ran.
class VPathVariables {
public:
    VPathVariables() {}
    void Capture();
    // Test and tool use: one value of the copy.
    void Set(int kind, const VString& value);
    const VString& Get(int kind) const;

    // Replaces a variable's name at the start of the text by its value:
    // kinds 1 to 4 in order, skipping those whose value is empty. True, and
    // kind set, for the first that matches; false and kind untouched when
    // none does.
    bool Expand(VString& text, int& kind) const;
    // The path with the first fitting variable's value at its start replaced
    // by the name: the remembered kind first, then 1 to 4, skipping stand-ins.
    // Kind becomes the one used; the path comes back unchanged when none fits.
    VString Contract(const VString& path, int& kind) const;

private:
    bool Fits(int kind, const VString& path) const;

    VString m_values[kPathVariableCount];
    bool m_standIn[kPathVariableCount] = {};
};
