/*
 * Builds the constant tables that describe the main window's menus and lists which actions each
 * toolbar style shows. Small row builders fill one ActionSpec for each kind of connection,
 * BuildMenus groups the rows into menus, and the accessors hand out one shared copy made on first
 * use. Menus, submenu rows and toolbar layouts refer to each other only by object name. The
 * compiler can't check those strings, so renaming an action or a menu means changing every place
 * that spells its name.
 */
#include "portage/mainframe/main_frame_actions.h"

#include "portage/mainframe/main_frame.h"
#include "portage/mainframe/main_frame_commands.h"

namespace {

using C = IMainFrameCommands;

// A row is a separator because its name is null, so code that walks the rows has to test the name
// before it compares or prints it.
ActionSpec Sep()
{
    // The values are positional and must follow the field order of ActionSpec. The list stops
    // before iconText, which keeps its default of null; a field added in the middle of the struct
    // would shift the values in each of these builders.
    return ActionSpec{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, kConnectNone, nullptr, nullptr};
}

// The argument carries the "menu:" prefix followed by the name of a MenuSpec. For example
// "menu:menuNew" in the File menu stands for the entry pushed as "menuNew", and the two spellings
// must agree after the prefix.
ActionSpec Sub(const char* menu)
{
    return ActionSpec{menu, nullptr, nullptr, nullptr, nullptr, nullptr, false, kConnectNone, nullptr, nullptr};
}

// The last three parameters have defaults because many rows need only text and tips. They are
// positional, so a row with an icon but no shortcut must pass nullptr for keys first, as the
// Disconnect row does, and a checkable row must give both keys and icons.
ActionSpec Bound(const char* name, const char* text, const char* status, const char* tip, const char* keys = nullptr,
                 const char* icons = nullptr, bool checkable = false)
{
    // Both member pointers stay null, since the target is the active child window and changes with
    // it. Code that handles kConnectBound must not call through command or slot.
    return ActionSpec{name, text, status, tip, keys, icons, checkable, kConnectBound, nullptr, nullptr};
}

// There is no checkable parameter: a row made here is a plain command without a check mark. Keys
// and icons have no defaults, so nullptr is written out where a row has none.
ActionSpec App(const char* name, const char* text, const char* status, const char* tip, const char* keys,
               const char* icons, AppCommand command)
{
    // Only command is filled and slot stays null. The connection value tells which of the two
    // member pointers may be used, so the two must be set together.
    return ActionSpec{name, text, status, tip, keys, icons, false, kConnectApp, command, nullptr};
}

// The counterpart of App for slots of MainFrame. It takes a checkable argument because the show
// and hide entries of the View menu and the Tabs entry of the Window menu carry a check mark.
ActionSpec Frame(const char* name, const char* text, const char* status, const char* tip, const char* keys,
                 const char* icons, bool checkable, FrameCommand slot)
{
    return ActionSpec{name, text, status, tip, keys, icons, checkable, kConnectFrame, nullptr, slot};
}

// Returns a fresh vector at each call, so it is meant to be reached through MainFrameMenus, which
// keeps one result. The order of the push_back calls is the menu order, and a submenu has to come
// after the menu named as its parent.
std::vector<MenuSpec> BuildMenus()
{
    std::vector<MenuSpec> menus;
    // A null parent puts a menu in the menu bar. Connect takes its key as "cmd:18" instead of
    // literal text, and MainFrameBase::GetCommandShortcut answers Alt+C for 18, so a change there
    // reaches this row as well. Recent Session is written out as a raw ActionSpec because none of
    // the row builders makes a kConnectNone row with text and a status tip.
    menus.push_back({"menuFile", "&File", nullptr, {
        Sub("menu:menuNew"),
        Bound("actionFileOpen", "&Open", "Open a file or directory", "Open", "Ctrl+O"),
        Bound("actionFileOpenWith", "Open Wit&h...", "Open a file or directory with a specified application",
              "Open With..."),
        Sep(),
        App("actionFileConnect", "&Connect...", "Connect to a site in the session database", "Connect", "cmd:18",
            "Connect.png", &C::OnFileConnect),
        App("actionFileQuickConnect", "&Quick Connect...", "Connect to an FTP site giving minimal information",
            "Quick Connect", "Alt+Q", "QuickConnect.png", &C::OnFileQuickConnect),
        App("actionFileOpenURL", "O&pen URL...", "Connect to a remote FTP server using a URL", "Open URL", nullptr,
            "OpenURL.png", &C::OnFileOpenURL),
        Bound("actionFileReconnect", "&Reconnect", "Establish the connection to the disconnected FTP server",
              "Reconnect", nullptr, "Reconnect.png,Reconnect_24.png,Reconnect_32.png"),
        Sep(),
        Bound("actionFileDisconnect", "&Disconnect", "Disconnect from the FTP server", "Disconnect", nullptr,
              "Disconnect.png,Disconnect_24.png,Disconnect_32.png"),
        Bound("actionFileClose", "Clo&se", "Close the connection to the FTP server and the active window", "Close",
              "Ctrl+F4"),
        Sep(),
        Bound("actionFileDelete", "D&elete", "Delete the selected items", "Delete", "Del", "Delete.png"),
        Bound("actionFileRename", "Rena&me", "Rename the selected file or directory", "Rename"),
        Bound("actionFileProperties", "Proper&ties", "Display the attributes of the selected item", "Properties",
              nullptr, "Properties.png"),
        Sep(),
        Bound("actionFileChangeDirectory", "Chan&ge Directory...", "Select a different directory",
              "Change Directory", "Ctrl+G"),
        Sep(),
        Sub("menu:menuOpenBookmark"),
        Bound("actionFileAddBookmark", "Add Boo&kmark", "Adds a bookmark to the current path", nullptr, "Ctrl+B"),
        Bound("actionFileManageBookmarks", "Manage &Bookmarks...", "Opens the Manage Bookmarks dialog", nullptr,
              "Ctrl+Shift+O"),
        Sep(),
        Bound("actionFileDownload", "Down&load", "Download the selected items", "Download", nullptr,
              "Download.png"),
        Bound("actionFileManualDownload", "M&anual Download...", "Download a specified item", "Manual Download",
              nullptr, "ManualDownload.png"),
        Bound("actionFileUpload", "&Upload", "Upload the selected files", "Upload", nullptr, "Upload.png"),
        Bound("actionFileManualUpload", "Ma&nual Upload...", "Upload a specified item", "Manual Upload"),
        Bound("actionFileResume", "Resume Trans&fer", "Resume an interrupted file transfer", "Resume", nullptr,
              "Resume.png"),
        Sep(),
        ActionSpec{"actionRecentSession", "Recent Session", "Open this session", nullptr, nullptr, nullptr, false,
                   kConnectNone, nullptr, nullptr},
        Sep(),
        Frame("actionFileExit", "E&xit", "Quit the application", "Exit", nullptr, nullptr, false,
              &MainFrame::OnFileExit),
    }});
    // The parent must repeat the name of the File menu exactly. The place within that menu comes
    // from the "menu:menuNew" row there, not from the position of this entry in the vector.
    menus.push_back({"menuNew", "Ne&w", "menuFile", {
        Bound("actionFileNewFolder", "&Folder...", "Create a new directory", "Create Directory"),
        Bound("actionFileNewFile", "Fil&e", "Create a new file", "Create File"),
    }});
    // The table gives this menu no rows, yet the entry is needed: the File menu has a
    // "menu:menuOpenBookmark" row that must find a menu of this name.
    menus.push_back({"menuOpenBookmark", "Open &Bookmark", "menuFile", {}});
    // Cut, Copy, Paste and Select All use the "std:" names rather than fixed key text. Alt+G and
    // Alt+M are literals that match what GetCommandShortcut returns for 44 and 45, so changing a
    // key on one side alone makes the two differ.
    menus.push_back({"menuEdit", "&Edit", nullptr, {
        Frame("actionEditCut", "C&ut", "Cut the selection and put it on the Clipboard", "Cut", "std:Cut", "Cut.png",
              false, &MainFrame::OnEditCut),
        Frame("actionEditCopy", "&Copy", "Copy the selection and put it on the Clipboard", "Copy", "std:Copy",
              "Copy.png", false, &MainFrame::OnEditCopy),
        Frame("actionEditPaste", "&Paste", "Insert Clipboard contents", "Paste", "std:Paste", "Paste.png", false,
              &MainFrame::OnEditPaste),
        Sep(),
        Frame("actionEditGotoTransferQueue", "&Go to Transfer Queue", "Go to the Transfer Queue or Session Window",
              nullptr, "Alt+G", nullptr, false, &MainFrame::OnEditGotoTransferSessionWindow),
        Frame("actionEditGotoSessionManager", "Go &to Session Manager", "Go to the Session Manager or Session Window",
              nullptr, "Alt+M", nullptr, false, &MainFrame::OnEditGotoSessionManager),
        Sep(),
        Bound("actionEditCopyURL", "C&opy URL", "Copy the URL of the selection to the Clipboard", "Copy URL",
              nullptr, "CopyURL.png"),
        Bound("actionEditCopyPath", "Copy Pat&h", "Copy the path of the selection to the Clipboard", "Copy Path",
              nullptr, "CopyPath.png"),
        Bound("actionEditSetInitialDirectory", "&Set Initial Directory",
              "Store the selected path as the initial directory", "Set Initial Directory"),
        Sep(),
        Bound("actionEditSelectAll", "Select &All", "Select all items in the window", "Select All", "std:SelectAll",
              "SelectAll.png"),
        Bound("actionEditInvertSelection", "&Invert Selection",
              "Reverse which items are selected and which are not", "Invert Selection", nullptr,
              "InvertSelection.png"),
    }});
    // Rows that show or hide something are checkable, while Stop and Refresh are one-shot commands
    // and are not. The bars and panes belong to the main window and go to its slots; the folder
    // tree, log and dot files are bound to the active child, so their check marks have to follow
    // whichever child is active.
    menus.push_back({"menuView", "&View", nullptr, {
        Frame("actionViewToolbar", "&Toolbar", "Show or hide the toolbar", "Toggle Toolbar", nullptr, nullptr, true,
              &MainFrame::OnViewToolbar),
        Frame("actionViewConnectBar", "Co&nnect Bar", "Show or hide the connect bar", "Connect Bar", nullptr,
              nullptr, true, &MainFrame::OnViewConnectBar),
        Frame("actionViewStatusBar", "Status &Bar", "Show or hide the status bar", "Toggle Status Bar", nullptr,
              nullptr, true, &MainFrame::OnViewStatusBar),
        Frame("actionViewLocalWindow", "Lo&cal Window", "Show or hide the local window", "Toggle Local Window",
              nullptr, nullptr, true, &MainFrame::OnViewLocalWindow),
        Frame("actionViewTransferQueue", "Transfer &Queue", "Show or hide transfer queue", "Transfer Queue", nullptr,
              nullptr, true, &MainFrame::OnViewTransferQueue),
        Frame("actionViewSessionManager", "Sessio&n Manager", "Show or hide session manager", "Session Manager",
              nullptr, nullptr, true, &MainFrame::OnViewSessionManager),
        Sep(),
        Bound("actionViewFolderTree", "Folder T&ree", "Show or hide the folder tree view", "Folder Tree", "Ctrl+T",
              "FolderTree.png", true),
        Bound("actionViewLog", "L&og", "Show or hide the log window", "Log", "Ctrl+L", "Log.png", true),
        Sep(),
        Bound("actionViewDotFiles", "Dot File&s", "Show or hide files marked as hidden or system files",
              "Dot Files", nullptr, "DotFiles.png", true),
        Sep(),
        Bound("actionViewStop", "Sto&p", "Stop the current operation", "Stop", nullptr, "Stop.png"),
        Bound("actionViewRefresh", "Re&fresh", "Refresh folder information", "Refresh", "F5", "Refresh.png"),
    }});
    // Built as a local variable because Bound has no parameter for iconText. The 24-pixel file
    // comes first in the list and therefore makes the icon.
    ActionSpec sessionOptions = Bound("actionOptionsSessionOptions", "&Session Options...",
                                      "Display session options dialog", "Session Options", nullptr,
                                      "SessionOptions_24.png,SessionOptions_32.png");
    // A shorter caption than the menu text, without the mnemonic mark and the dots. The newer
    // toolbar layout shows this action.
    sessionOptions.iconText = "Options";
    // Checkable, so the state can be seen as well as changed. Both toolbar layouts name this
    // action, which is why it gets a short caption too.
    ActionSpec usePgp = Bound("actionOptionsUsePgp", "Use &PGP For All Transfers",
                              "Enable or disable usage of PGP commands when transferring files for this session.",
                              "Use PGP For All Transfers", nullptr, "UsePgpForAllTransfers.png", true);
    usePgp.iconText = "Use PGP";
    // The braces copy the two local rows into the vector, so their iconText has to be set before
    // this statement; a later change to the locals would not reach the menu.
    menus.push_back({"menuOptions", "&Options", nullptr, {
        sessionOptions,
        App("actionOptionsGlobalOptions", "&Global Options...", "Display global options dialog", "Global Options",
            nullptr, "GlobalOptions.png", &C::OnOptionsGlobalOptions),
        Sep(),
        usePgp,
    }});
    // Rows that work on a connected session, such as Quote Command, Substitute User and Public-Key
    // Assistant, are bound to the active child. The others are application commands connected
    // once. Choosing the wrong builder for a new row decides whether it follows the active window.
    menus.push_back({"menuTools", "&Tools", nullptr, {
        App("actionToolsQuickSynchronize", "&Quick Synchronize...",
            "Compare files and directories between local and remote machines", "Quick Synchronize", "Alt+S",
            "QuickSynchronize.png", &C::OnToolsQuickSynchronize),
        App("actionToolsSynchronize", "&Synchronize...",
            "Start a synchronize operation from settings stored in the database", "Synchronize", "Alt+Shift+S",
            nullptr, &C::OnToolsSynchronize),
        Sep(),
        Bound("actionToolsQuoteCommand", "Q&uote Command...", "Send a command directly to the FTP server",
              "Quote Command", "Ctrl+U", "QuoteCommand.png"),
        Sep(),
        Bound("actionToolsSubstituteUser", "Su&bstitute User...", "Change logon to another user", "Change Logon"),
        Sep(),
        App("actionToolsCreatePublicKey", "&Create Public Key...", "Display Public Key Wizard",
            "Create Public Key...", nullptr, nullptr, &C::OnToolsKeyGenerationWizard),
        App("actionToolsConvertPrivateKey", "Convert Private Key to &OpenSSH Format...",
            "Convert Tarnwick generated key", "Convert Private Key to OpenSSH Format...", nullptr, nullptr,
            &C::OnToolsConvertPrivateKey),
        Bound("actionToolsPublicKeyAssistant", "&Public-Key Assistant...",
              "Use the Public Key Assistant to manage public keys on the server", "Remote Keys", nullptr,
              "PublicKeyAssistant.png"),
        Sep(),
        App("actionToolsManageAgentKeys", "Ma&nage Agent Keys...", "Manage the keys stored in the agent",
            "Manage Agent Keys", nullptr, nullptr, &C::OnToolsManageAgentKeys),
        Sep(),
        App("actionToolsChangeConfigPassphrase", "Change Configuration Passp&hrase...",
            "Change the configuration passphrase", "Change Configuration Passphrase", nullptr, nullptr,
            &C::OnToolsChangeConfigPassphrase),
        Sep(),
        App("actionToolsExportSettings", "E&xport Settings...", "Export sessions and configuration settings to a file",
            "Export settings", nullptr, nullptr, &C::OnToolsExportSettings),
        App("actionToolsImportSettings", "I&mport Settings...",
            "Import sessions and configuration settings from a file", "Import settings", nullptr, nullptr,
            &C::OnToolsImportSettings),
    }});
    // Tabs is the one checkable row here and has neither tips nor a key. Window List is a
    // placeholder with both member pointers null, so nothing may be invoked through it.
    menus.push_back({"menuWindow", "&Window", nullptr, {
        Frame("actionWindowCascade", "&Cascade", "Arrange windows so that they overlap", "Cascade Windows", nullptr,
              "Cascade.png", false, &MainFrame::OnWindowCascade),
        Frame("actionWindowTile", "Ti&le", "Arrange windows as non-overlapping tiles", "Tile Windows", nullptr,
              "Tile.png", false, &MainFrame::OnWindowTile),
        Frame("actionWindowSingleTabGroup", "&Single Tab Group", "Arrange sessions in a single group",
              "Single Tab Group", nullptr, "SingleTabGroup.png", false, &MainFrame::OnWindowSingleTabGroup),
        Frame("actionWindowTabHorizontally", "Tab &Horizontally", "Arrange sessions in two horizontal groups",
              "Tab Horizontally", nullptr, "TabHorizontally.png", false, &MainFrame::OnWindowTabHorizontally),
        Frame("actionWindowTabVertically", "Tab &Vertically", "Arrange sessions in two vertical groups",
              "Tab Vertically", nullptr, "TabVertically.png", false, &MainFrame::OnWindowTabVertically),
        Frame("actionWindowTabs", "&Tabs", nullptr, nullptr, nullptr, nullptr, true, &MainFrame::OnWindowTabs),
        ActionSpec{"actionWindowList", "Window List", nullptr, nullptr, nullptr, nullptr, false, kConnectNone,
                   nullptr, nullptr},
    }});
    // Apart from the separators, the rows are application commands, so Help does not depend on a
    // child window being active.
    menus.push_back({"menuHelp", "&Help", nullptr, {
        App("actionHelpTopics", "&Help Topics", "List Help topics", "Help Topics", nullptr,
            "Help.png,Help_24.png,Help_32.png", &C::OnHelp),
        Sep(),
        App("actionHelpWebPage", "Portage &Web Page...", "Display the product web page", nullptr, nullptr, nullptr,
            &C::OnHelpWebPage),
        App("actionHelpContactSupport", "Contact &Support...", "Display the Tarnwick Software contact support page.",
            nullptr, nullptr, nullptr, &C::OnHelpContactSupport),
        App("actionHelpForum", "Tarnwick Software &Forum...", "Display the Tarnwick Software forum page", nullptr,
            nullptr, nullptr, &C::OnHelpForumsPage),
        Sep(),
        App("actionHelpAbout", "&About Portage...", "Displays program information, version number, and copyright",
            "About", nullptr, nullptr, &C::OnHelpAbout),
    }});
    // The parent is deliberately not null, since null would add this menu to the menu bar. Back
    // and Forward have no tips at all, so a reader of the table must accept null for both the
    // status tip and the tool tip.
    menus.push_back({"menuGoTo", "&Go To", "", {
        Bound("actionGoBack", "&Back", nullptr, nullptr),
        Bound("actionGoForward", "&Forward", nullptr, nullptr),
        Sep(),
        Bound("actionGoParent", "&Parent", "Move the current selection one level up", "Up One Level"),
        Bound("actionGoHome", "&Home", "Changes current directory to the initial directory", nullptr),
        Bound("actionGoRoot", "&Root", "Changes current directory to the root directory", nullptr),
        Sep(),
        // The list's folder menu binds it while it shows the menu.
        ActionSpec{"actionGoFolderInBrowser", "F&older in Browser", "Launches the current directory in Browser",
                   nullptr, nullptr, nullptr, false, kConnectNone, nullptr, nullptr},
    }});
    return menus;
}

}  // namespace

const std::vector<MenuSpec>& MainFrameMenus()
{
    // A function-local static is built on the first call and, by the language rules, only once
    // even if threads race. The returned reference therefore stays valid and unchanged until the
    // program's statics are destroyed.
    static const std::vector<MenuSpec> menus = BuildMenus();
    return menus;
}

// An action that has no menu row must be listed here to exist at all. The classic toolbar names
// "actionCDUp", and no menu contains it, so removing this row would leave that toolbar entry
// without an action.
const std::vector<ActionSpec>& MainFrameLooseActions()
{
    static const std::vector<ActionSpec> actions = {
        Bound("actionCDUp", "CD Up", "Move the current selection one level up", "Up One Level", "Backspace",
              "CDUp.png"),
    };
    return actions;
}

// Returns a new list for each call, so the caller may change it freely. Each entry points to a
// string literal and needs no freeing. An entry without a leading "@" that is not "|" must match
// the name of a row in the tables above.
std::vector<const char*> ToolbarLayout(bool classic, bool halyard)
{
    std::vector<const char*> items;
    if (!classic) {
        // The newer layout has eight fixed entries, then the launcher if wanted, then four closing
        // ones: 12 entries without halyard and 13 with it.
        items = {"@connect", "actionFileReconnect", "actionFileDisconnect", "|", "@sync",
                 "actionOptionsSessionOptions", "@tools", "actionOptionsUsePgp"};
        // Must run before the closing entries are added, because the launcher belongs ahead of the
        // spacer. It joins the preceding group and gets no separator of its own.
        if (halyard)
            items.push_back("@halyard");
        items.insert(items.end(), {"@spacer", "@bar", "|", "actionHelpTopics"});
        return items;
    }
    // The classic layout begins with 23 entries and closes with a separator and Help, which makes
    // 25, or 27 with the launcher.
    items = {"@manager", "actionFileQuickConnect", "actionFileReconnect", "actionFileDisconnect", "@bar", "|",
             "actionEditCut", "actionEditCopy", "actionEditPaste", "|", "actionViewRefresh", "actionViewStop", "|",
             "actionFileDelete", "actionFileProperties", "|", "actionViewFolderTree", "actionCDUp", "|",
             "actionToolsQuickSynchronize", "actionToolsPublicKeyAssistant", "|", "actionOptionsUsePgp"};
    // The launcher brings its own separator here. Without it, the Help separator follows the PGP
    // action directly, so two separators never stand side by side.
    if (halyard)
        items.insert(items.end(), {"|", "@halyard"});
    items.insert(items.end(), {"|", "actionHelpTopics"});
    return items;
}
