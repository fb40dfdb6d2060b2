// The manual download and upload dialogs: one item with both of its paths
// and its transfer type under the user's control. The logic halves hold
// the opener's values, fill the type list, check the local path and pick
// where a browse starts; the dialogs build the forms.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class QComboBox;
class QLineEdit;

// What both logic halves share.
class ManualTransferBase {
public:
    // Mask bits of the offered entries.
    static const int32_t kOfferDefault = 1;
    static const int32_t kOfferAscii = 2;
    static const int32_t kOfferBinary = 8;

    ManualTransferBase(VString& remotePath, VString& localPath, int32_t& transferType, int32_t mask);
    virtual ~ManualTransferBase() = default;

    void InitTransferTypes();
    // 1 ASCII, 2 binary, -1 the default types.
    void SaveTransferType(int index);
    // False, with the warning shown, when the local path cannot be used.
    virtual bool ValidatePaths() = 0;
    // True when the user chose a path, which is then the local path.
    virtual bool BrowseLocalPath() = 0;

protected:
    virtual int AddTransferType(const char* text) = 0;
    virtual void SelectTransferType(int index) = 0;
    virtual int GetTransferTypeCount() = 0;
    // A warning box without a parent.
    virtual void Warn(const char* text) = 0;
    // The local path is an existing folder, or a name (then in `file`) in
    // one; otherwise the warning.
    bool CheckLocalFolder(VString& file);

    int32_t m_mask;
    int m_defaultIndex = -1;
    int m_asciiIndex = -1;
    int m_binaryIndex = -1;
    VString& m_remotePath;
    VString& m_localPath;
    int32_t& m_transferType;
};

class DownloadDialogBase : public ManualTransferBase {
public:
    using ManualTransferBase::ManualTransferBase;
    bool ValidatePaths() override;
    bool BrowseLocalPath() override;

protected:
    // The folder chooser from `start`; true with the choice in `folder`.
    virtual bool ChooseFolder(VString& folder) = 0;
};

class UploadDialogBase : public ManualTransferBase {
public:
    using ManualTransferBase::ManualTransferBase;
    bool ValidatePaths() override;
    bool BrowseLocalPath() override;

protected:
    // The open-file chooser at `path`; true with the choice in `path`.
    virtual bool ChooseFile(VString& path) = 0;
};

// The form both dialogs share; `Half` is the logic half.
template <class Half>
class ManualTransferDialog : public VDialog, public Half {
public:
    ManualTransferDialog(bool download, VString& remotePath, VString& localPath, int32_t& transferType,
                         int32_t mask, QWidget* parent);
    void OnOK() override;
    void OnBrowse();

protected:
    int AddTransferType(const char* text) override;
    void SelectTransferType(int index) override;
    int GetTransferTypeCount() override;
    void Warn(const char* text) override;
    QLineEdit* LocalEdit() const { return m_download ? m_to : m_from; }

    bool m_download;
    QLineEdit* m_from;
    QLineEdit* m_to;
    QComboBox* m_types;
};

class DownloadDialog : public ManualTransferDialog<DownloadDialogBase> {
public:
    DownloadDialog(VString& remotePath, VString& localPath, int32_t& transferType, int32_t mask = 11,
                   QWidget* parent = nullptr);

protected:
    bool ChooseFolder(VString& folder) override;
};

class UploadDialog : public ManualTransferDialog<UploadDialogBase> {
public:
    UploadDialog(VString& remotePath, VString& localPath, int32_t& transferType, int32_t mask = 11,
                 QWidget* parent = nullptr);

protected:
    bool ChooseFile(VString& path) override;
};
