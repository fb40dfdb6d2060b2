/*
 * Puts warning texts together from report codes, asks the user and turns the button into a bool
 * that says whether to go on. The algorithm question is a plain message box; the DNS question is a
 * WarningDialog whose check box goes back into the global settings.
 */
#include "connection/dialogs/option_confirmations.h"

#include "connection/dialogs/warning_dialog.h"
#include "foundation/reports/report_message.h"
#include "ssh/settings/ssh2_global_config.h"
#include "widgets/dialogs/message_box.h"

namespace {

const uint32_t kNoCipherWarning = 0xA1120043;
const uint32_t kNoMacWarning = 0xA1120044;
const uint32_t kUseAnyway = 0x61120045;
const uint32_t kInsecureDnsWarning = 0xA1120010;
const uint32_t kInsecureDnsTitle = 0x611200C9;

// Yes and No, the warning icon, No the default.
const unsigned kYesNoWarningDefaultNo = 0x134;

}  // namespace

bool ConfirmWeakAlgorithms(bool noCipher, bool noMac)
{
    // With both flags set the text is the cipher warning, the MAC warning and the question, parted
    // by blank lines; with neither, the question is still asked.
    VString text;
    if (noCipher) {
        text += VReportMessageParams(kNoCipherWarning).GetText();
        text += "\n\n";
    }
    if (noMac) {
        text += VReportMessageParams(kNoMacWarning).GetText();
        text += "\n\n";
    }
    text += VReportMessageParams(kUseAnyway).GetText();
    return VMessageBoxNoParent(text.GetString(), kYesNoWarningDefaultNo, nullptr) != kResultNo;
}

bool ConfirmInsecureDnsSpn(QWidget* parent, const QString& spn, SSH2GlobalConfig* global)
{
    if (global->IsSuppressFqdnWarning() || !spn.contains("$(FQDN)"))
        return true;
    VReportMessageParams warning(kInsecureDnsWarning);
    WarningDialog dialog(warning, QString::fromUtf8(VReportMessageParams(kInsecureDnsTitle).GetOneLineTextTrimmed()),
                         parent);
    const int result = dialog.DoModal();
    global->SetSuppressFqdnWarning(dialog.IsSuppressChecked());
    return result == kResultOk;
}
