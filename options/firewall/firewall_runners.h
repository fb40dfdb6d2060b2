// The runners of the firewall dialogs, and their installation as the
// configuration model's credential prompts and the firewall lists' "New...".
#pragma once

#include "foundation/text/vstring.h"

class FirewallConfig;
class IParentable;
class IString;
class QWidget;
class VProfileKey;
class VProfileStore;

// The window of `parentable` (null: the active window). OK: `userName`
// gets the answer and `save` the save box, true; Cancel changes nothing.
// Callable from any thread: the question is asked on the toolkit's thread.
bool RunFirewallUsernamePrompt(IString* userName, bool& save, IParentable* parentable);
// Saving is offered only while the configuration passphrase is available.
bool RunFirewallPasswordPrompt(IString* password, bool& save, IParentable* parentable);

// Where the entries are kept: the configuration root the application
// installed, else the root of `store`.
VProfileKey& FirewallStoreRoot(VProfileStore& store);

// A new entry named "New"; OK saves it in the configuration folder and
// gives its name. Cancel saves nothing.
bool RunNewFirewallDialog(VString& name);

// Add and Edit of a stored entry: on OK the entry is saved under `root`,
// and an existing entry that was renamed then loses its old key, but only
// once the save succeeded; Cancel changes nothing.
bool RunFirewallPropertiesDialog(FirewallConfig* firewall, bool isNew, VProfileKey& root, QWidget* parent);

// The prompts above become the entries' credential prompts and the new
// entry dialog the firewall lists' "New...".
void InstallFirewallDialogs();
