// The SFTP and SCP page sets: the session options dialog's SSH2
// connection page with the advanced page below it, and the global options
// dialog's public-key and host-key pages.
#pragma once

#include <QPointer>

#include "foundation/base/unknown.h"
#include "protocols/widgets/ssh2_option_pages.h"
#include "protocols/modules/protocol_pages.h"


class SftpProtocolPages : public VUnknown<IProtocolPages> {
public:
    SftpProtocolPages(IPropertyTreeDialog* dialog, int mode, SessionConfig* session, VPropertyTreePage* parentPage);
    ~SftpProtocolPages() override;
    SftpProtocolPages(const SftpProtocolPages&) = delete;
    SftpProtocolPages& operator=(const SftpProtocolPages&) = delete;

    void InsertPages(IPropertyTreeDialog* dialog, SessionConfig* session) override;
    void RemovePages(IPropertyTreeDialog* dialog) override;
    void ReleasePages(IPropertyTreeDialog* dialog) override;

    VPropertyTreePage* ConnectPage() const { return m_connect; }
    VPropertyTreePage* AdvancedPage() const { return m_advanced; }

private:
    // The dialog's page stack owns them once added; whatever is left is
    // deleted with the set.
    QPointer<VPropertyTreePage> m_connect;
    QPointer<VPropertyTreePage> m_advanced;
};

class SftpGlobalPages : public VUnknown<IProtocolPages> {
public:
    explicit SftpGlobalPages(IPropertyTreeDialog* dialog);
    ~SftpGlobalPages() override;
    SftpGlobalPages(const SftpGlobalPages&) = delete;
    SftpGlobalPages& operator=(const SftpGlobalPages&) = delete;

    void InsertPages(IPropertyTreeDialog* dialog, SessionConfig* session) override;
    void RemovePages(IPropertyTreeDialog* dialog) override;
    void ReleasePages(IPropertyTreeDialog* dialog) override;

    VPropertyTreePage* PublicKeyPage() const { return m_publicKey; }
    VPropertyTreePage* HostKeyPage() const { return m_hostKeys; }

private:
    QPointer<VPropertyTreePage> m_publicKey;
    QPointer<VPropertyTreePage> m_hostKeys;
};
