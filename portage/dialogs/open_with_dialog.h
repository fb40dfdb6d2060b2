// Open With: the program that opens a file, picked from the executables of
// the program folder or any chosen one, optionally made the association of
// the file's extension or exact name, with the download's transfer type.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"
#include "widgets/dialogs/vdialog.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

const uint32_t kMsgChangeAssociation = 0xA1050013u;

// Every entry of the folder that is not a folder and has an execute bit, as
// "<folder>/<name>", in double quotes when it holds a blank; sorted, once
// each. False when the folder cannot be read.
bool GetProgramList(const char* folder, std::set<std::string>& out);

class OpenWithDialogBase : public VDialog {
    Q_OBJECT
public:
    // transferType null: no transfer-type row. allowedTypes: 2 ASCII, 8 binary.
    OpenWithDialogBase(VString* programPath, const wchar_t* fileName, int32_t* transferType, int32_t allowedTypes,
                       QWidget* parent);

    // The folder listed; "/usr/bin" unless a test points elsewhere.
    static void SetProgramFolder(const char* folder);
    static const char* GetProgramFolder();

    // The association's open command: the path, quoted when it holds a
    // blank so that the whole path is the program part.
    static VString OpenCommandFor(const VString& programPath);

    void OnOK() override;
    void OnOther();
    void OnUseForExtension();
    void OnUseForFilename();

protected:
    // Runs once the dialog shows: list, preselection, transfer type, boxes.
    void Prepare();
    void AddProgram(const std::string& text);
    VUnicodeString GetExtension() const;

    virtual int GetListWidth() const = 0;
    virtual void InsertListColumn(const QString& text, int width) = 0;
    virtual int GetListItemCount() const = 0;
    virtual int GetListCountPerPage() const = 0;
    virtual void SelectListItem(int index, int scrollIndex) = 0;
    virtual int InsertListItem(int index, const QString& name, const VString& path) = 0;
    virtual VString GetListItemData(int index) const = 0;
    virtual int GetSelectedListItem(QString& name) const = 0;
    virtual void EnableASCIIButton(bool enable) = 0;
    virtual void EnableBinaryButton(bool enable) = 0;
    virtual void CheckTransferTypeButton(bool ascii) = 0;
    virtual void ShowUseForExtension(bool show) = 0;
    virtual void ShowUseForFilename(bool show) = 0;
    virtual void UpdateUseForExtension() = 0;
    virtual void UpdateUseForFilename() = 0;
    virtual bool IsASCIIChecked() const = 0;
    virtual void UpdateFlags(bool save) = 0;
    virtual int FindListItem(const QString& text) const = 0;

    int32_t m_allowedTypes;
    bool m_useForExtension = false;
    bool m_useForFilename = false;
    VString* m_programPath;
    int32_t* m_transferType;
    VUnicodeString m_fileName;
};

class OpenWithDialog : public OpenWithDialogBase {
    Q_OBJECT
public:
    OpenWithDialog(VString* programPath, const wchar_t* fileName, int32_t* transferType = nullptr,
                   int32_t allowedTypes = 10, QWidget* parent = nullptr);

public slots:
    void OnDblClkProgramList(QTreeWidgetItem* item, int column);

protected:
    void showEvent(QShowEvent* event) override;

    int GetListWidth() const override;
    void InsertListColumn(const QString& text, int width) override;
    int GetListItemCount() const override;
    int GetListCountPerPage() const override;
    void SelectListItem(int index, int scrollIndex) override;
    int InsertListItem(int index, const QString& name, const VString& path) override;
    VString GetListItemData(int index) const override;
    int GetSelectedListItem(QString& name) const override;
    void EnableASCIIButton(bool enable) override;
    void EnableBinaryButton(bool enable) override;
    void CheckTransferTypeButton(bool ascii) override;
    void ShowUseForExtension(bool show) override;
    void ShowUseForFilename(bool show) override;
    void UpdateUseForExtension() override;
    void UpdateUseForFilename() override;
    bool IsASCIIChecked() const override;
    void UpdateFlags(bool save) override;
    int FindListItem(const QString& text) const override;

private:
    QTreeWidget* m_list = nullptr;
    QCheckBox* m_forFilename = nullptr;
    QCheckBox* m_forExtension = nullptr;
    QLabel* m_typeLabel = nullptr;
    QRadioButton* m_ascii = nullptr;
    QRadioButton* m_binary = nullptr;
};
