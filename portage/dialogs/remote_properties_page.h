// The General page of the remote Properties dialog: what the selected items
// are, and their twelve permission bits as check boxes and an octal number.
#pragma once

#include <QWidget>

#include <cstdint>

#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"

class FileAttributes;
class QCheckBox;
class QFrame;
class QIcon;
class QLabel;
class QLineEdit;
class Session;

class RemotePropertiesPageBase {
public:
    static const int kBoxCount = 12;
    // The permission bit of each box, in box order.
    static const uint32_t kBoxBits[kBoxCount];
    static const uint32_t kAllBits = 07777;

    enum Text { kName, kLocation, kSize, kType, kDate, kOwner, kGroup, kOctal, kTextCount };

    RemotePropertiesPageBase(Session* session, const VArray<FileAttributes*>& selection);
    virtual ~RemotePropertiesPageBase() = default;

    uint32_t GetPermissions() const { return m_permissions; }
    uint32_t GetMask() const { return m_mask; }
    const VString& GetText(Text which) const { return m_texts[which]; }
    int GetCheckState(int box) const { return m_checks[box]; }

    // Controls to data, then the results.
    void SaveResult(uint32_t* permissions, uint32_t* mask);

    // "%1 bytes" below 1024, else "%1 (%2 bytes)" with a unit and grouping.
    static VString FormatSize(uint64_t size);

protected:
    void LoadSelection();
    // A box changed: the bits decided and set follow the boxes.
    void PermissionsFromBoxes();
    // The octal field changed: false after the warning, with the field put back.
    bool PermissionsFromOctal();

    virtual void SetCheckBoxTristate(int box, bool tristate) = 0;
    virtual void SetFileIcon(const QIcon* icon, bool show) = 0;
    virtual void ExchangeData(bool save) = 0;

    void UpdateCheckStates();
    void UpdateOctalText();

    Session* m_session;
    const VArray<FileAttributes*>& m_selection;
    VString m_texts[kTextCount];
    int m_checks[kBoxCount] = {};
    uint32_t m_permissions = 0;
    uint32_t m_mask = 0;
};

class RemotePropertiesPage : public QWidget, public RemotePropertiesPageBase {
    Q_OBJECT
public:
    RemotePropertiesPage(bool folder, Session* session, const VArray<FileAttributes*>& selection, QWidget* parent);

public slots:
    void OnChangePermissions();
    void OnPermissionsCheckBox();

protected:
    void SetCheckBoxTristate(int box, bool tristate) override;
    void SetFileIcon(const QIcon* icon, bool show) override;
    void ExchangeData(bool save) override;

private:
    void BuildForm();

    bool m_updating = false;
    QLabel* m_icon = nullptr;
    QLabel* m_values[kOctal] = {};
    QLabel* m_sizeLabel = nullptr;
    QLabel* m_dateLabel = nullptr;
    QFrame* m_timeSeparator = nullptr;
    QLineEdit* m_octal = nullptr;
    QCheckBox* m_boxes[kBoxCount] = {};
};
