/*
 * Turns one command-line text into a session, trying it as a saved session's path, then as a URL,
 * then as a bare host. The URL and host branches both start from the "Default" session and write
 * the target into its active connect configuration. A smart pointer holds the session until Detach
 * hands the reference to the caller, so an early return releases it.
 */
#include "config/model/session_from_command_line.h"

#include <cstring>

#include "config/model/anonymous_password.h"
#include "config/model/model_messages.h"
#include "config/model/product_identity.h"
#include "config/model/session_database.h"
#include "foundation/addresses/address_factory.h"
#include "foundation/addresses/connection_url.h"

namespace {

struct SchemeProtocol {
    int scheme;
    const char* protocol;
    bool fileTransfer;
};

// A scheme is accepted only by the kind of program its row names, and the protocol text is what
// SetActiveProtocolName receives.
const SchemeProtocol kSchemeProtocols[] = {
    {kUrlSchemeFtp, "FTP", true},
    {kUrlSchemeFtps, "FTP/SSL (implicit)", true},
    {kUrlSchemeFtpes, "FTP/SSL (explicit)", true},
    {kUrlSchemeSftp, "SFTP", true},
    {kUrlSchemeScp, "SCP", true},
    {kUrlSchemeSsh, "SSH2", false},
    {kUrlSchemeSsh1, "SSH1", false},
    {kUrlSchemeSsh2, "SSH2", false},
    {kUrlSchemeTelnet, "Telnet", false},
    {kUrlSchemeRaw, "Raw", false},
    {kUrlSchemeRlogin, "RLogin", false},
};

// The protocol of the scheme for the running program, or null.
const char* ProtocolOfScheme(int scheme)
{
    // Both columns must match: kUrlSchemeSftp in a program that is not for file transfer passes
    // its row by and ends in null.
    bool fileTransfer = IsFileTransferProduct(GetStoredProductId());
    for (const SchemeProtocol& row : kSchemeProtocols)
        if (row.scheme == scheme && row.fileTransfer == fileTransfer)
            return row.protocol;
    return nullptr;
}

// Answers null so that a caller can record the failure and return in one statement.
SessionConfig* Fail(VReportMessageParams& error, uint32_t code, const char* insert = nullptr)
{
    error.Reset(code);
    if (insert)
        error.AddArgument(insert);
    return nullptr;
}

// Host and port into the session's active configuration; false when the
// session has no usable protocol.
bool ApplyTarget(SessionConfig& session, const VString& host, uint16_t port, bool hasPort)
{
    IConnectConfig* config = session.GetActiveConnectConfig();
    if (!config)
        return false;
    config->SetHostName(host.GetString());
    // Without a port of its own the target keeps the one already in the configuration.
    if (hasPort)
        config->SetPort(port);
    return true;
}

}  // namespace

SessionConfig* LoadSessionFromCommandLine(VProfileKey& root, const char* text, VReportMessageParams& error)
{
    error.Reset(0);
    VString site = text ? text : "";
    site.TrimLeft();
    site.TrimRight();
    if (site.IsEmpty())
        return Fail(error, kErrorNotUrl);

    SessionDatabase database(root);
    // Text with "://" is never looked up as a path. When the lookup gives null, the same text goes
    // on to be tried as a host.
    if (site.Find("://") < 0 && IsValidKeyPath(site.GetString()))
        if (VUnknownPointer<SessionConfig> saved{database.LoadSession(site.GetString())}) {
            // Without such a saved session "Default" is a host name.
            if (!saved->IsDefaultSession() || database.SessionExists("Default"))
                return saved.Detach();
        }

    VUnknownPointer<SessionConfig> session(database.LoadSession("Default"));
    // SaveSession refuses an empty path, so the changes made below cannot be written over the
    // stored "Default".
    session->SetSessionPath("");
    session->SetQuickConnect(true);

    if (site.Find("://") >= 0) {
        ConnectionUrl url(GetAnonymousPassword().GetString());
        VReportMessageParams parseError;
        if (!url.Parse(site.GetString(), kUrlDecodeEscapes, parseError)) {
            error = parseError;
            return nullptr;
        }
        const char* protocol = ProtocolOfScheme(url.GetScheme());
        if (!protocol)
            return Fail(error, kMsgUrlProtocolNotSupported, url.GetSchemeText().GetString());
        // The protocol is chosen first because ApplyTarget and the directory step work on the
        // active connect configuration.
        session->SetActiveProtocolName(protocol);
        bool portIsDefault = false;
        uint16_t port = url.GetPort(&portIsDefault);
        if (!ApplyTarget(*session, url.GetHost(), port, !portIsDefault))
            return Fail(error, kMsgProtocolNotSupported, protocol);
        // A URL without a user leaves the user name of "Default" in place.
        if (!url.GetUser().IsEmpty()) {
            VUnknownPointer<IRemoteHostConfig> host(session->GetRemoteHostConfig(nullptr));
            host->SetUserName(url.GetUser().GetString());
        }
        // The URL's own, or the anonymous login's.
        if (!url.GetPassword().IsEmpty())
            session->SetTemporaryPassword(url.GetPassword().GetString());
        // A path is from the server's root ("%2F" written first changes
        // nothing); no path at all leaves the login folder.
        if (url.HasPath()) {
            IConnectConfig* config = session->GetActiveConnectConfig();
            VProfileData* member = config ? config->FindMemberDeep("Initial Directory") : nullptr;
            VString path = url.GetPath();
            // "pub" is stored as "/pub", while "/pub" stays as it is. A configuration without a
            // string member of that name is left alone, and the URL is still accepted.
            if (VProfileString* directory = member ? member->AsString() : nullptr)
                directory->SetValue(path.GetString()[0] == '/' ? path : VString("/") + path);
        }
        return session.Detach();
    }

    // These characters are refused in a host, so a mistyped session path such as "Work/hots" fails
    // here instead of becoming a host name.
    if (site.FindOneOf("/; ") >= 0)
        return Fail(error, kMsgInvalidUrlOrHost);
    VString host;
    uint16_t port = 0;
    bool hasPort = false;
    // Text that splits but leaves no host is refused as well.
    if (!SplitHostPort(site.GetString(), host, &port, &hasPort) || host.IsEmpty())
        return Fail(error, kMsgInvalidUrlOrHost);
    if (!ApplyTarget(*session, host, port, hasPort))
        return Fail(error, kMsgProtocolNotSupported, session->GetActiveProtocolName().GetString());
    return session.Detach();
}
