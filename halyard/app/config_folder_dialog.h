// Asked at start-up when the configuration folder cannot be used: the
// user types or browses for a folder that exists or can be made and can be
// written; Cancel ends the program.
#pragma once

#include <string>

#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class QLineEdit;
class QIcon;

namespace Halyard {

class ConfigFolderBase {
public:
    // The typed text with its path macros expanded ("~" the home folder).
    static VString Expand(const std::string& text);
    // The explanation shown above the edit, for the application name.
    static VString Explanation(const char* application);
    // Makes the folder and proves it can be written; false with the reason
    // (denied or not valid, naming the folder) in `report`.
    static bool Validate(const std::string& text, VString& folder, VReportMessageParams& report);
};

class ConfigFolderDialog : public VDialog {
    Q_OBJECT
public:
    ConfigFolderDialog(const VString& initial, const QIcon& icon, QWidget* parent = nullptr);

    // The accepted folder, expanded.
    VString GetFolder() const;
    void OnOK() override;

    // Shows a refused folder's reason; a box by default.
    virtual void ShowRefusal(VReportMessageParams& report);

private slots:
    void OnBrowse();

private:
    QLineEdit* m_edit;
};

}  // namespace Halyard
