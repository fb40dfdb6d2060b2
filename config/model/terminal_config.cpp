/*
 * Holds the terminal settings of one session as profile values that are loaded from a key and
 * saved to it. A table ties members to the names of their stored values. Load gives each member
 * its stored value or a default and then applies the rules that involve several values, such as
 * size limits and older value names. The printer port's values stand outside the table, so saving,
 * comparing, committing, reverting and copying handle them in an extra step. Two character map
 * tables come from files named in the settings and are read again when those names change. The
 * last part converts window positions to text and back and picks the button bar, where a temporary
 * name hides the lasting one.
 */
#include "config/model/terminal_config.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/model/ansi_colors.h"
#include "config/model/config_passphrase.h"
#include "config/model/global_config.h"
#include "config/model/printer_config.h"
#include "config/model/config_library_setup.h"
#include "config/model/terminal_option_tables.h"
#include "config/path_variables.h"

namespace {

// Upper bound of both idle timeouts, about 115 days.
const int kMaxIdleSeconds = 9999999;
// The face of the library's default terminal font.
VLogFont DefaultFont()
{
    VStringI family;
    int pixels = 0;
    GetDefaultTerminalFontOrBuiltIn(family, pixels);
    // The provider's size is a pixel height: without it the font had no size at all.
    return pixels > 0 ? VLogFont(pixels, family.GetString()) : VLogFont(family.GetString());
}

// Tells whether a value exists at all, which a loaded member cannot, because it holds its default
// when nothing is stored. Without a key the answer is false.
bool Stored(VProfileKey* key, const char* name)
{
    DWORD value = 0;
    return key && VProfileDword::Read(key, name, value);
}

// Writes to the flag only when the value exists, so the caller's preset serves as the default.
bool StoredFlag(VProfileKey* key, const char* name, bool& on)
{
    DWORD value = 0;
    if (!key || !VProfileDword::Read(key, name, value))
        return false;
    on = value != 0;
    return true;
}

// A value moved by a load rule is written back at the next save.
template <class T>
void Hold(VProfile<T>& member, T value)
{
    // A value that already fits is left alone, so loading a session that obeys the rules causes no
    // rewriting.
    if (member.GetValue() != value)
        SetRewrittenValue(member, value);
}

// A normal window the program places itself; the record has no
// constructor of its own.
VWindowPlacement DefaultPlacement()
{
    VWindowPlacement placement;
    // A field added to the record must be set here as well, or it would start with an
    // indeterminate value.
    placement.length = sizeof placement;
    placement.flags = 0;
    placement.showCommand = 1;
    placement.minX = placement.minY = placement.maxX = placement.maxY = 0;
    placement.left = placement.top = placement.right = placement.bottom = 0;
    return placement;
}

}  // namespace

// A marker rather than the name of a bar. The button bar methods compare with it regardless of
// letter case.
const char TerminalConfig::kUseCurrentBar[] = "<use current>";

TerminalGlobals TerminalGlobals::FromGlobalConfig() { return FromGlobalConfig(GetGlobalConfig()); }

TerminalGlobals TerminalGlobals::FromGlobalConfig(GlobalConfig* global)
{
    TerminalGlobals globals;
    // Without a global configuration the limits, delays and positions keep the defaults of
    // TerminalGlobals.
    if (!global)
        return globals;
    globals.maxColumns = global->GetNumber("Max Columns");
    globals.maxScrollback = global->GetNumber("Max Scrollback Buffer Size");
    // The delays are taken over only when the option exists, so that a missing option leaves the
    // default in place. The two limits above are read without this test.
    if (global->FindOption("Line Send Delay"))
        globals.lineSendDelay = global->GetNumber("Line Send Delay");
    if (global->FindOption("Character Send Delay"))
        globals.characterSendDelay = global->GetNumber("Character Send Delay");
    // GetEdgeOffset fills in the offset, and its result is inverted here: true means the offset is
    // not counted from the left or the top.
    globals.initialXFromLeft = !global->GetEdgeOffset("X Position", globals.initialX);
    globals.initialYFromTop = !global->GetEdgeOffset("Y Position", globals.initialY);
    return globals;
}

// Connects each listed member with the name of its stored value. Changing a name here makes
// sessions saved under it fall back to the default. A new setting needs an entry here and a load
// in one of the Load methods; the entry alone gives it no default. The closing entry must stay
// last, because ApplyModifiedFrom walks the table until it meets a negative offset.
TW_PROFILE_TABLE_BEGIN
const VProfileMemberEntry TerminalConfig::kMembers[] = {
    TW_PROFILE_MEMBER(TerminalConfig, m_emulation, "Emulation"),
    TW_PROFILE_MEMBER(TerminalConfig, m_ansiColor, "ANSI Color"),
    TW_PROFILE_MEMBER(TerminalConfig, m_schemeOverridesAnsi, "Color Scheme Overrides Ansi Color"),
    TW_PROFILE_MEMBER(TerminalConfig, m_alternateKeyboard, "Use Alternate Keyboard"),
    TW_PROFILE_MEMBER(TerminalConfig, m_keymapName, "Keymap Name"),
    TW_PROFILE_MEMBER(TerminalConfig, m_keymapFilename, "Keymap Filename"),
    TW_PROFILE_MEMBER(TerminalConfig, m_keymap, kSessionKeymapValue),
    TW_PROFILE_MEMBER(TerminalConfig, m_rows, "Rows"),
    TW_PROFILE_MEMBER(TerminalConfig, m_cols, "Cols"),
    TW_PROFILE_MEMBER(TerminalConfig, m_scrollback, "Scrollback"),
    TW_PROFILE_MEMBER(TerminalConfig, m_resizeMode, "Resize Mode"),
    TW_PROFILE_MEMBER(TerminalConfig, m_terminalType, "Terminal Type"),
    TW_PROFILE_MEMBER(TerminalConfig, m_useTerminalType, "Use Terminal Type"),
    TW_PROFILE_MEMBER(TerminalConfig, m_useAnswerback, "Use Answerback"),
    TW_PROFILE_MEMBER(TerminalConfig, m_answerback, "Answerback"),
    TW_PROFILE_MEMBER(TerminalConfig, m_displayTab, "Display Tab"),
    TW_PROFILE_MEMBER(TerminalConfig, m_displayTabString, "Display Tab String"),
    TW_PROFILE_MEMBER(TerminalConfig, m_localEcho, "Local Echo"),
    TW_PROFILE_MEMBER(TerminalConfig, m_strip8thBit, "Strip 8th Bit"),
    TW_PROFILE_MEMBER(TerminalConfig, m_ignoreTitleChange, "Ignore Window Title Change Requests"),
    TW_PROFILE_MEMBER(TerminalConfig, m_copyRtf, "Copy to clipboard as RTF and plain text"),
    TW_PROFILE_MEMBER(TerminalConfig, m_crToCrlf, "Translate Incoming CR To CRLF"),
    TW_PROFILE_MEMBER(TerminalConfig, m_lineSendDelay, "Line Send Delay"),
    TW_PROFILE_MEMBER(TerminalConfig, m_charSendDelay, "Character Send Delay"),
    TW_PROFILE_MEMBER(TerminalConfig, m_keyboardCharSendDelay, "Keyboard Char Send Delay"),
    TW_PROFILE_MEMBER(TerminalConfig, m_waitForPrompt, "Wait For Prompt"),
    TW_PROFILE_MEMBER(TerminalConfig, m_waitForPromptTimeout, "Wait For Prompt Timeout"),
    TW_PROFILE_MEMBER(TerminalConfig, m_cursorKeyMode, "Cursor Key Mode"),
    TW_PROFILE_MEMBER(TerminalConfig, m_lineWrap, "Line Wrap"),
    TW_PROFILE_MEMBER(TerminalConfig, m_newlineMode, "Newline Mode"),
    TW_PROFILE_MEMBER(TerminalConfig, m_keypadMode, "Keypad Mode"),
    TW_PROFILE_MEMBER(TerminalConfig, m_columnSwitching, "Enable 80-132 Column Switching"),
    TW_PROFILE_MEMBER(TerminalConfig, m_cursorKeySwitching, "Enable Cursor Key Mode Switching"),
    TW_PROFILE_MEMBER(TerminalConfig, m_keypadSwitching, "Enable Keypad Mode Switching"),
    TW_PROFILE_MEMBER(TerminalConfig, m_lineWrapSwitching, "Enable Line Wrap Mode Switching"),
    TW_PROFILE_MEMBER(TerminalConfig, m_alternateScreenSwitching, "Enable Alternate Screen Switching"),
    TW_PROFILE_MEMBER(TerminalConfig, m_emacsMode, "Emacs Mode"),
    TW_PROFILE_MEMBER(TerminalConfig, m_emacsMode8Bit, "Emacs Mode 8 Bit"),
    TW_PROFILE_MEMBER(TerminalConfig, m_preserveAltGr, "Preserve Alt-Gr"),
    TW_PROFILE_MEMBER(TerminalConfig, m_mapBackspace, "Map Backspace"),
    TW_PROFILE_MEMBER(TerminalConfig, m_mapDelete, "Map Delete"),
    TW_PROFILE_MEMBER(TerminalConfig, m_cuaCopyPaste, "CUA Copy Paste"),
    TW_PROFILE_MEMBER(TerminalConfig, m_audioBell, "Audio Bell"),
    TW_PROFILE_MEMBER(TerminalConfig, m_visualBell, "Visual Bell"),
    TW_PROFILE_MEMBER(TerminalConfig, m_closeOnDisconnect, "Close On Disconnect"),
    TW_PROFILE_MEMBER(TerminalConfig, m_clearOnDisconnect, "Clear On Disconnect"),
    TW_PROFILE_MEMBER(TerminalConfig, m_jumpScroll, "Jump Scroll"),
    TW_PROFILE_MEMBER(TerminalConfig, m_minimizeDrawing, "Minimize Drawing While Jump Scrolling"),
    TW_PROFILE_MEMBER(TerminalConfig, m_scrollToClear, "Scroll To Clear"),
    TW_PROFILE_MEMBER(TerminalConfig, m_scrollOnOutput, "Scroll To Bottom On Output"),
    TW_PROFILE_MEMBER(TerminalConfig, m_scrollOnKeypress, "Scroll To Bottom On Keypress"),
    TW_PROFILE_MEMBER(TerminalConfig, m_shiftForcesLocalMouse, "Shift Forces Local Mouse Operations"),
    TW_PROFILE_MEMBER(TerminalConfig, m_wheelToRemote, "Send Scroll Wheel Events To Remote"),
    TW_PROFILE_MEMBER(TerminalConfig, m_autoReconnect, "Auto Reconnect"),
    TW_PROFILE_MEMBER(TerminalConfig, m_positionCursorOnClick, "Position Cursor on Left Click"),
    TW_PROFILE_MEMBER(TerminalConfig, m_idleCheck, "Idle Check"),
    TW_PROFILE_MEMBER(TerminalConfig, m_idleString, "Idle String"),
    TW_PROFILE_MEMBER(TerminalConfig, m_idleTimeout, "Idle Timeout"),
    TW_PROFILE_MEMBER(TerminalConfig, m_idleNoopCheck, "Idle NO-OP Check"),
    TW_PROFILE_MEMBER(TerminalConfig, m_idleNoopTimeout, "Idle NO-OP Timeout"),
    TW_PROFILE_MEMBER(TerminalConfig, m_useWordDelimiters, "Use Word Delimiter Chars"),
    TW_PROFILE_MEMBER(TerminalConfig, m_wordDelimiters, "Word Delimiter Chars"),
    TW_PROFILE_MEMBER(TerminalConfig, m_showChatWindow, "Show Chat Window"),
    TW_PROFILE_MEMBER(TerminalConfig, m_horizontalScrollbar, "Horizontal Scrollbar"),
    TW_PROFILE_MEMBER(TerminalConfig, m_verticalScrollbar, "Vertical Scrollbar"),
    TW_PROFILE_MEMBER(TerminalConfig, m_userButtonBar, "User Button Bar"),
    TW_PROFILE_MEMBER(TerminalConfig, m_disableResize, "Disable Resize"),
    TW_PROFILE_MEMBER(TerminalConfig, m_userButtonBarName, "User Button Bar Name"),
    TW_PROFILE_MEMBER(TerminalConfig, m_alwaysOnTop, "AlwaysOnTop"),
    TW_PROFILE_MEMBER(TerminalConfig, m_useTitleBar, "Use Title Bar"),
    TW_PROFILE_MEMBER(TerminalConfig, m_titleBar, "Title Bar"),
    TW_PROFILE_MEMBER(TerminalConfig, m_usePosition, "Use Position"),
    TW_PROFILE_MEMBER(TerminalConfig, m_xPosition, "X Position"),
    TW_PROFILE_MEMBER(TerminalConfig, m_yPosition, "Y Position"),
    TW_PROFILE_MEMBER(TerminalConfig, m_xFromLeft, "X Position Relative Left"),
    TW_PROFILE_MEMBER(TerminalConfig, m_yFromTop, "Y Position Relative Top"),
    TW_PROFILE_MEMBER(TerminalConfig, m_isFullScreen, "Is Full Screen"),
    TW_PROFILE_MEMBER(TerminalConfig, m_colorScheme, "Color Scheme"),
    TW_PROFILE_MEMBER(TerminalConfig, m_normalFont, "Normal Font v2"),
    TW_PROFILE_MEMBER(TerminalConfig, m_narrowFont, "Narrow Font v2"),
    TW_PROFILE_MEMBER(TerminalConfig, m_useNarrowFont, "Use Narrow Font"),
    TW_PROFILE_MEMBER(TerminalConfig, m_outputTransformer, "Output Transformer Name"),
    TW_PROFILE_MEMBER(TerminalConfig, m_unicodeLineDrawing, "Use Unicode Line Drawing"),
    TW_PROFILE_MEMBER(TerminalConfig, m_drawLinesGraphically, "Draw Lines Graphically"),
    TW_PROFILE_MEMBER(TerminalConfig, m_blinkingCursor, "Blinking Cursor"),
    TW_PROFILE_MEMBER(TerminalConfig, m_cursorStyle, "Cursor Style"),
    TW_PROFILE_MEMBER(TerminalConfig, m_useCursorColor, "Use Cursor Color"),
    TW_PROFILE_MEMBER(TerminalConfig, m_cursorColor, "Cursor Color"),
    TW_PROFILE_MEMBER(TerminalConfig, m_keywordSet, "Keyword Set"),
    TW_PROFILE_MEMBER(TerminalConfig, m_highlightReverse, "Highlight Reverse Video"),
    TW_PROFILE_MEMBER(TerminalConfig, m_highlightBold, "Highlight Bold"),
    TW_PROFILE_MEMBER(TerminalConfig, m_highlightColor, "Highlight Color"),
    TW_PROFILE_MEMBER(TerminalConfig, m_useGlobalAnsiColors, "Use Global ANSI Colors"),
    TW_PROFILE_MEMBER(TerminalConfig, m_ansiColors, "ANSI Color RGB"),
    TW_PROFILE_MEMBER(TerminalConfig, m_defaultScs, "Default SCS"),
    TW_PROFILE_MEMBER(TerminalConfig, m_userFontMap, "User Font Map"),
    TW_PROFILE_MEMBER(TerminalConfig, m_userLineDrawingMap, "User Line Drawing Map"),
    TW_PROFILE_MEMBER(TerminalConfig, m_customLogConnect, "Custom Log Message Connect"),
    TW_PROFILE_MEMBER(TerminalConfig, m_customLogDisconnect, "Custom Log Message Disconnect"),
    TW_PROFILE_MEMBER(TerminalConfig, m_customLogEachLine, "Custom Log Message Each Line"),
    TW_PROFILE_MEMBER(TerminalConfig, m_logOnlyCustom, "Log Only Custom"),
    TW_PROFILE_MEMBER(TerminalConfig, m_logPrompt, "Log Prompt"),
    TW_PROFILE_MEMBER(TerminalConfig, m_logAppend, "Log Mode"),
    TW_PROFILE_MEMBER(TerminalConfig, m_startLogOnConnect, "Start Log Upon Connect"),
    TW_PROFILE_MEMBER(TerminalConfig, m_rawLog, "Raw Log"),
    TW_PROFILE_MEMBER(TerminalConfig, m_newLogAtMidnight, "New Log File At Midnight"),
    TW_PROFILE_MEMBER(TerminalConfig, m_uniqueLogName, "Generate Unique Log File Name When File In Use"),
    TW_PROFILE_MEMBER(TerminalConfig, m_logMultipleSessions, "Log Multiple Sessions"),
    TW_PROFILE_MEMBER(TerminalConfig, m_useGlobalPrint, "Use Global Print Settings"),
    TW_PROFILE_MEMBER(TerminalConfig, m_ejectPageInterval, "Eject Page Interval"),
    TW_PROFILE_MEMBER(TerminalConfig, m_xmodemPacketSize, "XModem Send Packet Size"),
    TW_PROFILE_MEMBER(TerminalConfig, m_disableZmodem, "Disable ZModem"),
    TW_PROFILE_MEMBER(TerminalConfig, m_zmodemCrc32, "ZModem Uses 32 Bit CRC"),
    TW_PROFILE_MEMBER(TerminalConfig, m_zmodemForce1024, "Force 1024 for ZModem"),
    TW_PROFILE_MEMBER(TerminalConfig, m_zmodemEncodesDel, "ZModem Encodes DEL"),
    TW_PROFILE_MEMBER(TerminalConfig, m_zmodemLowerCase, "ZModem Force All Caps Filenames to Lower Case on Upload"),
    TW_PROFILE_MEMBER(TerminalConfig, m_zmodemReceiveCommand, "ZModem Receive Command"),
    TW_PROFILE_MEMBER(TerminalConfig, m_zmodemInitOnUpload, "Send Zmodem Init When Upload Starts"),
    TW_PROFILE_MEMBER(TerminalConfig, m_waitForStringsIgnoresColor, "WaitForStrings Ignores Color"),
    TW_PROFILE_MEMBER(TerminalConfig, m_sgrZeroResetsColor, "SGR Zero Resets ANSI Color"),
    TW_PROFILE_MEMBER(TerminalConfig, m_scoLineWrap, "SCO Line Wrap"),
    TW_PROFILE_MEMBER(TerminalConfig, m_dumbIgnoresCrlf, "Dumb Terminal Ignores CRLF"),
    TW_PROFILE_MEMBER(TerminalConfig, m_symbolicNonPrintables, "Use Symbolic Names For Non-Printable Characters"),
    TW_PROFILE_MEMBER(TerminalConfig, m_hardResetOnEscC, "Hard Reset on ESC c"),
    TW_PROFILE_MEMBER(TerminalConfig, m_refuseHostKeyProgramming, "Refuse Host Key Programming"),
    TW_PROFILE_MEMBER(TerminalConfig, m_ignoreShiftOut, "Ignore Shift Out Sequence"),
    TW_PROFILE_MEMBER(TerminalConfig, m_copyTranslatesLineDrawing, "Copy Translates ANSI Line Drawing Characters"),
    TW_PROFILE_MEMBER(TerminalConfig, m_windowPlacement, "Window Placement"),
    TW_PROFILE_MEMBER(TerminalConfig, m_uploadDirectory, "Upload Directory"),
    TW_PROFILE_MEMBER(TerminalConfig, m_downloadDirectory, "Download Directory"),
    TW_PROFILE_MEMBER(TerminalConfig, m_pageMargins, "Page Margins"),
    TW_PROFILE_MEMBER(TerminalConfig, m_printerFont, "Printer Font v2"),
    TW_PROFILE_MEMBER(TerminalConfig, m_printerName, "Printer Name"),
    TW_PROFILE_MEMBER(TerminalConfig, m_forceBlackOnWhite, "Force Black On White"),
    TW_PROFILE_MEMBER(TerminalConfig, m_disablePassThrough, "Disable Pass Through Printing"),
    TW_PROFILE_MEMBER(TerminalConfig, m_bufferPassThrough, "Buffer Pass Through Printing"),
    TW_PROFILE_MEMBER(TerminalConfig, m_usePrinterPort, "Use Printer Port"),
    TW_PROFILE_MEMBER(TerminalConfig, m_useLoginScript, "Use Login Script"),
    TW_PROFILE_MEMBER(TerminalConfig, m_sendInitialCr, "Send Initial Carriage Return"),
    TW_PROFILE_MEMBER(TerminalConfig, m_loginScript, "Login Script V3"),
    TW_PROFILE_MEMBER(TerminalConfig, m_useScriptFile, "Use Script File"),
    TW_PROFILE_MEMBER(TerminalConfig, m_scriptFilename, "Script Filename V2"),
    TW_PROFILE_MEMBER(TerminalConfig, m_scriptArguments, "Script Arguments"),
    TW_PROFILE_MEMBER(TerminalConfig, m_waitForPromptText, "Wait For Prompt Text"),
    TW_PROFILE_MEMBER(TerminalConfig, m_logFilename, "Log Filename V2"),
    TW_PROFILE_MEMBER(TerminalConfig, m_monitorListenAddress, "Monitor Listen Address"),
    TW_PROFILE_MEMBER(TerminalConfig, m_monitorUsername, "Monitor Username"),
    TW_PROFILE_MEMBER(TerminalConfig, m_monitorPasswords, "Monitor Password V2"),
    TW_PROFILE_MEMBER(TerminalConfig, m_monitorAllowInput, "Monitor Allow Remote Input"),
    TW_PROFILE_MEMBER_END,
};
TW_PROFILE_TABLE_END

TerminalConfig::TerminalConfig()
    : m_normalFont(DefaultFont()), m_narrowFont(DefaultFont()), m_windowPlacement(DefaultPlacement()),
      m_printerPort(kPrinterPortPrefix, kPrinterPortKey), m_logFilename(kPathVariableUserData)
{
    // Has to come before Load, whose calls mostly pass just a key and a default and rely on the
    // member knowing its own name.
    BindMemberNames();
    // Loading without a key puts the defaults in place, so a new object is usable before any
    // session has been read.
    Load(nullptr, TerminalGlobals());
}

void TerminalConfig::Load(VProfileKey* key, const TerminalGlobals& globals)
{
    // Read first because later steps depend on it: the default keymap name below and the TN3270
    // rules in LoadScreenRules.
    m_emulation.Load(key, "VT100");
    m_ansiColor.Load(key, true);
    m_schemeOverridesAnsi.Load(key, false);
    m_alternateKeyboard.Load(key, false);
    // The default follows the emulation just read, so a session that stores an emulation but no
    // keymap name gets the keymap of that emulation.
    m_keymapName.Load(key, DefaultKeymapName(m_emulation.GetString()));
    m_keymapFilename.Load(key, "");
    m_keymap.LoadSessionValue(key);
    m_useTerminalType.Load(key, false);
    m_useAnswerback.Load(key, false);
    m_answerback.Load(key, "");
    m_displayTab.Load(key, false);
    m_displayTabString.Load(key, "");
    m_localEcho.Load(key, false);
    m_strip8thBit.Load(key, false);
    m_ignoreTitleChange.Load(key, false);
    m_copyRtf.Load(key, false);
    m_crToCrlf.Load(key, false);
    // The global delays are only defaults here; a delay stored in the session wins.
    m_lineSendDelay.Load(key, globals.lineSendDelay);
    m_charSendDelay.Load(key, globals.characterSendDelay);
    m_keyboardCharSendDelay.Load(key, 0);
    m_waitForPrompt.Load(key, false);
    m_waitForPromptTimeout.Load(key, 0);
    m_cursorKeyMode.Load(key, false);
    m_lineWrap.Load(key, true);
    m_newlineMode.Load(key, false);
    m_keypadMode.Load(key, 0);
    m_cursorKeySwitching.Load(key, true);
    m_keypadSwitching.Load(key, true);
    m_lineWrapSwitching.Load(key, true);
    m_alternateScreenSwitching.Load(key, true);
    m_emacsMode.Load(key, false);
    m_emacsMode8Bit.Load(key, false);
    m_preserveAltGr.Load(key, false);
    m_mapBackspace.Load(key, false);
    m_mapDelete.Load(key, false);
    m_cuaCopyPaste.Load(key, false);
    m_audioBell.Load(key, true);
    m_visualBell.Load(key, false);
    m_closeOnDisconnect.Load(key, false);
    m_clearOnDisconnect.Load(key, false);
    m_jumpScroll.Load(key, true);
    m_minimizeDrawing.Load(key, false);
    m_scrollToClear.Load(key, true);
    m_scrollOnOutput.Load(key, true);
    m_scrollOnKeypress.Load(key, true);
    m_shiftForcesLocalMouse.Load(key, true);
    m_wheelToRemote.Load(key, false);
    m_autoReconnect.Load(key, 2);
    m_positionCursorOnClick.Load(key, 0);
    m_idleString.Load(key, "");
    m_idleNoopCheck.Load(key, false);
    m_useWordDelimiters.Load(key, false);
    m_wordDelimiters.Load(key, "");
    // These five share one type and the default 2. A setting with another default needs its own
    // call.
    for (VProfile<int32_t>* threeWay :
         {&m_showChatWindow, &m_horizontalScrollbar, &m_verticalScrollbar, &m_userButtonBar, &m_disableResize})
        threeWay->Load(key, 2);
    m_userButtonBarName.Load(key, "");
    m_alwaysOnTop.Load(key, false);
    m_useTitleBar.Load(key, false);
    m_titleBar.Load(key, "");
    m_usePosition.Load(key, false);
    m_xFromLeft.Load(key, true);
    m_yFromTop.Load(key, true);
    m_isFullScreen.Load(key, false);
    m_colorScheme.Load(key, "Monochrome");
    m_normalFont.Load(key, DefaultFont());
    m_narrowFont.Load(key, DefaultFont());
    m_useNarrowFont.Load(key, false);
    m_outputTransformer.Load(key, "UTF-8");
    // Must follow the three font values, from which the default is worked out. The narrow font
    // counts only while it is in use: with a "vt100" normal font and the narrow font switched off,
    // the default is false whatever the narrow face is.
    m_unicodeLineDrawing.Load(key, IsUnicodeFont(m_normalFont) || (m_useNarrowFont && IsUnicodeFont(m_narrowFont)));
    m_drawLinesGraphically.Load(key, true);
    m_blinkingCursor.Load(key, true);
    m_cursorStyle.Load(key, 0);
    m_useCursorColor.Load(key, false);
    m_cursorColor.Load(key, 0u);
    m_keywordSet.Load(key, "<None>");
    m_useGlobalAnsiColors.Load(key, true);
    m_ansiColors.Load(key, kDefaultAnsiColors);
    m_defaultScs.Load(key, "B");
    // SGR 0 resets the colours as it does on every colour terminal; a stored 0 keeps them.
    m_sgrZeroResetsColor.Load(key, true);
    for (VProfile<bool>* flag : {&m_waitForStringsIgnoresColor, &m_scoLineWrap,
                                 &m_dumbIgnoresCrlf, &m_symbolicNonPrintables, &m_hardResetOnEscC,
                                 &m_refuseHostKeyProgramming, &m_ignoreShiftOut, &m_copyTranslatesLineDrawing})
        flag->Load(key, false);
    m_windowPlacement.Load(key, DefaultPlacement());
    m_userFontMap.Load(key, "");
    m_userLineDrawingMap.Load(key, "");

    m_customLogConnect.Load(key, "");
    m_customLogDisconnect.Load(key, "");
    m_customLogEachLine.Load(key, "");
    for (VProfile<bool>* flag : {&m_logOnlyCustom, &m_logPrompt, &m_logAppend, &m_startLogOnConnect, &m_rawLog,
                                 &m_newLogAtMidnight, &m_logMultipleSessions})
        flag->Load(key, false);
    // Kept out of the loop above because its default is true.
    m_uniqueLogName.Load(key, true);

    m_useGlobalPrint.Load(key, true);
    m_ejectPageInterval.Load(key, 0);
    // The default folder is worked out anew at each load, as it depends on the current path
    // variables.
    m_uploadDirectory.Load(key, DefaultTransferFolder("upload").GetString());
    m_downloadDirectory.Load(key, DefaultTransferFolder("download").GetString());
    // The session's own print settings start as the global ones do.
    const PrinterConfig printDefaults;
    m_pageMargins.Load(key, printDefaults.GetMargins());
    m_printerFont.Load(key, printDefaults.GetFont());
    m_printerName.Load(key, "");
    for (VProfile<bool>* flag : {&m_forceBlackOnWhite, &m_disablePassThrough, &m_bufferPassThrough, &m_usePrinterPort})
        flag->Load(key, false);
    // The port reads its own values here, since they have no entries in kMembers.
    m_printerPort.ReadKeys(key);
    m_xmodemPacketSize.Load(key, 0);
    m_disableZmodem.Load(key, false);
    m_zmodemCrc32.Load(key, false);
    m_zmodemForce1024.Load(key, false);
    m_zmodemEncodesDel.Load(key, true);
    m_zmodemLowerCase.Load(key, true);
    // Typed through the escaped sender, which turns "\r" into a carriage
    // return; the store cannot hold a bare one.
    m_zmodemReceiveCommand.Load(key, "rz\\r");
    m_zmodemInitOnUpload.Load(key, false);

    // These steps rely on values loaded above: the screen rules on the emulation, the character
    // maps on their two file names. A map that cannot be read does not fail the load, because the
    // result is not used.
    LoadScreenRules(key, globals);
    LoadOlderForms(key);
    LoadLogon(key);
    LoadCharacterMaps();
}

namespace {

// The table the stored name gives: none for no name.
bool ReadNamedMap(const VString& name, size_t size, CharacterMap& table, VString* errors)
{
    // Cleared before anything else, so that removing the name also removes the table read under
    // it.
    table.clear();
    if (name.IsEmpty())
        return true;
    VPathVariables variables;
    variables.Capture();
    // Variables are expanded in a copy, which leaves the name in the settings with its variables
    // for the next save.
    VString path = name;
    int kind = 0;
    variables.Expand(path, kind);
    VString error;
    if (ReadCharacterMapFile(path.GetString(), size, table, error))
        return true;
    // Messages are joined with a line break, so two failing maps yield two lines in the same
    // string. A caller that passes null learns of a failure from the result alone.
    if (errors) {
        if (!errors->IsEmpty())
            *errors += "\n";
        *errors += error;
    }
    return false;
}

}  // namespace

bool TerminalConfig::LoadCharacterMaps(VString* errors)
{
    // The names are noted before the files are read, and stay noted when reading fails.
    // FollowCharacterMapNames therefore does not try the same failing file again until one of the
    // names changes.
    m_fontMapReadFrom = m_userFontMap.GetString();
    m_lineDrawingMapReadFrom = m_userLineDrawingMap.GetString();
    // Both results are taken before they are combined. Writing the two calls into one &&
    // expression would skip the second map, and its message, after the first had failed.
    bool font = ReadNamedMap(m_fontMapReadFrom, kFontMapSize, m_fontMap, errors);
    bool lines = ReadNamedMap(m_lineDrawingMapReadFrom, kLineDrawingMapSize, m_lineDrawingMap, errors);
    return font && lines;
}

void TerminalConfig::FollowCharacterMapNames()
{
    // A change to either name reads both tables again. Values that changed without touching the
    // names cost no file access.
    if (m_fontMapReadFrom != m_userFontMap.GetString() ||
        m_lineDrawingMapReadFrom != m_userLineDrawingMap.GetString())
        LoadCharacterMaps();
}

void TerminalConfig::LoadLogon(VProfileKey* key)
{
    m_useLoginScript.Load(key, false);
    m_sendInitialCr.Load(key, true);
    // The current form is loaded first, then the older forms are considered, so the migration can
    // see whether a current script is present.
    m_loginScript.LoadOrDefault(key, "");
    m_loginScript.MigrateOlderForms(key);
    m_useScriptFile.Load(key, false);
    // LoadNamed is given a second value name because the table binds this member to "Script
    // Filename V2". The log file name below is handled the same way.
    m_scriptFilename.LoadNamed(key, "Script Filename", "");
    m_scriptArguments.Load(key, "");
    m_waitForPromptText.Load(key, "");
    m_logFilename.LoadNamed(key, "Log Filename", "");
    m_monitorListenAddress.Load(key, "");
    m_monitorUsername.Load(key, "");
    m_monitorPasswords.LoadOrDefault(key, "");
    VUnicodeString passphrase = GetConfigPassphrase();
    // The single older password is considered only with a key to read it from and a usable
    // configuration passphrase. In the other cases the member keeps what LoadOrDefault gave it.
    if (key && !passphrase.IsEmpty() && !IsConfigPassphraseUnavailable())
        MigrateLegacySecret(key, "Monitor Password", passphrase.GetString(), m_monitorPasswords);
    m_monitorAllowInput.Load(key, false);
}

// Gives the user data folder itself when that variable is set, and the leaf plays no part then.
// Otherwise the leaf is appended to the configuration folder: "/home/u/conf" and "upload" give
// "/home/u/conf/upload". If both variables are empty, so is the result.
VString TerminalConfig::DefaultTransferFolder(const char* leaf)
{
    VPathVariables variables;
    variables.Capture();
    if (!variables.Get(kPathVariableUserData).IsEmpty())
        return variables.Get(kPathVariableUserData);
    VString config = variables.Get(kPathVariableConfig);
    // This return also protects the next test, which looks at the last character and needs at
    // least one.
    if (config.IsEmpty())
        return config;
    if (config.GetString()[config.GetLength() - 1] != '/')
        config += '/';
    return config + leaf;
}

VStringArray TerminalConfig::GetMonitorPasswords() const
{
    // All passwords are kept as one encrypted text with a line for each, so they are decrypted
    // together and then split.
    return SplitSecretLines(DecryptWithConfigPassphrase(m_monitorPasswords));
}

bool TerminalConfig::SetMonitorPasswords(const VStringArray& passwords)
{
    VString text;
    // Both conditions are checked before the member is touched, so a refusal here leaves the
    // passwords already held as they were.
    if (IsConfigPassphraseUnavailable() || !JoinSecretLines(passwords, text))
        return false;
    return EncryptWithConfigPassphrase(m_monitorPasswords, text.GetString());
}

bool TerminalConfig::ReencryptSecrets(const wchar_t* oldPassphrase, const wchar_t* newPassphrase)
{
    bool ok = ReencryptSecret(m_loginScript, oldPassphrase, newPassphrase);
    // The call stands before "&& ok" on purpose: the monitor passwords are processed even when the
    // login script failed, while the result still reports that failure.
    return ReencryptSecret(m_monitorPasswords, oldPassphrase, newPassphrase) && ok;
}

void TerminalConfig::LoadScreenRules(VProfileKey* key, const TerminalGlobals& globals)
{
    // A screen of no rows or columns cannot be built.
    m_rows.Load(key, 24);
    if (m_rows < 1)
        Hold(m_rows, 24);
    m_cols.Load(key, int16_t(80));
    if (m_cols < 1)
        Hold(m_cols, int16_t(80));
    // A limit of zero or less means no limit. With a maximum of 132, a stored 200 becomes 132. The
    // cast loses nothing, because a positive limit below an int16_t value fits that type too.
    if (globals.maxColumns > 0 && m_cols > globals.maxColumns)
        Hold(m_cols, int16_t(globals.maxColumns));
    m_scrollback.Load(key, 500);
    // The same rule for the scrollback: with a limit of 1000, a stored 5000 becomes 1000 and is
    // saved as such next time.
    if (globals.maxScrollback > 0 && m_scrollback > globals.maxScrollback)
        Hold(m_scrollback, int32_t(globals.maxScrollback));

    bool syncRows = true, syncCols = true;
    // Both older values must be stored and both must be zero to make the default 2. StoredFlag
    // leaves the presets at true, so a missing value counts as on. A stored "Resize Mode" takes
    // precedence over either default.
    bool oldSyncOff = StoredFlag(key, "Sync View Rows", syncRows) && StoredFlag(key, "Sync View Cols", syncCols) &&
                      !syncRows && !syncCols;
    m_resizeMode.Load(key, oldSyncOff ? 2 : 0);
    m_terminalType.Load(key, "");
    // A TN3270 screen has the size of its model, so the rows and columns loaded above are
    // replaced. This has to come after the column limit, which the model's width is not subject
    // to.
    if (m_emulation.CompareNoCase("TN3270") == 0) {
        // Mode 0 is not kept for this emulation; any other stored mode is left as it is.
        if (m_resizeMode == 0)
            Hold(m_resizeMode, 2);
        const Tn3270Model* model = FindTn3270Model(m_terminalType.GetString());
        if (!model) {
            // An unknown or empty terminal type falls back to the first model of the table, and
            // its name replaces the stored one so that type and size agree.
            model = &Tn3270ModelTable().at(0);
            SetRewrittenValue(m_terminalType, model->name);
        }
        Hold(m_rows, int32_t(model->rows));
        Hold(m_cols, int16_t(model->columns));
    }

    DWORD storedIdle = 0;
    // Read directly because m_idleTimeout would show 300 even when nothing is stored. A session
    // with a positive timeout but no "Idle Check" value thus counts as having the check on; a
    // stored zero or negative number does not.
    bool idleStored = key && VProfileDword::Read(key, "Idle Timeout", storedIdle);
    m_idleCheck.Load(key, idleStored && int32_t(storedIdle) > 0);
    m_idleTimeout.Load(key, 300);
    // Zero is replaced before the clamping below, which would otherwise make it one second.
    if (m_idleTimeout == 0)
        Hold(m_idleTimeout, 300);
    // Limits the timeout to 1 through 9999999: -5 becomes 1 and 20000000 becomes 9999999.
    Hold(m_idleTimeout, std::max(1, std::min(kMaxIdleSeconds, m_idleTimeout.GetValue())));
    m_idleNoopTimeout.Load(key, 60);
    // There is no special case for zero here, so a stored 0 becomes 1 rather than the default 60.
    Hold(m_idleNoopTimeout, std::max(1, std::min(kMaxIdleSeconds, m_idleNoopTimeout.GetValue())));

    m_xPosition.Load(key, 0);
    m_yPosition.Load(key, 0);
    // Offsets are never negative after loading. The edge they are counted from is held in
    // m_xFromLeft and m_yFromTop, not in the sign.
    Hold(m_xPosition, std::max(0, m_xPosition.GetValue()));
    Hold(m_yPosition, std::max(0, m_yPosition.GetValue()));
}

void TerminalConfig::LoadOlderForms(VProfileKey* key)
{
    // The value name with the slash supplies the default for the one with the hyphen, so it
    // matters only when the latter is not stored. With neither stored, switching is on.
    bool older = true;
    StoredFlag(key, "Enable 80/132 Column Switching", older);
    m_columnSwitching.Load(key, older);

    bool reverse = true, bold = false, color = false;
    DWORD style = 0;
    // One stored value of the three is enough to ignore the older style number; mixing the two
    // forms could switch on a highlight the session had turned off.
    bool anyNew = Stored(key, "Highlight Reverse Video") || Stored(key, "Highlight Bold") ||
                  Stored(key, "Highlight Color");
    if (!anyNew && key && VProfileDword::Read(key, "Highlighting Style", style)) {
        // Style 1 becomes bold and 2 becomes color. Any other number means reverse video, so
        // exactly one of the three defaults is on.
        bold = style == 1;
        color = style == 2;
        reverse = !bold && !color;
    }
    m_highlightReverse.Load(key, reverse);
    m_highlightBold.Load(key, bold);
    m_highlightColor.Load(key, color);
}

// Visits the printer port's values, which the walks over kMembers do not reach. Each override
// below that deals with the whole configuration calls the base class first and then this, and a
// new one must do the same or the port's settings are left out.
template <class Visit>
void TerminalConfig::ForEachPortValue(Visit visit)
{
    for (int i = 0; i < VSerialDeviceConfig::kMemberCount; i++)
        visit(*m_printerPort.GetMember(i));
}

void TerminalConfig::Save(VProfileKey* key, bool force)
{
    VProfileStruct<TerminalConfig>::Save(key, force);
    ForEachPortValue([&](VProfileData& value) { value.Save(key, force); });
}

bool TerminalConfig::IsChanged()
{
    bool changed = VProfileStruct<TerminalConfig>::IsChanged();
    // Once a change has been found, the remaining values are no longer asked.
    ForEachPortValue([&](VProfileData& value) { changed = changed || value.IsChanged(); });
    return changed;
}

void TerminalConfig::Commit()
{
    VProfileStruct<TerminalConfig>::Commit();
    ForEachPortValue([](VProfileData& value) { value.Commit(); });
}

void TerminalConfig::Revert()
{
    VProfileStruct<TerminalConfig>::Revert();
    ForEachPortValue([](VProfileData& value) { value.Revert(); });
    // Comes last because reverting may bring back other map names, and the tables have to match
    // the names now in force.
    FollowCharacterMapNames();
}

bool TerminalConfig::IsModified()
{
    // Asks about the table's members and then the port's values, with the same early stop as in
    // IsChanged.
    bool modified = AnyMemberModified();
    ForEachPortValue([&](VProfileData& value) { modified = modified || value.IsModified(); });
    return modified;
}

VProfileData* TerminalConfig::FindOption(const char* name)
{
    // The table is searched first, so a port value with the same name as a member would not be
    // found this way.
    VProfileData* member = FindMemberByName(name);
    return member ? member : m_printerPort.FindValue(name);
}

void TerminalConfig::CopyFrom(const VProfileData& other)
{
    // The argument must really be a TerminalConfig: the cast is not checked at run time.
    const TerminalConfig& from = static_cast<const TerminalConfig&>(other);
    CopyMembersFrom(from);
    // The const_cast is needed because GetMember is called on a constant object; the source value
    // is then passed on as a constant reference.
    for (int i = 0; i < VSerialDeviceConfig::kMemberCount; i++)
        m_printerPort.GetMember(i)->CopyFrom(*const_cast<TerminalConfig&>(from).m_printerPort.GetMember(i));
    // The fields from here on have no stored value and no table entry, so CopyMembersFrom passes
    // them by. A further field of this kind must be added here to be part of a copy.
    m_currentKeypadMode = from.m_currentKeypadMode;
    m_currentLineWrap = from.m_currentLineWrap;
    m_currentCursorKeyMode = from.m_currentCursorKeyMode;
    m_currentNewLineMode = from.m_currentNewLineMode;
    m_currentBarName = from.m_currentBarName;
    m_lastUsedBarName = from.m_lastUsedBarName;
    // The tables are copied together with the names they were read from. FollowCharacterMapNames
    // then sees them as current in the copy and does not open the files again.
    m_fontMap = from.m_fontMap;
    m_lineDrawingMap = from.m_lineDrawingMap;
    m_fontMapReadFrom = from.m_fontMapReadFrom;
    m_lineDrawingMapReadFrom = from.m_lineDrawingMapReadFrom;
}

// Takes over just the values changed in the other configuration and leaves the rest of this one
// alone. Run-time state, such as the current modes and bar names, is not transferred.
void TerminalConfig::ApplyModifiedFrom(TerminalConfig& other)
{
    for (const VProfileMemberEntry* e = kMembers; e->offset >= 0; e++) {
        VProfileData* from = other.FindMemberByName(e->name);
        // No null test is needed, since the names searched for come from the same table that both
        // objects use.
        if (!from->IsChanged())
            continue;
        // The login script is passed to its own ApplyChangeFrom in place of the plain copy used
        // for the other members.
        if (from == &other.m_loginScript)
            m_loginScript.ApplyChangeFrom(other.m_loginScript);
        else
            FindMemberByName(e->name)->CopyFrom(*from);
    }
    for (int i = 0; i < VSerialDeviceConfig::kMemberCount; i++) {
        VProfileData* from = other.m_printerPort.GetMember(i);
        if (from->IsChanged())
            m_printerPort.GetMember(i)->CopyFrom(*from);
    }
    // Only the map names can have arrived above, not the tables, so those are read here if a name
    // differs.
    FollowCharacterMapNames();
}

bool TerminalConfig::IsUnicodeFont(const VLogFont& font)
{
    // The face may fill its field without a terminator.
    std::string face(font.lfFaceName, strnlen(font.lfFaceName, sizeof font.lfFaceName));
    // The first test is a prefix, the second the whole name, and both depend on letter case:
    // "vt100-bold" and "Terminal" are not Unicode fonts, "Terminal Sans" is. An empty face counts
    // as Unicode too.
    return face.compare(0, 5, "vt100") != 0 && face != "Terminal";
}

void TerminalConfig::SetSize(int rows, int columns)
{
    // Stores the size as given. The minimum, the column limit and the TN3270 sizes are applied
    // when loading, not here.
    m_rows = int32_t(rows);
    m_cols = int16_t(columns);
}

VString TerminalConfig::FormatPositionText(int offset, bool fromLeftOrTop)
{
    char text[16];
    // The minus sign stands for the far edge, not for a negative number: 10 from the right gives
    // "-10", and 0 from the right gives "-0", which ParsePositionText reads back as such. An
    // offset that is itself negative gets no second sign. The longest text has 11 characters and
    // fits the buffer.
    snprintf(text, sizeof text, "%s%d", offset >= 0 && !fromLeftOrTop ? "-" : "", offset);
    return VString(text);
}

// Reads what FormatPositionText writes, with spaces allowed around it: " -25 " gives 25 and false.
// On failure both outputs keep their values, because they are set only after every test has
// passed.
bool TerminalConfig::ParsePositionText(const char* text, int& offset, bool& fromLeftOrTop)
{
    if (!text)
        return false;
    const char* p = text;
    while (*p == ' ')
        p++;
    bool fromFar = *p == '-';
    if (fromFar)
        p++;
    // A digit must follow at once, because strtol would otherwise accept blanks and a sign of its
    // own: "--5", "- 5" and "+5" are refused.
    if (*p < '0' || *p > '9')
        return false;
    char* end = nullptr;
    long value = strtol(p, &end, 10);
    while (*end == ' ')
        end++;
    // Refuses trailing text and numbers beyond the int range. The sign was skipped before the
    // conversion, so the value cannot be negative.
    if (*end || value > 0x7fffffffL)
        return false;
    offset = int(value);
    fromLeftOrTop = !fromFar;
    return true;
}

void TerminalConfig::GetPositionTexts(VString& x, VString& y, const TerminalGlobals& globals) const
{
    // The session's own position is shown only while it is in use; otherwise the texts give the
    // global starting position.
    if (m_usePosition) {
        x = FormatPositionText(m_xPosition, m_xFromLeft);
        y = FormatPositionText(m_yPosition, m_yFromTop);
    } else {
        x = FormatPositionText(globals.initialX, globals.initialXFromLeft);
        y = FormatPositionText(globals.initialY, globals.initialYFromTop);
    }
}

void TerminalConfig::SetUserButtonBarName(const char* name)
{
    VString next = name ? name : "";
    // Has to be worked out before the member is assigned below, while it still holds the previous
    // name.
    bool wasUseCurrent = m_userButtonBarName.CompareNoCase(kUseCurrentBar) == 0;
    bool isUseCurrent = next.CompareNoCase(kUseCurrentBar) == 0;
    m_currentBarName.Empty();
    m_userButtonBarName = next.GetString();
    // Choosing the marker again when it was already chosen keeps the last used bar. In the other
    // cases the new name replaces it: going from "Main" to the marker makes the marker itself the
    // last used name.
    if (!isUseCurrent || !wasUseCurrent)
        m_lastUsedBarName = next;
}

VString TerminalConfig::GetUserButtonBarName() const
{
    // A temporary name, set by SetButtonBarName without permanence, hides the last used one until
    // it is emptied.
    return m_currentBarName.IsEmpty() ? m_lastUsedBarName : m_currentBarName;
}

void TerminalConfig::SetButtonBarName(const char* name, bool permanent)
{
    VString next = name ? name : "";
    // A temporary choice changes neither the stored setting nor the last used name. An empty name
    // ends it and brings the last used bar back.
    if (!permanent) {
        m_currentBarName = next;
        return;
    }
    m_currentBarName.Empty();
    m_lastUsedBarName = next;
    // The marker is remembered as last used but is not written to the stored setting, which keeps
    // the bar name it had.
    if (next.CompareNoCase(kUseCurrentBar) != 0)
        m_userButtonBarName = next.GetString();
}

VString TerminalConfig::GetButtonBarName() const
{
    // Follows the same rule as GetUserButtonBarName, so a change to the order of preference
    // belongs in both.
    return m_currentBarName.IsEmpty() ? m_lastUsedBarName : m_currentBarName;
}
