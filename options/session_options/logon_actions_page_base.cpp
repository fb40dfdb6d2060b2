#include "options/session_options/logon_actions_page_base.h"

#include "config/model/config_passphrase.h"
#include "config/model/protocol_registry.h"
#include "config/model/session_config.h"

namespace {
const char kMask[] = "********";
}  // namespace

VString ExpectSendColumnText(const ExpectSendPair& pair)
{
    if (pair.hide && !pair.send.IsEmpty())
        return kMask;
    return pair.send;
}

void AddDefaultExpectSends(ExpectSendPairs& pairs)
{
    ExpectSendPair login;
    login.expect = "ogin:";
    ExpectSendPair password;
    password.hide = true;
    password.expect = "assword:";
    pairs.push_back(login);
    pairs.push_back(password);
}

LogonListStates ComputeLogonListStates(bool passphraseAvailable, bool useLoginScript, int selected, int rows)
{
    LogonListStates states;
    states.useLoginScript = passphraseAvailable;
    bool on = useLoginScript && passphraseAvailable;
    bool hasSelection = selected >= 0 && selected < rows;
    states.sendInitialCr = on;
    states.list = on;
    states.add = on;
    states.edit = on && hasSelection;
    states.remove = on && hasSelection;
    states.up = on && hasSelection && selected > 0;
    states.down = on && hasSelection && selected < rows - 1;
    return states;
}

SessionLogonScriptsPageBase::SessionLogonScriptsPageBase(SessionConfig* session)
{
    session->AddRef();
    session_ = VUnknownPointer<SessionConfig>(session);
    loaded_ = session->GetTerminalConfig().m_loginScript.GetList();
    if (loaded_.empty())
        AddDefaultExpectSends(loaded_);
}

SessionLogonScriptsPageBase::~SessionLogonScriptsPageBase() = default;

LogonControlValues SessionLogonScriptsPageBase::StoredValues() const
{
    TerminalConfig& terminal = session_->GetTerminalConfig();
    LogonControlValues values;
    values.useLoginScript = terminal.m_useLoginScript.GetValue();
    values.sendInitialCr = terminal.m_sendInitialCr.GetValue();
    values.useScriptFile = terminal.m_useScriptFile.GetValue();
    values.scriptFilename = terminal.m_scriptFilename.GetValue();
    values.scriptArguments = terminal.m_scriptArguments.GetValue();
    return values;
}

bool SessionLogonScriptsPageBase::PassphraseAvailable() const { return !IsConfigPassphraseUnavailable(); }

LogonListStates SessionLogonScriptsPageBase::ListStates(bool useLoginScript, int selected, int rows) const
{
    return ComputeLogonListStates(PassphraseAvailable(), useLoginScript, selected, rows);
}

bool SessionLogonScriptsPageBase::StoreExpectSendListIfChanged(const ExpectSendPairs& pairs)
{
    if (pairs == loaded_)
        return false;
    return session_->GetTerminalConfig().m_loginScript.SetList(pairs);
}

bool SessionLogonScriptsPageBase::UpdateData()
{
    TerminalConfig& terminal = session_->GetTerminalConfig();
    LogonControlValues values = ReadControlValues();
    terminal.m_useLoginScript.SetValue(values.useLoginScript);
    terminal.m_sendInitialCr.SetValue(values.sendInitialCr);
    StoreExpectSendListIfChanged(ReadExpectSendItems());
    terminal.m_useScriptFile.SetValue(values.useScriptFile);
    terminal.m_scriptFilename.SetValue(values.scriptFilename);
    terminal.m_scriptArguments.SetValue(values.scriptArguments);
    return panel_ ? panel_->UpdateData() : true;
}

void SessionLogonScriptsPageBase::InsertShellCommandPanel()
{
    panel_.reset();
    const ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
    VString protocol = session_->GetTerminalProtocolName();
    for (unsigned i = 0; i < registry.Count(); ++i) {
        const ProtocolModuleEntry& entry = registry.At(i);
        if (entry.protocolName.CompareNoCase(protocol) == 0) {
            if (entry.createShellCommandPlugin)
                panel_.reset(entry.createShellCommandPlugin(nullptr, session_.Get()));
            break;
        }
    }
    PlaceShellCommandPanel(panel_.get());
}
