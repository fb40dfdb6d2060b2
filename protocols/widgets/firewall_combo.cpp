#include "protocols/widgets/firewall_combo.h"

#include <QComboBox>

#include "config/model/firewall_config.h"
#include "protocols/modules/ssh_library_setup.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/environment/ui_texts.h"
#include "widgets/helpers/combo_helpers.h"
#include "widgets/helpers/string_bridges.h"

namespace {

SelectSessionDialogHook g_selectSession = nullptr;
FirewallPropertiesHook g_firewallProperties = nullptr;

VString FirewallDisplayName(const VString& firewall)
{
    VString path;
    return SplitSessionFirewallName(firewall.GetString(), path) ? path : firewall;
}

QString DisplayText(const VString& firewall) { return ToQString(FirewallDisplayName(firewall)); }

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
                                  const VStringArray& list, int& sessionIndex, const char* host, uint16_t port)
{
    bool select = chosen == ToQString(GetSelectSessionItemText());
    bool isNew = chosen == ToQString(GetNewItemText());
    if (!select && !isNew) {
        VString text;
        VStringFromQString(text, chosen);
        bool listed = false;
        for (unsigned i = 0; i < list.GetCount() && !listed; i++)
            listed = list[i].CompareNoCase(text.GetString()) == 0;
        firewallName = listed ? text : VString("Session:") + text;
        return;
    }
    int position = sessionIndex;
    VString text;
    bool chose = false;
    if (select) {
        chose = g_selectSession && g_selectSession(parent, text, host, port);
    } else if (!g_firewallProperties) {
        VReportMessageParams report(kMsgNoFirewallProperties);
        VReportMessageBox(parent, report, 0x30, nullptr);
    } else {
        chose = g_firewallProperties(parent, text);
    }
    if (chose) {
        // The one session entry sits just before the fixed entries.
        if (position < 0)
            position = combo->findText(ToQString(GetSelectSessionItemText()), Qt::MatchFixedString);
        else
            combo->removeItem(position);
        if (position < 0)
            position = combo->count();
        firewallName = select ? VString("Session:") + text : text;
        combo->insertItem(position, ToQString(text));
    } else {
        text = FirewallDisplayName(firewallName);
    }
    combo->setCurrentIndex(combo->findText(ToQString(text), Qt::MatchFixedString));
    sessionIndex = select ? position : -1;
}

void HandlePanelFirewallSelection(bool& busy, VString& firewallName, const QString& chosen, QWidget* parent,
                                  QComboBox* combo, const VStringArray& list, uint16_t port)
{
    if (busy)
        return;
    busy = true;
    // The panels keep no index: the session entry is the one item that is
    // neither a listed firewall nor a fixed entry.
    int index = -1;
    for (int i = 0; i < combo->count() && index < 0; i++) {
        VString text;
        VStringFromQString(text, combo->itemText(i));
        bool listed = text == GetSelectSessionItemText() || text == GetNewItemText();
        for (unsigned j = 0; j < list.GetCount() && !listed; j++)
            listed = list[j].CompareNoCase(text.GetString()) == 0;
        if (!listed)
            index = i;
    }
    HandleFirewallComboSelection(firewallName, chosen, parent, combo, list, index, " ", port);
    busy = false;
}
