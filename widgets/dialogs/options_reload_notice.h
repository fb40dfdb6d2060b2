// A running options dialog told of a reload of the global options under
// it: the warning over it, then the dialog ends with the code that makes
// its runner open it again.
//
//   OptionsReloadNotice notice(dialog);
//   ReloadGlobalConfig(&notice, config);
#pragma once

#include "config/model/global_config.h"

class VDialog;

class OptionsReloadNotice : public IOpenOptionsDialog {
public:
    explicit OptionsReloadNotice(VDialog* dialog) : m_dialog(dialog) {}

    void EndForReload(VReportMessageParams& warning) override;

private:
    VDialog* m_dialog;   // not owned
};
