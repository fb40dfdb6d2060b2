// The firewall combo of the host panels and wizard pages: its list, the
// text shown for a session used as firewall, and what a choice does.
#pragma once

#include <cstdint>

#include <QString>

#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

class QComboBox;
class QWidget;

const uint32_t kMsgNoFirewallProperties = 0xE1090006;

// Runs the session chooser, leaving out the sessions that connect to the
// host and port; true with the chosen path.
using SelectSessionDialogHook = bool (*)(QWidget* parent, VString& path, const char* host, uint16_t port);
// Runs the new-firewall dialog; true with the new entry's name.
using FirewallPropertiesHook = bool (*)(QWidget* parent, VString& name);
void SetSelectSessionDialogHook(SelectSessionDialogHook hook);
void SetFirewallPropertiesHook(FirewallPropertiesHook hook);

// "None", then the firewall entries of the configuration folder.
VStringArray ReadFirewallList();

// Fills the combo with the list, then "Select Session...", selecting the
// firewall; a name not in the list (a "Session:" path shows as the path)
// is appended and selected.
void FillFirewallCombo(QComboBox* combo, const VStringArray& list, const VString& firewall);
// The option pages' form: the list, a session firewall's path (its index
// in `sessionIndex`, else -1), then "Select Session..." and "New...",
// selecting the firewall exactly (the first entry when none matches).
void FillPageFirewallCombo(QComboBox* combo, const VStringArray& list, const VString& firewall, int& sessionIndex);
// Selects the firewall's item, appending it when missing.
void SelectFirewallInCombo(QComboBox* combo, const VString& firewall);

// "Select Session..." stores "Session:" and the chosen path and shows it
// in the one session entry before the two fixed entries; "New..." runs
// the properties hook (a message when there is none) and its name takes
// that entry's place; a cancel reselects what was current; any other
// entry becomes the firewall name ("Session:" + it for the session entry).
void HandleFirewallComboSelection(VString& firewallName, const QString& chosen, QWidget* parent, QComboBox* combo,
                                  const VStringArray& list, int& sessionIndex, const char* host, uint16_t port);
// The same for the quick-connect panels and wizard pages (no session
// index, a blank host); `busy` keeps changes the handler makes from
// calling it again.
void HandlePanelFirewallSelection(bool& busy, VString& firewallName, const QString& chosen, QWidget* parent,
                                  QComboBox* combo, const VStringArray& list, uint16_t port);
