// The file client's "FTP" page of the global options: the data sockets'
// buffer sizes (or the system's), passive data connections, server-to-server
// transfers and the local port range offered for PORT. An enabled entry
// that is not a valid number keeps the page.
#pragma once

#include <cstdint>

#include "widgets/property_tree/property_tree_page.h"

class GlobalConfig;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class GlobalFtpPageBase : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit GlobalFtpPageBase(GlobalConfig& config);

protected:
    virtual void EnableReceiveBufferSize(bool enable) = 0;
    virtual void EnableSendBufferSize(bool enable) = 0;
    virtual void EnablePortRange(bool enable) = 0;

    // Once the form is built: each buffer's choice and the enabled entries.
    void InitControls();
    // The entries of the chosen sizes and of a limited range, in page order,
    // then the range's order; the first refusal keeps the page.
    bool Check(QLineEdit* receive, QLineEdit* send, QLineEdit* minimum, QLineEdit* maximum);
    // Only numbers of 1 to 65535 replace the loaded ports: with the range
    // off the entries are not checked, and other text must not reach the
    // stored ports.
    void ReadPorts(const QLineEdit* minimum, const QLineEdit* maximum);
    void Write();

    int32_t receiveSetSize_ = -1;
    int32_t sendSetSize_ = -1;
    bool passive_;
    bool disableServerToServer_;
    bool limitPortRange_;
    uint32_t portMinimum_;
    uint32_t portMaximum_;
    GlobalConfig& config_;
    int32_t receiveBufferSize_;
    int32_t sendBufferSize_;
};

class GlobalFtpPage : public GlobalFtpPageBase {
    Q_OBJECT
public:
    explicit GlobalFtpPage(GlobalConfig& config);

    bool UpdateData() override;

protected:
    void EnableReceiveBufferSize(bool enable) override;
    void EnableSendBufferSize(bool enable) override;
    void EnablePortRange(bool enable) override;

private slots:
    void OnDataReceiveBufferDefaultSizeRadio() { EnableReceiveBufferSize(false); }
    void OnDataReceiveBufferSizeRadio() { EnableReceiveBufferSize(true); }
    void OnDataSendBufferDefaultSizeRadio() { EnableSendBufferSize(false); }
    void OnDataSendBufferSizeRadio() { EnableSendBufferSize(true); }
    void OnFtpEnablePortRange(bool on) { EnablePortRange(on); }

private:
    void BuildForm();

    QRadioButton* receiveDefaultRadio_;
    QRadioButton* receiveSizeRadio_;
    QLineEdit* receiveEdit_;
    QRadioButton* sendDefaultRadio_;
    QRadioButton* sendSizeRadio_;
    QLineEdit* sendEdit_;
    QCheckBox* passiveBox_;
    QCheckBox* serverToServerBox_;
    QCheckBox* portRangeBox_;
    QLabel* minimumLabel_;
    QLineEdit* minimumEdit_;
    QLabel* maximumLabel_;
    QLineEdit* maximumEdit_;
};
