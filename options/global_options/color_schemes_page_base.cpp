#include "options/global_options/color_schemes_page_base.h"

#include <cstring>

#include "config/model/global_config.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"
#include "options/session_options/color_scheme_editor.h"
#include "options/session_options/new_color_scheme_dialog.h"

namespace {

const uint32_t kMessageExists = 0x613800EDu;
const uint32_t kMessageDelete = 0x6138011Du;
const int kOpaque = 255;

// Built in: never deleted; "System" follows the desktop and is not edited.
const char* const kFixedSchemes[] = {"Monochrome", "Traditional", kSystemScheme};

}  // namespace

GlobalColorSchemesPageBase::GlobalColorSchemesPageBase(GlobalConfig& config, int32_t blinkInterval)
    : config_(config), blinkInterval_(blinkInterval)
{
    schemes_.Assign(config.GetColorSchemes());
}

int GlobalColorSchemesPageBase::FindSchemeIndex(const char* name) const
{
    for (int i = 0; i < schemes_.Count(); ++i)
        if (strcmp(schemes_.At(i).GetName().GetString(), name) == 0)
            return i;
    return 0;
}

void GlobalColorSchemesPageBase::OnSelchangeSchemesList()
{
    std::string name = GetSelectedSchemeName().toStdString();
    bool fixed = false;
    for (const char* each : kFixedSchemes)
        fixed = fixed || name == each;
    EnableDeleteButton(!fixed);
    EnableEditButton(name != kSystemScheme);
}

void GlobalColorSchemesPageBase::OnEditScheme()
{
    if (!IsEditEnabled())
        return;
    std::string name = GetSelectedSchemeName().toStdString();
    int index = FindSchemeIndex(name.c_str());
    ProfileColorScheme scheme = schemes_.At(index);
    const ColorScheme opened = scheme.GetValue();
    if (RunColorSchemeEditor(scheme, blinkInterval_, this) != 1 || scheme.GetValue() == opened)
        return;
    schemes_.Replace(index, scheme);
    modified_ = true;
}

void GlobalColorSchemesPageBase::OnNewScheme()
{
    VString name;
    if (RunNewColorSchemeDialog(name, this) != 1)
        return;
    if (!CheckColorSchemeName(name.GetString()))
        return;
    if (schemes_.Contains(name.GetString())) {
        VReportMessageParams message(kMessageExists);
        message.AddArgument(name.GetString());
        VReportMessageBoxNoParent(message, kBoxOk | kBoxIconWarning, nullptr);
        return;
    }
    std::string current = GetSelectedSchemeName().toStdString();
    ProfileColorScheme scheme = schemes_.At(FindSchemeIndex(current.c_str()));
    scheme.SetName(name.GetString());
    if (RunColorSchemeEditor(scheme, blinkInterval_, this) != 1)
        return;
    schemes_.Append(scheme);
    AddSchemeItem(QString::fromUtf8(name.GetString()));
    modified_ = true;
}

void GlobalColorSchemesPageBase::OnDeleteScheme()
{
    VReportMessageParams question(kMessageDelete);
    if (VReportMessageBoxNoParent(question, kBoxOkCancel | kBoxIconWarning, nullptr) != kResultOk)
        return;
    std::string name = GetSelectedSchemeName().toStdString();
    schemes_.RemoveAt(FindSchemeIndex(name.c_str()));
    RemoveSelectedItem();
    SetCurrentRow(0);
    OnSelchangeSchemesList();
    modified_ = true;
}

void GlobalColorSchemesPageBase::WriteTransparency(int active, int inactive)
{
    int storedActive = config_.GetNumber("Active Window Alpha Transparency") & 0xFF;
    int storedInactive = config_.GetNumber("Inactive Window Alpha Transparency") & 0xFF;
    if ((storedActive == kOpaque && active < kOpaque) || (storedInactive == kOpaque && inactive < kOpaque))
        config_.SetFlag("Alpha Transparency", true);
    config_.SetNumber("Active Window Alpha Transparency", active);
    config_.SetNumber("Inactive Window Alpha Transparency", inactive);
}

void GlobalColorSchemesPageBase::WriteSchemes()
{
    if (!modified_)
        return;
    // Saving makes every scheme's saved copy what the store now holds, so
    // a later cancel of the dialog has nothing of the list to put back.
    config_.GetColorSchemes().Assign(schemes_);
    config_.GetColorSchemes().Save(nullptr, true);
}
