#include <cstdint>

#include "config/model/global_option_rows.h"

// Defaults nothing else names are settled here: intervals and sizes of 0
// mean "none"/"the window's own", the toolbar and icon choices follow the
// file client's, and the tab background colours are -1, "no colour".
const OptionRow kTerminalRows[] = {
    // Connections and sessions.
    TW_FLAG("Auto Reconnect", 0),
    TW_NUMBER("Auto Reconnect Interval", 5),
    TW_FLAG("Exit When Last Session Is Disconnected", 0),
    TW_FLAG("Disable Close", 0),
    TW_FLAG("Serialize Connections", 0),
    TW_FLAG("Reuse Disconnected Tabs", 1),
    TW_FLAG("Suppress Different Geometry Dialog", 0),
    TW_FLAG("Suppress Disconnect All Prompt", 0),
    TW_FLAG("Save Session Window State", 0),
    // "<tab group>,<session path>" per open session, in tab order.
    TW_OF_KIND("Remembered Sessions List V2", kList),

    // Status bar and indicators.
    TW_FLAG("Show Inactivity Status", 0),
    TW_NUMBER("Inactivity Timeout Value", 5000),
    TW_FLAG("Show Status Indicators", 1),
    TW_NUMBER("Status Indicator Style", 0),
    {"Status Indicator Width", kNumber, 2, nullptr, 0, kClamp, 1, 10},
    TW_FLAG("Never Show Seconds", 0),
    TW_FLAG("Show Cursor Position Indicator", 1),
    TW_FLAG("Show Window Size Indicator", 1),
    TW_FLAG("Show Elapsed Time", 0),

    // Command window.
    TW_NUMBER("Max Chat Window History", 200),
    {"Show Chat Window", kFlag, 0, "Chat Window", 0, kOlderName, 0, 0},
    TW_FLAG("Swap Enter and Ctrl+Enter in Command Window", 0),
    TW_FLAG("Enable Send Chat To All Tabs On Startup", 0),
    TW_NUMBER("Chat Window Height", 0),

    // Mouse, clipboard and terminal view.
    TW_FLAG("Enable Print Screen Key", 0),
    TW_FLAG("Clip On Resize", 0),
    TW_TEXT("Clipboard Data Format", ""),
    TW_FLAG("Hide Mouse Pointer On Keypress", 1),
    TW_FLAG("Paste On Middle Button", 0),
    TW_FLAG("Paste On Right Button", 1),
    TW_FLAG("Right Click Popup Shown", 0),
    TW_FLAG("Copy On Select", 0),
    TW_FLAG("Open URL with CTRL+click", 1),
    TW_FLAG("Focus Does Not Affect Blink", 0),
    TW_FLAG("Execute Escape Sequence", 0),
    TW_FLAG("Suppress Execute Escape Sequence Exit Codes", 0),
    TW_FLAG("Disable Resize", 0),
    TW_FLAG("Horizontal Scrollbar", 0),
    TW_FLAG("Vertical Scrollbar", 1),
    TW_NUMBER("View Left Margin", 3),

    // Printing, transfers, scripts and logs.
    TW_NUMBER("Eject Page Interval", 0),
    TW_FLAG("ZModem Upload ASCII", 0),
    TW_FLAG("Kermit Upload ASCII", 0),
    {"Disable All Scripting", kFlag, 0, nullptr, kReadOnly, kNoRule, 0, 0},
    {"Script MRU Count", kNumber, 10, nullptr, 0, kClamp, 0, 10},
    TW_TEXT("Last Script Run", ""),
    TW_TEXT("Terminal Log File", ""),
    TW_FLAG("Log Uses Generic Write Flag", 0),
    TW_NUMBER("Line Send Delay", 5),
    TW_NUMBER("Character Send Delay", 0),

    // The TFTP server: started only from the menu unless the user asks.
    TW_NUMBER("TFTP Server Start Option", 2),
    TW_TEXT("TFTP Server Upload Directory", ""),
    TW_TEXT("TFTP Server Download Directory", ""),
    TW_TEXT("Tftp Log File", ""),
    {"Tftp Server Port", kPort, 69, nullptr, 0, kNoRule, 0, 0},
    TW_FLAG("Restrict Connections To TFTP Server", 0),

    // Main window.
    TW_FLAG("User Button Bar", 0),
    TW_NUMBER("Button Bar Location", 0),
    {"Active Window Alpha Transparency", kNumber, 255, nullptr, 0, kLowByte, 0, 0},
    {"Inactive Window Alpha Transparency", kNumber, 255, nullptr, 0, kLowByte, 0, 0},
    TW_FLAG("Alpha Transparency", 0),
    {"X Position", kEdgeOffset, 0, "0", 0, kNoRule, 0, 0},
    {"Y Position", kEdgeOffset, 0, "0", 0, kNoRule, 0, 0},
    TW_OF_KIND("Window Placement", kPlacement),
    TW_FLAG("Show Session Tabs", 1),
    TW_NUMBER("Toolbar Style", 2),
    TW_FLAG("Use Small Size Toolbar Icons", 1),
    TW_TEXT("Menu Toolbar File", ""),
    TW_FLAG("HTTP Use Registry Entry", 1),
    TW_TEXT("HTTP Browser Application", ""),
    TW_FLAG("Use Default Session Color On Startup", 0),

    // Tabs.
    {"Min Tab Width", kNumber, 40, nullptr, 0, kClamp, 20, INT32_MAX},
    TW_NUMBER("Double Click Action", 0),
    TW_NUMBER("Tab Location", 0),
    TW_FLAG("Confirm Close Multiple Tabs", 0),
    TW_FLAG("Enable Tab Switching History", 0),
    TW_OF_KIND("Halyard Tab State V2", kTabState),
    TW_NUMBER("Connected Color", 0x28C828),
    TW_NUMBER("Disconnected Color", 0x0000FF),
    TW_NUMBER("New Input Color", 0xFF0000),
    TW_NUMBER("Inactivity Color", 0x00FFFF),
    TW_NUMBER("Locked Color", 0xAAAAAA),
    TW_NUMBER("Background Connected Color", -1),
    TW_NUMBER("Background Disconnected Color", -1),
    TW_NUMBER("Background New Input Color", -1),
    TW_NUMBER("Background Inactivity Color", -1),
};

const size_t kTerminalRowCount = sizeof kTerminalRows / sizeof kTerminalRows[0];
