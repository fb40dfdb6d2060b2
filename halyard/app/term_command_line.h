// The terminal client's own options. The generic splitter takes /F; this
// takes /MENU_TOOLBAR and /ARG, then the options read from the front of the
// items, and leaves the first item that is not one of them (a session or an
// ad-hoc connection) with everything after it.
#pragma once

#include <QStringList>

class QPoint;

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/reports/report_message.h"

class GlobalConfig;
class IPacket;

namespace Halyard {

const uint32_t kMessageInvalidSessions = 0xA1000036;
const uint32_t kMessageOptionNeedsArgument = 0xA1000037;
const uint32_t kMessageMaxColumnsHigh = 0xA1000038;
const uint32_t kMessageMaxColumnsLow = 0xA1000039;
const uint32_t kMessageOptionNeedsGlobals = 0xA100003A;
const uint32_t kMessagePositionCount = 0xA100003B;
const uint32_t kMessagePositionParse = 0xA100003C;
const uint32_t kMessageArgumentMissing = 0xE1040039;

// The range /MAX_COLUMNS accepts.
const int kMaxColumnsLowest = 132;
const int kMaxColumnsHighest = 32000;

using CommandLineItems = std::vector<std::string>;

// /MENU_TOOLBAR and every /ARG taken out of `items`; false with
// kMessageArgumentMissing in `report` when one lacks its value.
bool TakeScriptArguments(CommandLineItems& items, std::string& menuToolbar, std::vector<std::string>& arguments,
                         VReportMessageParams& report);

// A command line handed to a running instance travels as a list: a 32-bit
// count, then each argument with its 32-bit length. Reading fails on a count
// beyond what the datagram holds.
void WriteForwardedArguments(IPacket& packet, const std::vector<std::string>& arguments);
bool ReadForwardedArguments(IPacket& packet, std::vector<std::string>& arguments);

class TermCommandLine {
public:
    TermCommandLine();

    // Where the parser's messages go (a message box in the program); each
    // is shown at once and parsing goes on or stops by the option's rule.
    void SetMessageSink(std::function<void(VReportMessageParams&)> sink) { m_sink = std::move(sink); }
    // Whether the stored colour schemes hold one of the name (none: no scheme).
    void SetSchemeLookup(std::function<bool(const std::string&)> lookup) { m_schemeExists = std::move(lookup); }

    // Consumes options from the front of `items`. The global configuration
    // (may be null: the options that need it are refused with a message)
    // receives /POS and /NOSAVE. `startFolder` resolves a relative /SCRIPT.
    void Parse(CommandLineItems& items, GlobalConfig* global, bool& firewall, std::string& firewallName,
               std::vector<std::string>& sessionNames, std::vector<std::string>& logNames,
               const std::string& startFolder = std::string());

    // The arguments (without the program) of a copy of this program that
    // opens 22 pixels off the stored position (or off `from`, the corner of
    // the window that asked), with this run's display switches, then `extra`
    // unchanged: one argument each, never one text split again.
    QStringList BuildRelaunchArguments(GlobalConfig* global, const QStringList& extra,
                                       const QPoint* from = nullptr) const;

    int GetMaxColumns() const { return m_maxColumns; }
    void SetMaxColumns(int columns) { m_maxColumns = columns; }
    const std::string& GetTitleBar() const { return m_titleBar; }
    std::string TakeTabText();
    const std::string& GetScriptPath() const { return m_scriptPath; }
    void SetScriptPath(const std::string& path) { m_scriptPath = path; }
    int GetScriptArgumentCount() const { return int(m_scriptArguments.size()); }
    std::string GetScriptArgument(int index) const;
    void SetScriptArguments(const std::vector<std::string>& arguments) { m_scriptArguments = arguments; }
    // Split at blanks and tabs, quotes grouping and removed, empty tokens kept.
    void SetScriptArgumentsFromText(const std::string& text);

    bool IsMenuOff() const { return m_menuOff; }
    bool IsToolbarOff() const { return m_toolbarOff; }
    bool IsNoSave() const { return m_noSave; }
    bool IsNoSelect() const { return m_noSelect; }
    bool IsPositionGiven() const { return m_positionGiven; }
    // The first window has a place of its own: /POS, or the /POS_INTERNAL
    // the instance that started this one gave.
    bool IsWindowPositionGiven() const { return m_positionGiven || m_internalPosition; }
    bool IsConnectDialogOnly() const { return m_connectDialogOnly; }
    bool IsQuickConnectDialogOnly() const { return m_quickConnectDialogOnly; }
    const std::string& GetColorScheme() const { return m_colorScheme; }
    const std::string& GetSettingsFile() const { return m_settingsFile; }
    // 0 import, 1 export.
    int GetDirection() const { return m_direction; }
    const std::string& GetInclude() const { return m_include; }
    const std::string& GetExclude() const { return m_exclude; }

private:
    void Show(uint32_t code, const std::vector<std::string>& arguments = {});
    bool ParsePosition(CommandLineItems& items, GlobalConfig* global, bool internal);
    bool ParseSettingsFile(CommandLineItems& items, const char* option, int direction);

    std::function<void(VReportMessageParams&)> m_sink;
    std::function<bool(const std::string&)> m_schemeExists;
    std::string m_titleBar;
    std::string m_tabText;
    std::string m_scriptPath;
    std::vector<std::string> m_scriptArguments;
    bool m_menuOff = false;
    bool m_toolbarOff = false;
    bool m_noSave = false;
    bool m_noSelect = false;
    bool m_positionGiven = false;
    bool m_internalPosition = false;
    int m_maxColumns = kMaxColumnsHighest;
    bool m_connectDialogOnly = false;
    bool m_quickConnectDialogOnly = false;
    std::string m_colorScheme;
    std::string m_settingsFile;
    int m_direction = 1;
    std::string m_include;
    std::string m_exclude;
};

}  // namespace Halyard
