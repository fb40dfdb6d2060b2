// The global options dialog: the tree of the options every session of a
// client shares, with the pages of every installed client and of the
// protocol modules. It edits the configuration in place and saves nothing;
// the caller keeps or reverts the edit.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/base/unknown.h"
#include "protocols/modules/protocol_pages.h"
#include "widgets/property_tree/property_tree_dialog.h"

class GlobalConfig;
class GlobalGeneralPage;
class GlobalWebBrowserPage;
class IOpenOptionsDialog;
class VFileTypeManager;
class VIconManager;

// The one map of the process, so that the dialog reopens as it was left.
VPropertyPageStateMap& GlobalOptionsPageStates();

// What a client hands the dialog, in the order the dialog takes it.
struct GlobalOptionsArgs {
    const char* colorSchemeName = "";
    bool trayEnabled = true;
    bool menuBarLocked = false;
    bool toolbarLocked = false;
    int32_t blinkInterval = 100;
    bool printing = false;
    bool configurationFolderFixed = false;
    bool* fileTypesChanged = nullptr;   // out, may be null
    VFileTypeManager* fileTypes = nullptr;
    VIconManager* icons = nullptr;
    QWidget* parent = nullptr;
    bool tftpWarning = false;
};

class GlobalOptionsDialogBase : public VPropertyTreeDialog {
    Q_OBJECT
public:
    GlobalOptionsDialogBase(GlobalConfig& config, const char* colorSchemeName, bool trayEnabled, bool menuBarLocked,
                            bool toolbarLocked, int32_t blinkInterval, bool printing, bool configurationFolderFixed,
                            bool* fileTypesChanged, VFileTypeManager* fileTypes, VIconManager* icons,
                            QWidget* parent, bool tftpWarning);
    ~GlobalOptionsDialogBase() override;

    GlobalGeneralPage* GeneralPage() const { return general_; }
    // Null without the terminal pages.
    GlobalWebBrowserPage* WebBrowserPage() const { return webBrowser_; }

private:
    // Made and kept until the dialog goes; `parent` null for a top-level page.
    template <class P>
    P* Add(P* page, VPropertyTreePage* parent);
    void AddTerminalPages(GlobalConfig& config, bool printing, bool tftpWarning, const char* colorSchemeName,
                          int32_t blinkInterval);
    void AddFileTransferPages(GlobalConfig& config, VFileTypeManager* fileTypes, VIconManager* icons,
                              bool* fileTypesChanged);

    // In creation order; deleted in reverse.
    std::vector<VPropertyTreePage*> pages_;
    GlobalGeneralPage* general_ = nullptr;
    GlobalWebBrowserPage* webBrowser_ = nullptr;
    VUnknownPointer<IProtocolPages> protocolPages_;
};

class GlobalOptionsDialog : public GlobalOptionsDialogBase {
    Q_OBJECT
public:
    GlobalOptionsDialog(GlobalConfig& config, const char* colorSchemeName, bool trayEnabled, bool menuBarLocked,
                        bool toolbarLocked, int32_t blinkInterval, bool printing, bool configurationFolderFixed,
                        bool* fileTypesChanged, VFileTypeManager* fileTypes, VIconManager* icons, QWidget* parent,
                        bool tftpWarning);
    ~GlobalOptionsDialog() override;
};

// 1 for OK, 2 for Cancel (also when too many dialogs are open to show it),
// 7 when another program changed the options under it. `open`, when given,
// holds the running dialog and is null again once it has closed.
int RunGlobalOptionsDialog(GlobalConfig& config, const GlobalOptionsArgs& args, IOpenOptionsDialog** open);
