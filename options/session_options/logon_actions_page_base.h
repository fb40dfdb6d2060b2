// The logic of the Logon Actions page: the session's logon pairs as loaded,
// the enabled states of the list controls, the write-back (the list only
// when it changed) and the protocol's remote-command panel.
#pragma once

#include <memory>

#include "config/model/expect_send_list.h"
#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "widgets/property_tree/property_tree_page.h"

class SessionConfig;

// The values of the page's controls other than the list.
struct LogonControlValues {
    bool useLoginScript = false;
    bool sendInitialCr = true;
    bool useScriptFile = false;
    VString scriptFilename;   // as typed
    VString scriptArguments;
};

struct LogonListStates {
    bool useLoginScript = false;
    bool sendInitialCr = false;
    bool list = false;
    bool add = false;
    bool edit = false;
    bool remove = false;
    bool up = false;
    bool down = false;

    bool operator==(const LogonListStates& o) const
    {
        return useLoginScript == o.useLoginScript && sendInitialCr == o.sendInitialCr && list == o.list &&
               add == o.add && edit == o.edit && remove == o.remove && up == o.up && down == o.down;
    }
};

// What the "Send" column shows: the mask for a hidden non-empty send.
VString ExpectSendColumnText(const ExpectSendPair& pair);
// "ogin:" with an empty send, then "assword:" hidden with an empty send.
void AddDefaultExpectSends(ExpectSendPairs& pairs);
// `selected` is the row's position or -1.
LogonListStates ComputeLogonListStates(bool passphraseAvailable, bool useLoginScript, int selected, int rows);

class SessionLogonScriptsPageBase : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit SessionLogonScriptsPageBase(SessionConfig* session);
    ~SessionLogonScriptsPageBase() override;

    // The list as loaded, the defaults added to an empty one.
    const ExpectSendPairs& LoadedList() const { return loaded_; }
    LogonControlValues StoredValues() const;
    bool PassphraseAvailable() const;

    // Writes every value, the list only when it differs from the loaded
    // one; the answer is the protocol panel's, or true without one.
    bool UpdateData() override;
    // Writes the list unless it equals the loaded one; true when written.
    bool StoreExpectSendListIfChanged(const ExpectSendPairs& pairs);

    // Replaces the panel by the one of the session's terminal protocol.
    virtual void InsertShellCommandPanel();
    VPluginDialog* ShellCommandPanel() const { return panel_.get(); }

protected:
    SessionConfig& Session() const { return *session_; }
    // The widgets' side.
    virtual ExpectSendPairs ReadExpectSendItems() const = 0;
    virtual LogonControlValues ReadControlValues() const = 0;
    // Takes the new panel into the page's column (null: none).
    virtual void PlaceShellCommandPanel(VPluginDialog* panel) = 0;

    // The states of the list controls for the checked box and selection.
    LogonListStates ListStates(bool useLoginScript, int selected, int rows) const;

private:
    VUnknownPointer<SessionConfig> session_;
    ExpectSendPairs loaded_;
    std::unique_ptr<VPluginDialog> panel_;
};
