#include "protocols/modules/host_port_words.h"

#include <cstdlib>

#include "foundation/addresses/connection_url.h"
#include "protocols/modules/command_line_report.h"

namespace {

const char kIsDefaultPort[] = "Is Default Port";

// A URL's host and port (the default one when it names none).
bool ParseSchemeUrl(const VString& text, int scheme, uint16_t defaultPort, VString& host, uint16_t& port)
{
    ConnectionUrl url;
    VReportMessageParams error;
    if (!url.Parse(text.GetString(), 0, error) || url.GetScheme() != scheme)
        return false;
    host = url.GetHost();
    bool isDefault = true;
    uint16_t named = url.GetPort(&isDefault);
    port = isDefault ? defaultPort : named;
    return true;
}

}  // namespace

void ParseHostPortWords(VStringArray& words, int scheme, const char* schemePrefix, uint16_t defaultPort,
                        bool takeExtra, IConnectConfig& config)
{
    if (words.GetCount() == 0)
        return;
    auto take = [&words]() {
        VString token = words[0];
        words.RemoveAt(0);
        return token;
    };
    VString target = take();
    config.SetPort(defaultPort);
    VString host;
    uint16_t port = defaultPort;
    if (ParseSchemeUrl(target, scheme, defaultPort, host, port)) {
        config.SetHostName(host.GetString());
        config.SetPort(port);
        return;   // a URL carries its port: a further token is not read
    }
    if (target.GetLength() > 0 && target[0] == '/') {
        ReportCommandLineProblem(kMsgInvalidCommandLineOption, target.GetString());
        return;
    }
    if (ParseSchemeUrl(VString(schemePrefix) + target, scheme, defaultPort, host, port)) {
        config.SetHostName(host.GetString());
        config.SetPort(port);
    } else {
        config.SetHostName(target.GetString());
    }
    if (words.GetCount() > 0) {
        VString text = take();
        // As the C library converts it; the low 16 bits are the port.
        config.SetPort(uint16_t(strtol(text.GetString() ? text.GetString() : "", nullptr, 10)));
    }
    if (words.GetCount() > 0)
        ReportCommandLineProblem(kMsgUnexpectedArgument, (takeExtra ? take() : words[0]).GetString());
}

void ExportPortSettings(SharedSettingsMap& settings, uint16_t port, uint16_t defaultPort)
{
    settings["Port"].number = port;
    settings[kIsDefaultPort].number = port == defaultPort ? 1 : 0;
}

void ImportPortSettings(const SharedSettingsMap& settings, uint16_t defaultPort, IConnectConfig& config)
{
    auto isDefault = settings.find(kIsDefaultPort);
    if (isDefault == settings.end())
        return;
    if (isDefault->second.number) {
        config.SetPort(defaultPort);
        return;
    }
    auto port = settings.find("Port");
    if (port != settings.end())
        config.SetPort(uint16_t(port->second.number));
}
