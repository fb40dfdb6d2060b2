// Firewall and proxy entries: the type table, one entry with its stored
// values and its prompts, and the entries kept under "Firewalls".
#pragma once

#include <cstdint>

#include "config/profile_secrets.h"
#include "config/profile_values.h"
#include "foundation/base/parentable.h"
#include "foundation/base/unknown.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

class FirewallConfig;

struct FirewallTypeRow {
    int code;
    bool needsCredentials;
    uint32_t displayCode;     // 0: no message of its own, displayText holds it
    const char* storedName;   // null ends the table
    const char* displayText;
    int defaultPort;          // 0: the entry's port is kept
};

// Codes 0 to 11, ended by a row whose stored name is null.
extern const FirewallTypeRow g_aFirewallTypes[];

// The row whose stored name equals the text exactly; the "None" row (code
// 0) for any other text.
const FirewallTypeRow& FindFirewallType(const char* storedName);

// True when the name is longer than 8 characters and starts with
// "Session:" (any case): a session used as a firewall, whose path goes to
// `sessionPath`; otherwise false with the whole name there.
bool SplitSessionFirewallName(const char* name, VString& sessionPath);

// "Firewalls/<name>".
VString GetFirewallKeyPath(const char* name);

// The prompts for credentials the entry lacks, installed by the dialog
// library. `parent` gives the window to ask over (null: the active one);
// `answer` comes in empty; `save` in clear, set by the user to keep the
// answer in the entry; `offerSave` tells whether saving may be offered.
// False when the user cancels.
struct FirewallPrompts {
    bool (*askUserName)(IParentable* parent, FirewallConfig& entry, VString& answer, bool& save) = nullptr;
    bool (*askPassword)(IParentable* parent, FirewallConfig& entry, VString& answer, bool& save,
                        bool offerSave) = nullptr;
};
void SetFirewallPrompts(const FirewallPrompts& prompts);

class FirewallConfig : public VUnknown<IUnknown> {
public:
    // An entry of the name holding the defaults; the key, when given, is
    // read (a legacy "Firewall Password" moves into "Firewall Password V2").
    explicit FirewallConfig(const char* name, VProfileKey* key = nullptr);

    VString GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }

    // "Firewall Type"; "None" when missing.
    VString GetType() const { return m_type; }
    void SetType(const char* type) { m_type = type; }
    // The row of the stored type name (code 0 for an unknown name).
    int GetTypeCode() const;
    // Empty when the type is not in the table.
    VString GetTypeDisplayName() const;
    bool NeedsCredentials() const;

    VString GetHost() const { return m_host; }
    void SetHost(const char* host) { m_host = host; }
    uint16_t GetPort() const { return m_port; }
    void SetPort(uint16_t port) { m_port = port; }
    VString GetPrompt() const { return m_prompt; }
    void SetPrompt(const char* prompt) { m_prompt = prompt; }
    VString GetCommand() const { return m_command; }
    void SetCommand(const char* command) { m_command = command; }
    VString GetStoredUserName() const { return m_user; }
    void SetStoredUserName(const char* user) { m_user = user; }
    // Encrypts with the configuration passphrase; false when it is
    // unavailable (the stored value stays).
    bool SetStoredPassword(const char* password);
    // Decrypted with the configuration passphrase; empty when unavailable.
    VString GetStoredPassword() const;

    // The user name to use: the one of an earlier unsaved answer, else
    // "Firewall User"; when both are empty and the type needs credentials,
    // asks the user. False when the user cancels or no prompt is installed.
    bool GetUserName(VString& out, IParentable* parent = nullptr);
    bool GetPassword(VString& out, IParentable* parent = nullptr);

    // Re-encrypts the stored password from the old passphrase to the new.
    bool ReencryptPassword(const wchar_t* oldPassphrase, const wchar_t* newPassphrase);

    // Where a saved prompt answer is written (the configuration root, which
    // must outlive the entry); null keeps answers in the entry only.
    void SetStoreRoot(VProfileKey* root) { m_root = root; }

    void ReadKeys(VProfileKey* key);
    void Save(VProfileKey* key, bool force);

private:
    VString m_name;
    VProfileString m_type;
    VProfileString m_host;
    VProfile<uint16_t> m_port;
    VProfileString m_prompt;
    VProfileString m_command;
    VProfileString m_user;
    VProfileEncryptedString m_password;
    // Answers the user gave without saving them, for this object only.
    VString m_keptUser;
    VString m_keptPassword;
    VProfileKey* m_root;
};

// The code of the entry's type, 0 when its "Firewall Type" is in no row.
int FirewallTypeCode(const FirewallConfig& firewall);

// The entries kept in the configuration folder under "Firewalls".
// "None" first, then every sub-key that holds a "Firewall Type".
VStringArray ListFirewalls(VProfileKey& root);
// One reference for the caller; a new all-defaults entry for "None"; null
// when the key or its "Firewall Type" is missing.
FirewallConfig* LoadFirewall(VProfileKey& root, const char* name);
bool SaveFirewall(VProfileKey& root, FirewallConfig& firewall, bool force);
// False when there is no such entry, else the deletion's result.
bool DeleteFirewall(VProfileKey& root, const char* name);
