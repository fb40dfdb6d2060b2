#include "protocols/widgets/firewall_combo.h"

#include <QComboBox>

#include "config/model/firewall_config.h"
#include "protocols/modules/ssh_library_setup.h"
#include "foundation/reports/report_message.h"
#include "ui/common/dialogs/message_box.h"
#include "ui/common/environment/ui_texts.h"
#include "ui/common/helpers/combo_helpers.h"
#include "ui/common/helpers/string_bridges.h"

namespace {

SelectSessionDialogHook g_selectSession = nullptr;
FirewallPropertiesHook g_firewallProperties = nullptr;

QString DisplayText(const VString& firewall)
{
    VString path;
    return ToQString(SplitSessionFirewallName(firewall.GetString(), path) ? path : firewall);
}

}  // namespace

void SetSelectSessionDialogHook(SelectSessionDialogHook hook) { g_selectSession = hook; }
void SetFirewallPropertiesHook(FirewallPropertiesHook hook) { g_firewallProperties = hook; }

VStringArray ReadFirewallList()
{
    VStringArray list;
    list.Add("None");
    if (VProfileKey* root = GetApplicationHookTable().configRoot) {
        VStringArray names = ListFirewalls(*root);
        for (unsigned i = 0; i < names.GetCount(); i++)
            list.Add(names[i]);
    }
    return list;
}

void SelectFirewallInCombo(QComboBox* combo, const VString& firewall)
{
    QString text = DisplayText(firewall);
    int index = combo->findText(text, Qt::MatchFixedString);
    if (index < 0) {
        combo->addItem(text);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

void FillFirewallCombo(QComboBox* combo, const VStringArray& list, const VString& firewall)
{
    combo->clear();
    FillComboFromStringArray(combo, list, firewall, true);
    combo->addItem(ToQString(GetSelectSessionItemText()));
    SelectFirewallInCombo(combo, firewall);
}

void FillPageFirewallCombo(QComboBox* combo, const VStringArray& list, const VString& firewall, int& sessionIndex)
{
    VStringArray shown = list;
    VString path;
    VString selected = firewall;
    sessionIndex = -1;
    if (SplitSessionFirewallName(firewall.GetString(), path)) {
        sessionIndex = int(shown.GetCount());
        shown.Add(path);
        selected = path;
    }
    shown.Add(GetSelectSessionItemText());
    shown.Add(GetNewItemText());
    combo->clear();
    FillComboFromStringArray(combo, shown, selected, true);
}

void HandleFirewallComboSelection(VString& firewallName, const QString& chosen, QWidget* parent, QComboBox* combo,
                                  const VStringArray& list, int& sessionIndex, const char*, uint16_t)
{
    (void)list;
    if (chosen == ToQString(GetSelectSessionItemText())) {
        VString path;
        if (g_selectSession && g_selectSession(parent, path)) {
            firewallName = VString("Session:") + path;
            sessionIndex = combo->count();
        }
        SelectFirewallInCombo(combo, firewallName);
        return;
    }
    if (chosen == ToQString(GetNewItemText())) {
        VString name;
        if (!g_firewallProperties) {
            VReportMessageParams report(kMsgNoFirewallProperties);
            VReportMessageBox(parent, report, 0x30, nullptr);
        } else if (g_firewallProperties(parent, name)) {
            firewallName = name;
        }
        SelectFirewallInCombo(combo, firewallName);
        return;
    }
    VStringFromQString(firewallName, chosen);
}

void HandlePanelFirewallSelection(bool& busy, VString& firewallName, const QString& chosen, QWidget* parent,
                                  QComboBox* combo, const VStringArray& list, uint16_t port)
{
    if (busy)
        return;
    busy = true;
    int index = 1;
    HandleFirewallComboSelection(firewallName, chosen, parent, combo, list, index, " ", port);
    busy = false;
}
