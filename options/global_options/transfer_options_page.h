// The file client's "Options" page of the global options: the default
// local, download and cache folders, the anonymous password, tree
// detection, status verification, parallel transfers, the bandwidth limit
// and link resolution. A changed folder entry is checked before anything
// is written.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"
#include "widgets/property_tree/property_tree_page.h"

class GlobalConfig;
class QCheckBox;
class QLineEdit;
class QSpinBox;
class QToolButton;

class GlobalOptionsPageBase : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit GlobalOptionsPageBase(GlobalConfig& config);

    // The three folder entries, in page order.
    enum Folder { kLocalFolder, kDownloadDirectory, kCacheDirectory, kFolderCount };

protected:
    virtual void SetParallelTransfersRange(int32_t minimum, int32_t maximum) = 0;
    virtual void SetParallelTransfers(int32_t value) = 0;
    virtual QLineEdit* GetFolderEdit(Folder folder) = 0;

    // Sets the spin box's range and value once the form is built.
    void InitParallelTransfers();
    // The browse of a folder entry; an expansion error goes to the reports.
    void BrowseFolder(Folder folder);
    // The changed folder entries checked in order (each may become its full
    // path); the first refusal stops with false and writes nothing.
    bool CheckFolders();
    void Write();

    GlobalConfig& config_;
    VString accepted_[kFolderCount];
    VString folders_[kFolderCount];
    VString anonymousPassword_;
    bool disableHierarchy_;
    bool verifyStatus_;
    bool resolveLinks_;
    uint32_t bandwidthLimit_;
    int32_t parallelTransfers_;
};

class GlobalOptionsPage : public GlobalOptionsPageBase {
    Q_OBJECT
public:
    explicit GlobalOptionsPage(GlobalConfig& config);

    bool UpdateData() override;

protected:
    void SetParallelTransfersRange(int32_t minimum, int32_t maximum) override;
    void SetParallelTransfers(int32_t value) override;
    QLineEdit* GetFolderEdit(Folder folder) override { return folderEdits_[folder]; }

private slots:
    void OnLocalFolderBrowse() { BrowseFolder(kLocalFolder); }
    void OnDownloadDirectoryBrowse() { BrowseFolder(kDownloadDirectory); }
    void OnCacheDirectoryBrowse() { BrowseFolder(kCacheDirectory); }

private:
    void BuildForm();

    QLineEdit* folderEdits_[kFolderCount];
    QToolButton* browse_[kFolderCount];
    QLineEdit* anonymousEdit_;
    QCheckBox* disableHierarchyBox_;
    QCheckBox* verifyStatusBox_;
    QSpinBox* parallelTransfersBox_;
    QLineEdit* bandwidthLimitEdit_;
    QCheckBox* resolveLinksBox_;
};
