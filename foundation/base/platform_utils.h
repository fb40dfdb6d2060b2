// The folders and names the system asks the platform for, the calling
// thread's last error, and a few thin wrappers over platform calls.
#pragma once

#include <cstdint>

#include "foundation/base/platform_types.h"
#include "foundation/text/vstring.h"

class VFilePermissions;
class VReportMessageParams;

// The calling thread's last error: errno, or one of the system's own codes.
uint32_t GetErrno();
void SetErrno(uint32_t code);

// False when the variable is not set.
bool GetEnvironmentVariable(const char* name, VString& value);
// Replaces each "%NAME%" whose variable is set; other text stays as written.
VString ExpandEnvironmentVariables(const VString& text);

// $HOME when it is an absolute path, else the password database; false,
// out unchanged, when neither gives one.
bool GetHomeFolder(VString& out);
bool GetHomeFolderOf(const char* user, VString& out);

// The override when set, else the home folder joined with ".tarnwick".
bool GetUserConfigFolder(VString& out);
void SetUserConfigFolder(const VString& path);
void SetApplicationDataFolder(const VString& path);
bool GetApplicationDataFolder(VString& out);
void SetMessagesFolder(const VString& path);
VString GetMessagesFolder();

// The configured folder (empty: none), else the home folder.
void SetUserDataFolder(const VString& path);
bool GetUserDataFolder(VString& out);
bool GetSystemConfigFolder(VString& out);   // "/etc"
VString GetSshFolder();
// The SSH folder joined with the name ("identity" when none), ".pub" added
// for the public key.
VString GetSshIdentityFilePath(bool publicKey, const char* name = nullptr);

const int kHostNameSystem = 1;   // gethostname
const int kHostNameNode = 2;     // uname's node name
bool GetHostName(int kind, VString& out);
VString GetHostName();

// Secure string; empty when the real user has no entry.
VString GetCurrentUserName();
bool IsReservedDeviceName(const char* name);

// "<application data folder>/Cores", or the current working folder.
void GetCoreDumpFolder(VString& out);
// Mode 0700 for the real user and group; the controlling terminal's login.
bool InitPrivatePermissions(VFilePermissions& permissions, VString& loginName);

// Interface identifiers compared field by field.
bool IsEqualGuid(const GUID& a, const GUID& b);

bool CloseDescriptor(int fd);

// Lifts the core-file size limit and makes the process dumpable; false,
// with the limits in `errors`, when the hard limit is in the way.
bool LiftCoreLimit(VReportMessageParams& errors);
// LiftCoreLimit, then makes `folder` the current working folder, where the
// kernel writes core files. This changes the working folder of the whole
// process: relative paths held elsewhere no longer resolve as before. A
// relative `folder` is resolved against the working folder first.
bool EnableCoreDumps(const VString& folder, VReportMessageParams& errors);
// No core file from this process (its limit becomes 0), and it is not
// dumpable, so no other process of the user may attach to it or read its
// memory either.
void DisableCoreDumps();
