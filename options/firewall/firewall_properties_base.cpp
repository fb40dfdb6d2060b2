#include "options/firewall/firewall_properties_base.h"

#include <cstdio>

#include "config/model/config_passphrase.h"
#include "options/helpers/name_checks.h"

const char kStoredPasswordPlaceholder[] = "********";

namespace {

const int kGenericProxy = 1;

VString SecureCopy(const VString& text)
{
    VString copy(text.GetString(), kStringSecure);
    return copy;
}

const FirewallTypeRow& RowOfCode(int code)
{
    for (const FirewallTypeRow* row = g_aFirewallTypes; row->storedName; ++row)
        if (row->code == code)
            return *row;
    return g_aFirewallTypes[0];
}

}  // namespace

FirewallPropertiesDialogBase::FirewallPropertiesDialogBase(FirewallConfig* config, bool isNew, VProfileKey& root,
                                                           QWidget* parent)
    : VDialog(parent), config_(AddRefPointer(config)), isNew_(isNew), root_(root), hiddenSecond_("", kStringSecure)
{
}

FirewallPropertiesDialogBase::~FirewallPropertiesDialogBase() {}

void FirewallPropertiesDialogBase::InitControls()
{
    SetNameText(config_->GetName());
    SetAddressText(config_->GetHost());
    char port[8];
    snprintf(port, sizeof port, "%u", static_cast<unsigned>(config_->GetPort()));
    SetPortText(port);

    const int code = config_->GetTypeCode();
    const bool storedPassword = !config_->GetStoredPassword().IsEmpty();
    if (code == 0 || code == kGenericProxy) {
        previousType_ = kGenericProxy;
        SetFirstText(config_->GetPrompt());
        SetSecondText(config_->GetCommand());
        hiddenFirst_ = config_->GetStoredUserName();
        if (storedPassword) {
            hiddenSecond_ = SecureCopy(kStoredPasswordPlaceholder);
            passwordUnchanged_ = true;
        }
    } else {
        previousType_ = code;
        SetFirstText(config_->GetStoredUserName());
        if (storedPassword) {
            SetSecondText(kStoredPasswordPlaceholder);
            passwordUnchanged_ = true;
        }
        hiddenFirst_ = config_->GetPrompt();
        hiddenSecond_ = SecureCopy(config_->GetCommand());
    }

    // "None" has no item: a new entry opens on the generic proxy.
    int index = 0;
    int current = 0;
    for (const FirewallTypeRow* row = g_aFirewallTypes; row->storedName; ++row) {
        if (row->code == 0)
            continue;
        AddTypeItem(row->displayText, row->code);
        if (row->code == code)
            current = index;
        ++index;
    }
    SelectTypeItem(current);
    UpdateTypeControls(previousType_);
}

void FirewallPropertiesDialogBase::UpdateTypeControls(int code)
{
    if (code == kGenericProxy) {
        ShowTypeControls(true, true, true);
        return;
    }
    const bool credentials = RowOfCode(code).needsCredentials;
    ShowTypeControls(false, credentials, credentials && !IsConfigPassphraseUnavailable());
}

void FirewallPropertiesDialogBase::ChangeType(int code)
{
    if (code == kGenericProxy || previousType_ == kGenericProxy) {
        VString first = GetFirstText();
        SetFirstText(hiddenFirst_);
        hiddenFirst_ = first;
        VString second = GetSecondText();
        SetSecondText(hiddenSecond_);
        hiddenSecond_ = SecureCopy(second);
    }
    UpdateTypeControls(code);
    const int port = RowOfCode(code).defaultPort;
    if (code != kGenericProxy && port != 0) {
        char text[8];
        snprintf(text, sizeof text, "%d", port);
        SetPortText(text);
    }
    previousType_ = code;
}

void FirewallPropertiesDialogBase::PasswordEdited()
{
    if (previousType_ != kGenericProxy)
        passwordUnchanged_ = false;
}

void FirewallPropertiesDialogBase::PasswordFocus(bool entering)
{
    if (previousType_ == kGenericProxy || !passwordUnchanged_)
        return;
    SetSecondText(entering ? "" : kStoredPasswordPlaceholder);
}

bool FirewallPropertiesDialogBase::CheckAndWrite()
{
    const VString name = GetNameText();
    // "None" always loads, so it always counts as stored.
    const bool exists = VUnknownPointer<FirewallConfig>(LoadFirewall(root_, name.GetString())) != nullptr;
    if (!ValidateEntityName(config_->GetName().GetString(), name.GetString(), isNew_, "firewall", exists)) {
        FocusName();
        return false;
    }
    uint16_t port = 0;
    if (!CheckPort(port))
        return false;

    config_->SetName(name.GetString());
    config_->SetHost(GetAddressText().GetString());
    config_->SetPort(port);
    if (previousType_ == kGenericProxy) {
        config_->SetPrompt(GetFirstText().GetString());
        config_->SetCommand(GetSecondText().GetString());
        config_->SetStoredUserName(hiddenFirst_.GetString());
        if (!passwordUnchanged_)
            config_->SetStoredPassword(hiddenSecond_.GetString());
    } else {
        config_->SetStoredUserName(GetFirstText().GetString());
        if (!passwordUnchanged_)
            config_->SetStoredPassword(GetSecondText().GetString());
        config_->SetPrompt(hiddenFirst_.GetString());
        config_->SetCommand(hiddenSecond_.GetString());
    }
    config_->SetType(RowOfCode(previousType_).storedName);
    return true;
}
