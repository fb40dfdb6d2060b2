/*
 * Assembles the global options dialog from its pages and runs it modally. The constructor adds the
 * General and firewall pages in every case, the terminal and file-transfer pages only when that
 * client is available, and the protocol modules' pages when a factory is registered. Pages made
 * here are recorded in one list, which the destructor deletes from the end; the modules' pages are
 * released through the object that made them. RunGlobalOptionsDialog wraps one run of the dialog
 * and reduces its result to three values.
 */
#include "options/global_options/global_options_dialog.h"

#include "config/model/global_config.h"
#include "config/model/protocol_registry.h"
#include "config/model/sibling_programs.h"
#include "widgets/dialogs/options_reload_notice.h"
#include "options/global_options/configuration_paths_page.h"
#include "options/global_options/default_session_page.h"
#include "options/global_options/color_schemes_page.h"
#include "options/global_options/file_transfer_page.h"
#include "options/global_options/firewall_page.h"
#include "options/global_options/global_ansi_color_page.h"
#include "options/global_options/file_types_page.h"
#include "options/global_options/filters_page.h"
#include "options/global_options/global_appearance_page.h"
#include "options/global_options/tabs_page.h"
#include "options/global_options/ftp_page.h"
#include "options/global_options/general_page.h"
#include "options/global_options/printing_page.h"
#include "options/global_options/terminal_advanced_page.h"
#include "options/global_options/terminal_page.h"
#include "options/global_options/tftp_page.h"
#include "options/global_options/page_form.h"
#include "options/global_options/sound_page.h"
#include "options/global_options/tls_page.h"
#include "options/global_options/transfer_advanced_page.h"
#include "options/global_options/transfer_options_page.h"
#include "options/global_options/view_page.h"
#include "options/global_options/web_browser_page.h"

namespace {

const uint32_t kTextTitle = 0x61380085u;

}  // namespace

// Allocated on first use and never deleted, so the reference stays valid until the process ends,
// whatever the order in which other statics are destroyed.
VPropertyPageStateMap& GlobalOptionsPageStates()
{
    static VPropertyPageStateMap* states = new VPropertyPageStateMap();
    return *states;
}

// Records the page for deletion and links it into the tree, under the parent or at the top level.
// It returns the page with its own type, so the result can be kept as general_ or passed as the
// parent of later pages, which means a parent has to be added before its sub-pages.
template <class P>
P* GlobalOptionsDialogBase::Add(P* page, VPropertyTreePage* parent)
{
    pages_.push_back(page);
    if (parent)
        parent->AddSubPage(page);
    else
        AddPage(page);
    return page;
}

// The title is a temporary that lives until the base constructor returns. The general page is made
// first because the two pages after it hang below it.
GlobalOptionsDialogBase::GlobalOptionsDialogBase(GlobalConfig& config, const char* colorSchemeName, bool trayEnabled,
                                                 bool menuBarLocked, bool toolbarLocked, int32_t blinkInterval,
                                                 bool printing, bool configurationFolderFixed,
                                                 bool* fileTypesChanged, VFileTypeManager* fileTypes, VIconManager* icons,
                                                 QWidget* parent, bool tftpWarning)
    : VPropertyTreeDialog(OneLineMessage(kTextTitle).c_str(), &GlobalOptionsPageStates(), parent)
{
    setObjectName("GlobalOptionsDialog");
    general_ = Add(new GlobalGeneralPage(config, trayEnabled, menuBarLocked, toolbarLocked), nullptr);
    Add(new GlobalConfigurationPathsPage(configurationFolderFixed), general_);
    Add(new GlobalAutoSessionPage(config, blinkInterval), general_);
    if (IsTerminalClientAvailable())
        AddTerminalPages(config, printing, tftpWarning, colorSchemeName, blinkInterval);
    if (IsFileClientAvailable())
        AddFileTransferPages(config, fileTypes, icons, fileTypesChanged);
    Add(new GlobalNewFirewallPage(), nullptr);
    // Without a registered factory protocolPages_ stays empty, and the destructor tests for that.
    // The factory is called while this base class is still being constructed, so a virtual call it
    // makes on the dialog cannot reach an override in GlobalOptionsDialog.
    if (CreateGlobalPagesFn factory = GetProtocolModuleRegistry().GetGlobalPagesFactory())
        protocolPages_ = VUnknownPointer<IProtocolPages>(
            static_cast<IProtocolPages*>(factory(static_cast<IPropertyTreeDialog*>(this))));
}

// Builds a tree three levels deep: the ANSI colour and colour scheme pages sit below the
// appearance page, which sits below the terminal page like the rest.
void GlobalOptionsDialogBase::AddTerminalPages(GlobalConfig& config, bool printing, bool tftpWarning,
                                               const char* colorSchemeName, int32_t blinkInterval)
{
    VPropertyTreePage* terminal = Add(new GlobalTerminalEmulationPage(config), nullptr);
    VPropertyTreePage* appearance = Add(new GlobalAppearancePage(config), terminal);
    Add(new GlobalAnsiColorPage(config), appearance);
    Add(new GlobalColorSchemesPage(config, colorSchemeName, blinkInterval), appearance);
    Add(new GlobalTabsPage(config), terminal);
    Add(new GlobalPrintingPage(&config.GetPrinterConfig(), printing), terminal);
    // Made with the terminal pages, never shown.
    webBrowser_ = new GlobalWebBrowserPage();
    // Put in the list directly because Add would also place it in the tree. This entry is what
    // gets it deleted with the other pages.
    pages_.push_back(webBrowser_);
    Add(new GlobalTFTPPage(config, tftpWarning), terminal);
    Add(new GlobalTerminalAdvancedPage(config), terminal);
}

void GlobalOptionsDialogBase::AddFileTransferPages(GlobalConfig& config, VFileTypeManager* fileTypes,
                                                   VIconManager* icons, bool* fileTypesChanged)
{
    VPropertyTreePage* fileTransfer = Add(new GlobalFileTransferPage(config), nullptr);
    VPropertyTreePage* options = Add(new GlobalOptionsPage(config), fileTransfer);
    Add(new GlobalAdvancedOptionsPage(config), options);
    Add(new GlobalViewPage(config), fileTransfer);
    Add(new GlobalFtpPage(config), fileTransfer);
    Add(new GlobalSslPage(&config), fileTransfer);
    Add(new GlobalSoundPage(&config), fileTransfer);
    // The page needs both managers. GlobalOptionsArgs leaves them null by default, and then the
    // file types page is left out.
    if (fileTypes && icons)
        Add(new GlobalFileTypesPage(fileTypes, icons, fileTypesChanged), fileTransfer);
    Add(new GlobalFilterPage(), fileTransfer);
}

GlobalOptionsDialogBase::~GlobalOptionsDialogBase()
{
    // The modules' pages go first, with the object that made them.
    if (protocolPages_) {
        // Called while the dialog and its own pages still exist, and before the pointer to the
        // pages object is given up.
        protocolPages_->ReleasePages(this);
        protocolPages_ = VUnknownPointer<IProtocolPages>();
    }
    // A sub-page is always created after its parent, so going backwards deletes it first: ANSI
    // colours, then appearance, then terminal. This happens before the base destructor runs, and a
    // deleted QObject takes itself off its parent's list, so no page is deleted twice.
    for (auto it = pages_.rbegin(); it != pages_.rend(); ++it)
        delete *it;
}

GlobalOptionsDialog::GlobalOptionsDialog(GlobalConfig& config, const char* colorSchemeName, bool trayEnabled,
                                         bool menuBarLocked, bool toolbarLocked, int32_t blinkInterval,
                                         bool printing, bool configurationFolderFixed, bool* fileTypesChanged,
                                         VFileTypeManager* fileTypes, VIconManager* icons, QWidget* parent,
                                         bool tftpWarning)
    : GlobalOptionsDialogBase(config, colorSchemeName, trayEnabled, menuBarLocked, toolbarLocked, blinkInterval,
                              printing, configurationFolderFixed, fileTypesChanged, fileTypes, icons, parent,
                              tftpWarning)
{
}

GlobalOptionsDialog::~GlobalOptionsDialog() = default;

// The caller's pointer is valid only while DoModal runs. It refers to a local object, so it is set
// just before the call and cleared right after it, ahead of the notice's destruction.
int RunGlobalOptionsDialog(GlobalConfig& config, const GlobalOptionsArgs& args, IOpenOptionsDialog** open)
{
    GlobalOptionsDialog dialog(config, args.colorSchemeName, args.trayEnabled, args.menuBarLocked,
                               args.toolbarLocked, args.blinkInterval, args.printing, args.configurationFolderFixed,
                               args.fileTypesChanged, args.fileTypes, args.icons, args.parent, args.tftpWarning);
    // Declared after the dialog it points to, so it is destroyed before it.
    OptionsReloadNotice notice(&dialog);
    if (open)
        *open = &notice;
    int result = dialog.DoModal();
    if (open)
        *open = nullptr;
    // Any result other than OK or No becomes Cancel, so callers have just three values to handle.
    return result == kResultOk || result == kResultNo ? result : kResultCancel;
}
