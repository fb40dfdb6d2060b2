// The file client's "File Transfer" page of the global options: the
// default transfer type, the action for existing files, resume and window
// preferences, connection retries and remote-edit uploads. It never
// refuses to be left.
#pragma once

#include <cstdint>

#include "widgets/property_tree/property_tree_page.h"

// Keeps the page's logic apart from its widgets: an abstract base holds the settings as plain
// values and reaches the form only through virtual list and spin box calls, and a Qt class answers
// those calls with combo boxes, check boxes and spin boxes. Items are handled by list index in
// both directions, so the order in which they are added matters. The form has to exist before the
// base fills it.
class GlobalConfig;
class QCheckBox;
class QComboBox;
class QSpinBox;

class GlobalFileTransferPageBase : public VPropertyTreePage {
    Q_OBJECT
public:
    // The hooks below are pure virtual here, so nothing that calls them, such as Fill, can run
    // from this constructor; it has to wait for the derived class.
    explicit GlobalFileTransferPageBase(GlobalConfig& config);

protected:
    virtual void ClearTransferTypes() = 0;
    // The new item's index.
    virtual int AddTransferType(const char* text) = 0;
    virtual void SelectTransferType(int index) = 0;
    virtual int GetSelectedTransferType() = 0;
    virtual void ClearExistingFileActions() = 0;
    virtual void AddExistingFileAction(const char* text) = 0;
    virtual void SelectExistingFileAction(int index) = 0;
    virtual int GetSelectedExistingFileAction() = 0;
    virtual void ClearRemoteEditUploadActions() = 0;
    virtual void AddRemoteEditUploadAction(const char* text) = 0;
    virtual void SelectRemoteEditUploadAction(int index) = 0;
    virtual int GetSelectedRemoteEditUploadAction() = 0;
    // A QSpinBox clamps a value to its current range, 0 to 99 unless changed, so the range goes in
    // before the value: 120 set first would end up as 99.
    virtual void SetRetryAttemptsRange(int16_t minimum, int16_t maximum) = 0;
    virtual void SetRetryAttempts(int32_t value) = 0;
    virtual void SetRetryDelayRange(int16_t minimum, int16_t maximum) = 0;
    virtual void SetRetryDelay(int32_t value) = 0;

    // Fills the lists and the spin boxes once the form is built.
    void Fill();
    // The type box is usable unless the chosen type is "Prompt for type".
    bool TypeForAllFilesApplies() { return GetSelectedTransferType() != promptItem_; }
    void Write();

    // Held by reference, so the configuration must outlive the page.
    GlobalConfig& config_;
    bool promptToResume_;
    bool closeOnDisconnect_;
    int32_t retryAttempts_;
    int32_t retryDelay_;
    bool restoreSessionDirectory_;
    bool uploadOnModify_;
    int32_t transferType_;
    int32_t existingFileAction_;
    int32_t uploadAction_;
    // List positions of the three types. -1 is no valid position, so no real item matches before
    // the list is filled.
    int asciiItem_ = -1;
    int binaryItem_ = -1;
    int promptItem_ = -1;
    bool typeForAllFiles_;
};

class GlobalFileTransferPage : public GlobalFileTransferPageBase {
    Q_OBJECT
public:
    explicit GlobalFileTransferPage(GlobalConfig& config);

    bool UpdateData() override;

protected:
    void ClearTransferTypes() override;
    int AddTransferType(const char* text) override;
    void SelectTransferType(int index) override;
    int GetSelectedTransferType() override;
    void ClearExistingFileActions() override;
    void AddExistingFileAction(const char* text) override;
    void SelectExistingFileAction(int index) override;
    int GetSelectedExistingFileAction() override;
    void ClearRemoteEditUploadActions() override;
    void AddRemoteEditUploadAction(const char* text) override;
    void SelectRemoteEditUploadAction(int index) override;
    int GetSelectedRemoteEditUploadAction() override;
    void SetRetryAttemptsRange(int16_t minimum, int16_t maximum) override;
    void SetRetryAttempts(int32_t value) override;
    void SetRetryDelayRange(int16_t minimum, int16_t maximum) override;
    void SetRetryDelay(int32_t value) override;

private slots:
    void OnSelChangedTransferType(int index);

private:
    void BuildForm();

    // This name, existingFileAction_ and uploadAction_ also exist in the base as integers. Inside
    // this class they mean the combo boxes and hide the base's values, which need the base class
    // name in front to be reached.
    QComboBox* transferType_;
    QCheckBox* typeForAllFilesBox_;
    QComboBox* existingFileAction_;
    QCheckBox* promptToResumeBox_;
    QCheckBox* closeOnDisconnectBox_;
    QCheckBox* restoreSessionDirectoryBox_;
    QSpinBox* retryAttemptsBox_;
    QSpinBox* retryDelayBox_;
    QComboBox* uploadAction_;
    QCheckBox* uploadOnModifyBox_;
};
