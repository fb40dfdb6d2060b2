#include "halyard/runtime/connect_arguments.h"

#include <strings.h>

#include "config/model/connect_config.h"
#include "config/model/protocol_registry.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "foundation/base/unknown.h"
#include "halyard/runtime/command_line.h"

namespace Halyard {

namespace {

const char kDefaultSession[] = "Default";

bool Is(const std::string& item, const char* name)
{
    return (item[0] == '/' || item[0] == '-') && strcasecmp(item.c_str() + 1, name + 1) == 0;
}

}  // namespace

SessionConfig* LoadStoredSession(const char* path)
{
    VProfileStore store(nullptr);
    VProfileKey* root = store.GetRootKey();
    return root ? SessionDatabase(*root).LoadSession(path) : nullptr;
}

bool IsDefaultSessionName(const std::string& name)
{
    return strcasecmp(name.c_str(), kDefaultSession) == 0 || strcasecmp(name.c_str(), "\\Default") == 0;
}

bool ApplyConnectArguments(std::vector<std::string>& items, bool firewall, const std::string& firewallName,
                           SessionConfig* session, VReportMessageParams& report)
{
    if (!items.empty()) {
        ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
        const std::string first = items.front();
        for (unsigned i = 0; i < registry.Count(); ++i) {
            const std::string protocol = registry.At(i).protocolName.GetString();
            if (protocol.empty())
                continue;
            bool asSwitch = first.size() == protocol.size() + 1 && (first[0] == '/' || first[0] == '-') &&
                            strcasecmp(first.c_str() + 1, protocol.c_str()) == 0;
            bool asPrefix = strncasecmp(first.c_str(), (protocol + ":").c_str(), protocol.size() + 1) == 0;
            if (asSwitch || asPrefix) {
                if (asSwitch)
                    items.erase(items.begin());
                session->SetTerminalProtocolName(protocol.c_str());
                break;
            }
        }
        IConnectConfig* connect = session->GetTerminalConnectConfig();
        VStringArray words;
        for (const std::string& item : items)
            words.Add(item.c_str());
        items.clear();
        if (!connect || !connect->ParseConnectString(words)) {
            report.Reset(kMessageProtocolUnsupported);
            return false;
        }
    }
    IConnectConfig* connect = session->GetTerminalConnectConfig();
    if (!connect)
        return true;
    if (!firewallName.empty()) {
        connect->SetFirewallOverride(firewallName.c_str());
    } else if (firewall && !session->IsDefaultSession() && connect->GetFirewallName() == "None") {
        VUnknownPointer<SessionConfig> defaults(LoadStoredSession(kDefaultSession));
        IConnectConfig* base = defaults ? defaults->GetTerminalConnectConfig() : nullptr;
        if (base)
            connect->SetFirewallName(base->GetFirewallName().GetString());
    }
    return true;
}

SessionConfig* ParseConnectText(const std::string& text, VReportMessageParams& report)
{
    // Split as the program's own command line is: a quoted path keeps its
    // blanks.
    VCommandLine split;
    VReportMessageParams ignored;
    split.ParseString(text.c_str(), ignored);
    VStringArray words;
    split.GetArguments(words);
    std::vector<std::string> items;
    for (unsigned i = 0; i < words.GetCount(); ++i)
        items.push_back(words[i].GetString());

    std::string name;
    bool firewall = false;
    std::string firewallName;
    while (!items.empty()) {
        const std::string item = items.front();
        if (item.empty() || (item[0] != '/' && item[0] != '-'))
            break;
        if (Is(item, "/S")) {
            items.erase(items.begin());
            if (!items.empty()) {
                name = items.front();
                items.erase(items.begin());
            }
            continue;
        }
        if (strncasecmp(item.c_str() + 1, "FIREWALL=", 9) == 0) {
            firewall = true;
            firewallName = item.substr(10);
        } else if (Is(item, "/FIREWALL") || Is(item, "/PROXY") || Is(item, "/SOCKS")) {
            firewall = true;
        } else {
            break;
        }
        items.erase(items.begin());
    }
    if (!name.empty() && IsDefaultSessionName(name)) {
        report.Reset(kMessageDefaultSessionRefused);
        return nullptr;
    }
    VUnknownPointer<SessionConfig> session(LoadStoredSession(name.empty() ? kDefaultSession : name.c_str()));
    if (!session) {
        report.Reset(kMessageSessionNotFound);
        report.AddArgument(name.empty() ? kDefaultSession : name.c_str());
        return nullptr;
    }
    if (!ApplyConnectArguments(items, firewall, firewallName, session.Get(), report))
        return nullptr;
    return session.Detach();
}

}  // namespace Halyard
