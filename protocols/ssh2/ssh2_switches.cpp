// SSH2Config's command-line side: the connection switches fill the
// override, and BuildTerminalCommandLine writes a session back as switches.
#include "protocols/ssh2/ssh2_switches.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "config/crypto/encrypted_string.h"
#include "config/crypto/legacy_password.h"
#include "config/model/config_passphrase.h"
#include "foundation/addresses/connection_url.h"
#include "foundation/text/istring.h"
#include "foundation/text/number_parse.h"
#include "protocols/modules/command_line_report.h"
#include "protocols/ssh2/ssh2_config.h"
#include "ssh/channels/port_forward_item.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/settings/ssh2_common_session_config.h"

namespace {

const uint16_t kDefaultSshPort = 22;

// A decimal port other than 0.
bool ParsePort(const std::string& text, uint16_t& port)
{
    return StringToUInt16(text.c_str(), &port) && port != 0;
}

bool SplitForwardFields(const std::string& text, std::vector<std::string>& fields)
{
    size_t at = 0;
    for (;;) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            at++;
        std::string field;
        if (at < text.size() && text[at] == '[') {
            size_t close = text.find(']', at);
            if (close == std::string::npos)
                return false;
            field = text.substr(at + 1, close - at - 1);
            at = close + 1;
            if (at < text.size() && text[at] != ':')
                return false;
        } else {
            size_t colon = text.find(':', at);
            field = text.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
            at = colon == std::string::npos ? text.size() : colon;
        }
        fields.push_back(field);
        if (at >= text.size())
            return true;
        at++;   // the ':'
    }
}

VString Take(VStringArray& words)
{
    VString word = words[0];
    words.RemoveAt(0);
    return word;
}

}  // namespace

bool ParseForwardSpecification(const char* text, SSH2::PortForwardItem& item)
{
    std::vector<std::string> fields;
    if (!text || !SplitForwardFields(text, fields) || (fields.size() != 3 && fields.size() != 4))
        return false;
    size_t first = fields.size() - 3;
    uint16_t listen = 0, dest = 0;
    if (!ParsePort(fields[first], listen) || !ParsePort(fields[first + 2], dest))
        return false;
    item.name = text;
    item.bindAddress = first ? fields[0].c_str() : "";
    item.listenPortText = fields[first].c_str();
    item.listenPort = listen;
    item.destHost = fields[first + 1].c_str();
    item.useDestHost = !fields[first + 1].empty();
    item.destPortText = fields[first + 2].c_str();
    item.destPort = dest;
    return true;
}

void RemoveSecretSwitches(VStringArray& words)
{
    for (unsigned i = 0; i < words.GetCount();) {
        const VString& word = words[i];
        bool secret = word.CompareNoCase("/PASSWORD") == 0 || word.CompareNoCase("/ENCRYPTEDPASSWORD") == 0 ||
                      word.CompareNoCase("/PASSPHRASE") == 0;
        if (!secret) {
            i++;
            continue;
        }
        words.RemoveAt(i);
        if (i < words.GetCount())
            words.RemoveAt(i);
    }
}

namespace {

// One parse of the switches into the override.
class SwitchParser {
public:
    SwitchParser(SSH2Config& config, SSH2Config& target, VStringArray& words)
        : m_config(config), m_target(target), m_words(words)
    {
    }

    void Run()
    {
        while (m_words.GetCount() > 0)
            if (!One(Take(m_words)))
                return;
        if (m_compressionOff) {
            m_target.SetCompressionLevel(0);
            m_target.SetCompressionList("none");
            if (m_compressionsGiven)
                ReportCommandLineProblem(kMsgCompressionIgnored, "");
        }
    }

private:
    // The switch's argument; false (and the message) when there is none.
    bool Argument(uint32_t missing, VString& value)
    {
        if (m_words.GetCount() == 0) {
            ReportCommandLineProblem(missing, "");
            return false;
        }
        value = Take(m_words);
        return true;
    }

    bool Translate(const VString& list, bool cipher, VString& out)
    {
        VUnknownPointer<SSH::IAlgorithmSupport> support(m_target.CreateAlgorithmSupport(nullptr));
        VStringI translated;
        bool known = support && (cipher ? support->CipherNamesToProtocol(list.GetString(), &translated)
                                        : support->MacNamesToProtocol(list.GetString(), &translated));
        out = translated;
        return known;
    }

    bool One(const VString& word)
    {
        auto is = [&word](const char* name) { return word.CompareNoCase(name) == 0; };
        VString value;
        if (is("/L")) {
            if (!Argument(kMsgUserNameRequired, value))
                return false;
            m_target.SetUserName(value.GetString(), false);
        } else if (is("/C") || is("/M")) {
            bool cipher = is("/C");
            if (!Argument(cipher ? kMsgCipherRequired : kMsgMacRequired, value))
                return false;
            VString translated;
            if (!Translate(value, cipher, translated)) {
                ReportCommandLineProblem(cipher ? kMsgInvalidCipher : kMsgInvalidMac, value.GetString());
                return false;
            }
            if (cipher)
                m_target.SetCipherList(translated.GetString());
            else
                m_target.SetMacList(translated.GetString());
        } else if (is("/P")) {
            if (!Argument(kMsgPortRequired, value))
                return false;
            uint16_t port = 0;
            if (!ParsePort(value.GetString(), port)) {
                ReportCommandLineProblem(kMsgInvalidPort, "");
                return false;
            }
            m_target.SetPort(port);
        } else if (is("/Z")) {
            if (!Argument(kMsgCompressionLevelRequired, value))
                return false;
            CompressionLevel(int(strtol(value.GetString(), nullptr, 10)));
        } else if (is("/COMPRESSIONS")) {
            if (!Argument(kMsgCompressionsRequired, value))
                return false;
            m_target.SetCompressionList(value.GetString());
            m_compressionsGiven = true;
        } else if (is("/auth")) {
            if (!Argument(kMsgAuthRequired, value))
                return false;
            m_target.SetAuthenticationMethods(value.GetString());
            m_methodsGiven = true;
        } else if (is("/I")) {
            if (!Argument(kMsgIdentityRequired, value))
                return false;
            m_target.SetPublicKeyType(0);
            m_target.SetIdentityFilename(value.GetString());
            if (!m_methodsGiven)
                m_target.SetAuthenticationMethods("publickey,password");
        } else if (is("/PASSWORD") || is("/PASSPHRASE")) {
            // Never taken in the clear from a command line: asked for as usual.
            return Argument(is("/PASSWORD") ? kMsgPasswordRequired : kMsgPassphraseRequired, value);
        } else if (is("/ENCRYPTEDPASSWORD")) {
            if (!Argument(kMsgEncryptedPasswordRequired, value))
                return false;
            EncryptedPassword(value);
        } else if (is("/LOCAL") || is("/REMOTE")) {
            bool local = is("/LOCAL");
            if (!Argument(local ? kMsgLocalForwardSyntax : kMsgRemoteForwardSyntax, value))
                return false;
            SSH2::PortForwardItem item;
            if (!ParseForwardSpecification(value.GetString(), item)) {
                ReportCommandLineProblem(local ? kMsgLocalForwardSyntax : kMsgRemoteForwardSyntax, "");
                return false;
            }
            if (ISSH2CommonSessionConfig* common = m_target.GetCommonConfig())
                (local ? common->GetPortForwardTable() : common->GetReverseForwardTable()).AddUnique(item);
        } else if (is("/ACCEPTHOSTKEYS")) {
            m_config.SetAcceptHostKeys(true);
        } else if (word.GetLength() > 0 && word[0] == '/') {
            ReportCommandLineProblem(kMsgInvalidSsh2Option, word.GetString());
            return false;
        } else {
            return HostSpecification(word.GetString());
        }
        return true;
    }

    void CompressionLevel(int level)
    {
        m_target.SetCompressionLevel(level);
        // The level given, not the one read back: the common part answers
        // 5 for any level outside 1..9, 0 included.
        if (level == 0) {
            m_compressionOff = true;
            return;
        }
        if (!m_compressionsGiven) {
            VUnknownPointer<SSH::IAlgorithmSupport> support(SSH::CreateAlgorithmSupport(2));
            VStringI all;
            if (support)
                support->GetCompressionList(&all, true);
            m_target.SetCompressionList(all.GetString());
        }
        if (level < 1 || level > 9) {
            m_target.SetCompressionLevel(5);
            ReportCommandLineProblem(kMsgCompressionLevelRange, "5");
        }
    }

    // The stored form with the configuration passphrase, else the legacy
    // form; a value that opens as neither is not used.
    void EncryptedPassword(const VString& value)
    {
        VString plain;
        if (!IsConfigPassphraseUnavailable()) {
            VEncryptedString stored;
            stored.SetEncryptedText(value.GetString());
            plain = DecryptWithConfigPassphrase(stored);
        }
        if (plain.IsEmpty())
            plain = DecryptBlowfishString(value.GetString(), 0);
        plain.MakeSecure();
        if (!plain.IsEmpty())
            m_target.SetPasswordOverride(plain.GetString());
    }

    // user@host:port; "[address]" and "[address]:port" for an IPv6 address,
    // which may also stand bare.
    bool HostSpecification(std::string text)
    {
        size_t at = text.find('@');
        if (at != std::string::npos) {
            m_target.SetUserName(text.substr(0, at).c_str(), false);
            text = text.substr(at + 1);
        }
        std::string host = text;
        std::string portText;
        bool hasPort = false;
        if (!text.empty() && text[0] == '[') {
            size_t close = text.find(']');
            if (close == std::string::npos || (close + 1 < text.size() && text[close + 1] != ':')) {
                ReportCommandLineProblem(kMsgInvalidPort, "");
                return false;
            }
            host = text.substr(1, close - 1);
            hasPort = close + 1 < text.size();
            if (hasPort)
                portText = text.substr(close + 2);
        } else {
            size_t colon = text.find(':');
            if (colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
                host = text.substr(0, colon);
                portText = text.substr(colon + 1);
                hasPort = true;
            }
        }
        if (hasPort) {
            uint16_t port = 0;
            if (!ParsePort(portText, port)) {
                ReportCommandLineProblem(kMsgInvalidPort, "");
                return false;
            }
            m_target.SetPort(port);
        }
        m_target.SetHostName(host.c_str());
        return true;
    }

    SSH2Config& m_config;
    SSH2Config& m_target;
    VStringArray& m_words;
    bool m_compressionOff = false;
    bool m_compressionsGiven = false;
    bool m_methodsGiven = false;
};

bool IsSshScheme(int scheme) { return scheme == kUrlSchemeSsh || scheme == kUrlSchemeSsh1 || scheme == kUrlSchemeSsh2; }

}  // namespace

bool SSH2Config::ParseConnectString(VStringArray& words)
{
    if (words.GetCount() == 0)
        return true;
    SSH2Config* target = Override();
    VString first = words[0];
    ConnectionUrl url;
    VReportMessageParams error;
    if (url.ParseSessionUrl(first.GetString(), error, 0) && IsSshScheme(url.GetScheme())) {
        words.RemoveAt(0);
        // The URL's password is not used: the session asks for one.
        if (!url.GetUser().IsEmpty())
            target->SetUserName(url.GetUser().GetString(), false);
        target->SetHostName(url.GetHost().GetString());
        bool isDefault = true;
        uint16_t port = url.GetPort(&isDefault);
        target->SetPort(isDefault || port == 0 ? kDefaultSshPort : port);
        return true;
    }
    SwitchParser(*this, *target, words).Run();
    return true;
}

VString SSH2Config::BuildTerminalCommandLine()
{
    VString line("/SSH2 ");
    VString user = GetUserName(true);
    if (!user.IsEmpty())
        line += VString("/L ") + user + " ";
    VUnknownPointer<SSH::IAlgorithmSupport> support(CreateAlgorithmSupport(nullptr));
    VStringI ciphers;
    if (support)
        support->CipherNamesToDisplay(GetCipherList().GetString(), &ciphers);
    line += VString("/P ") + VString(std::to_string(GetPort()).c_str()) + " /C " + VString(ciphers) + " ";
    VString methods = GetAuthenticationMethods();
    line += VString("/auth ") + methods + " ";
    std::string list = methods.GetString() ? methods.GetString() : "";
    if (list.find("publickey") != std::string::npos) {
        // A key given with "/I" stands before the session's choice.
        VString identity = m_override ? m_override->GetIdentityFilename() : VString();
        if (identity.IsEmpty())
            identity = UsesGlobalPublicKey() ? GetGlobalIdentityFilename() : SshSessionConfig::GetIdentityFilename();
        if (!identity.IsEmpty())
            line += VString("/I ") + identity + " ";
    }
    return line + GetHostName();
}
