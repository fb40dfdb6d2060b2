// The file client's "View" page of the global options: the file list's
// columns and number style, the folder tree, what the local and remote
// windows hide, the log view and its buffer, the session window's position
// and the transfer window's number style. It never refuses to be left.
#pragma once

#include <cstdint>

#include <QString>

#include "widgets/property_tree/property_tree_page.h"

class GlobalConfig;
class QCheckBox;
class QComboBox;
class QSpinBox;

class GlobalViewPageBase : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit GlobalViewPageBase(GlobalConfig& config);

protected:
    virtual void SetLogBufferSizeRange(int16_t minimum, int16_t maximum) = 0;
    virtual void SetLogBufferSize(int32_t value) = 0;
    virtual void ClearListViewNumberStyles() = 0;
    virtual int AddListViewNumberStyle(const QString& text) = 0;
    virtual void ClearTransferNumberStyles() = 0;
    virtual int AddTransferNumberStyle(const QString& text) = 0;
    virtual int GetSelectedListViewNumberStyle() = 0;
    virtual void SelectListViewNumberStyle(int index) = 0;
    virtual int GetSelectedTransferNumberStyle() = 0;
    virtual void SelectTransferNumberStyle(int index) = 0;

    // Once the form is built: the buffer's range and value, the two style
    // lists and their selections.
    void InitControls();
    void Write();

    bool hideDotFiles_;
    bool hideHiddenFiles_;
    bool explorerFilenames_;
    int32_t logBufferSize_;
    bool attributesColumn_;
    bool localTimeForRemoteFiles_;
    bool folderTree_;
    bool logView_;
    bool sessionWindowAttributes_;
    bool localWindowBottomRight_;
    GlobalConfig& config_;
    int32_t listViewNumberStyle_;
    int32_t transferNumberStyle_;
};

class GlobalViewPage : public GlobalViewPageBase {
    Q_OBJECT
public:
    explicit GlobalViewPage(GlobalConfig& config);

    bool UpdateData() override;

protected:
    void SetLogBufferSizeRange(int16_t minimum, int16_t maximum) override;
    void SetLogBufferSize(int32_t value) override;
    void ClearListViewNumberStyles() override;
    int AddListViewNumberStyle(const QString& text) override;
    void ClearTransferNumberStyles() override;
    int AddTransferNumberStyle(const QString& text) override;
    int GetSelectedListViewNumberStyle() override;
    void SelectListViewNumberStyle(int index) override;
    int GetSelectedTransferNumberStyle() override;
    void SelectTransferNumberStyle(int index) override;

private:
    void BuildForm();

    QCheckBox* attributesColumnBox_;
    QCheckBox* folderTreeBox_;
    QComboBox* listViewStyleCombo_;
    QCheckBox* explorerFilenamesBox_;
    QCheckBox* hideHiddenFilesBox_;
    QCheckBox* localWindowBottomRightBox_;
    QCheckBox* hideDotFilesBox_;
    QCheckBox* localTimeBox_;
    QCheckBox* logViewBox_;
    QCheckBox* sessionPositionBox_;
    QSpinBox* lineCountBox_;
    QComboBox* transferStyleCombo_;
};
