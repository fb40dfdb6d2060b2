// The advanced page below the SSH2 (or SSH1) connection page: ciphers and
// MACs in order, compression and its level, agent forwarding and, in the
// terminal client, the forced close of the session channel.
#pragma once

#include "foundation/base/unknown.h"
#include "widgets/property_tree/property_tree_page.h"

class ISSH2ConnectConfig;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QSpinBox;
class QToolButton;

namespace SSH {
class IAlgorithmSupport;
}

class SSH2AdvancedOptionsPage : public VPropertyTreePage {
    Q_OBJECT
public:
    SSH2AdvancedOptionsPage(bool connectionLocked, ISSH2ConnectConfig* config, bool hideCloseOnDisconnect);
    ~SSH2AdvancedOptionsPage() override;
    bool UpdateData() override;

    QGroupBox* pgroupCipher;
    QListWidget* pListCipher;
    QToolButton* pbtnCipherUp;
    QToolButton* pbtnCipherDown;
    QGroupBox* pgroupMAC;
    QListWidget* pListMAC;
    QToolButton* pbtnMACUp;
    QToolButton* pbtnMACDown;
    QGroupBox* pgroupOptions;
    QLabel* plabelCompression;
    QComboBox* pcomboCompression;
    QLabel* plabelLevel;
    QSpinBox* pspinBoxLevel;
    QCheckBox* pchkEnableOpenSSHForwarding;
    QCheckBox* pchkForceCloseOnExit;

private slots:
    void OnSelChangedCompression(const QString& text);
    void OnSelChangedCipherList(int row);
    void OnSelChangedMACList(int row);
    void OnCipherUp();
    void OnCipherDown();
    void OnMACUp();
    void OnMACDown();

private:
    void BuildForm();
    void LoadAlgorithmLists();
    void FillAlgorithmList(QListWidget* list, const char* configured, const char* all);
    void LoadCompression();
    // Yes when neither list holds "None"; else the insecure-settings question.
    bool ConfirmNoneAlgorithms(const QString& ciphers, const QString& macs);

    int m_compressionIndex = 0;
    bool m_locked;
    VUnknownPointer<ISSH2ConnectConfig> m_config;
    VUnknownPointer<SSH::IAlgorithmSupport> m_support;
    bool m_hideCloseOnDisconnect;
};

VPropertyTreePage* CreateSSH2AdvancedOptionsPage(QWidget* parent, bool connectionLocked, ISSH2ConnectConfig* config,
                                                 bool hideCloseOnDisconnect);
