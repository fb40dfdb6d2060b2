// "Manage Agent Keys": the keys the user's ssh-agent holds, adding a key
// file to it and removing a key. The agent's answers arrive through the
// sink; every change of the list or message waits for the posted
// notification, outside the agent client's calls.
#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <memory>

#include "config/profile_view_states.h"
#include "foundation/base/unknown.h"
#include "foundation/runtime/notification_sink.h"
#include "ssh/agent/agent_client.h"
#include "widgets/dialogs/vdialog.h"

class QPushButton;
class QTreeWidget;

namespace SSH2 {

class ManageAgentKeysDialogBase : public VUnknown<IAgentSink>, public CommonUI::VNotificationSink {
public:
    // Notification kinds.
    enum { kAddOrRemoveDone = 1, kListedKey = 2 };

    explicit ManageAgentKeysDialogBase(const VProfileListViewState& state);
    ~ManageAgentKeysDialogBase() override;

    void OnConnected(uint32_t status) override;
    void OnIdentityAdded(uint32_t status) override;
    void OnIdentityRemoved(uint32_t status) override;
    void OnIdentity(uint32_t status, PublicKey* key) override;
    void OnSignature(uint32_t, SSHPacket*) override {}
    void OnSsh1Response(uint32_t, SSHPacket*) override {}
    void OnUnsupported(uint32_t) override {}
    int OnNotification(int code, int wparam, intptr_t lparam) override;

    const VProfileListViewState& GetListViewState() const { return m_state; }

protected:
    // The row keeps the key.
    virtual void AddKeyItem(const QString& type, const QString& comment, const QString& fingerprint,
                            std::unique_ptr<PublicKey> key) = 0;
    virtual void ClearKeyList() = 0;
    virtual QWidget* GetDialog() = 0;

    void ConnectAgent();
    // Stops the client calling back and releases it.
    void CloseAgent();
    // The private key of the file (beside a ".pub"), asking its passphrase
    // as long as a wrong one is given.
    void AddKeyFile(const VString& path);
    void RemoveKey(PublicKey* key);

    VProfileListViewState m_state;
    VUnknownPointer<IAgent> m_agent;

private:
    // The posted key copies, each freed with this object when its
    // notification never came.
    std::map<PublicKey*, std::unique_ptr<PublicKey>> m_posted;
};

class ManageAgentKeysDialog : public VDialog, public ManageAgentKeysDialogBase {
    Q_OBJECT
public:
    ManageAgentKeysDialog(const VProfileListViewState& state, QWidget* parent);
    ~ManageAgentKeysDialog() override;

    QTreeWidget* GetList() const { return ptreeAgentKeys; }

public slots:
    void OnAdd();
    void OnRemove();
    void OnItemChanged();
    // Close, Escape and the window's close button.
    void reject() override;

protected:
    void AddKeyItem(const QString& type, const QString& comment, const QString& fingerprint,
                    std::unique_ptr<PublicKey> key) override;
    void ClearKeyList() override;
    QWidget* GetDialog() override { return this; }

private:
    void BuildForm();
    void RecordLayout();

    QTreeWidget* ptreeAgentKeys;
    QPushButton* pbtnAdd;
    QPushButton* pbtnRemove;
    QPushButton* pbtnClose;
    std::map<const void*, std::unique_ptr<PublicKey>> m_rowKeys;
    bool m_closed = false;
};

// Runs the dialog; the caller's layout is updated from it. `dialog`, when
// given, receives the dialog while it runs. The reference count left.
int RunManageAgentKeysDialog(VProfileListViewState* state, QWidget* parent,
                             ManageAgentKeysDialog** dialog = nullptr);

}  // namespace SSH2
