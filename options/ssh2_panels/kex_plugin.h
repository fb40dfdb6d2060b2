// The key-exchange list of the SSH2 connection page: the methods a
// session offers, in order, and the smallest group-exchange prime.
#pragma once

#include "options/ssh2_panels/ssh2_plugin_base.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QToolButton;

namespace SSH2 {

class KexPlugin : public SSH2PluginBase {
    Q_OBJECT
public:
    KexPlugin(QWidget* messageParent, bool connectionLocked, ISSH2ConnectConfig* config);

    void Load() override;
    void AddItem(const char* name, bool checked) override;
    bool HasItem(const char* name) override;
    bool CommitOwner() override { return false; }
    bool UpdateData() override;
    bool CheckData() override;

    QGroupBox* pgroupbox;
    QListWidget* plistKex;
    QToolButton* pbtnKexUp;
    QToolButton* pbtnKexDown;
    QLabel* plblGexMinimumSize;
    QComboBox* pcomboGexMinimumSize;

private slots:
    void OnSelChangedKexList(int row);
    void OnKexUp();
    void OnKexDown();

private:
    // Kept for the page; the panel stays editable in every mode.
    bool m_locked;
    QWidget* m_messageParent;
};

// The size entry for a stored minimum: the smallest listed size not
// below it; 2048 for one outside 1024 to 8192.
int GexMinimumSizeIndex(uint32_t bits);

SSH2PluginBase* CreateKexPlugin(QWidget* messageParent, bool connectionLocked, ISSH2ConnectConfig* config);

}  // namespace SSH2
