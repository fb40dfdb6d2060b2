// The terminal side of a session: emulation, screen, keyboard, window,
// appearance, logging and terminal file-transfer keys, with the rules that
// read older or out-of-range values. Stored in the session's own key.
#pragma once

#include <cstdint>

#include "config/profile_composites.h"
#include "config/keys/profile_keymap.h"
#include "config/model/character_map.h"
#include "config/model/expect_send_list.h"
#include "config/model/serial_device_config.h"
#include "config/profile_font.h"
#include "config/profile_path.h"
#include "config/profile_values.h"
#include "foundation/text/vstring.h"

class GlobalConfig;

// Global values some terminal keys fall back on or are held within.
struct TerminalGlobals {
    int maxColumns = 256;
    int maxScrollback = 128000;
    int lineSendDelay = 5;
    int characterSendDelay = 0;
    int initialX = 0, initialY = 0;
    bool initialXFromLeft = true, initialYFromTop = true;

    // From the process-wide global configuration where it holds them.
    static TerminalGlobals FromGlobalConfig();
    static TerminalGlobals FromGlobalConfig(GlobalConfig* global);
};

class TerminalConfig : public VProfileStruct<TerminalConfig> {
public:
    static const VProfileMemberEntry kMembers[];
    static const char kUseCurrentBar[];   // "<use current>"

    TerminalConfig();
    TerminalConfig(const TerminalConfig&) = delete;
    TerminalConfig& operator=(const TerminalConfig&) = delete;

    // Every value with its default and load rule; a null key gives the
    // defaults.
    void Load(VProfileKey* key, const TerminalGlobals& globals);

    // The member table's values and the printer port's.
    void Save(VProfileKey* key, bool force) override;
    bool IsChanged() override;
    void Commit() override;
    void Revert() override;
    void CopyFrom(const VProfileData& other) override;
    bool IsModified() override;
    VProfileData* FindOption(const char* name);
    // Copies each member changed in the other (current differs from saved).
    void ApplyModifiedFrom(TerminalConfig& other);

    // False for faces beginning with "vt100" and for "Terminal".
    static bool IsUnicodeFont(const VLogFont& font);
    void SetSize(int rows, int columns);

    // The session's position when "Use Position" is set, else the global
    // initial one.
    void GetPositionTexts(VString& x, VString& y, const TerminalGlobals& globals) const;
    static VString FormatPositionText(int offset, bool fromLeftOrTop);
    // "[-]digits"; a leading "-" measures from the right or bottom. False
    // for anything else.
    static bool ParsePositionText(const char* text, int& offset, bool& fromLeftOrTop);

    // The button bar names: the stored one, the run-time current one and
    // the last used one.
    void SetUserButtonBarName(const char* name);
    VString GetUserButtonBarName() const;
    void SetButtonBarName(const char* name, bool permanent);
    VString GetButtonBarName() const;

    // The monitor passwords, decrypted (secure), one a line of the stored
    // text; empty when the passphrase is unavailable. Setting answers false
    // then, or for a password holding a line break, and changes nothing.
    VStringArray GetMonitorPasswords() const;
    bool SetMonitorPasswords(const VStringArray& passwords);
    // The folder the default upload or download folder is made from: the
    // user's data folder when one is set, else the configuration folder
    // joined with the leaf; empty when neither is known.
    static VString DefaultTransferFolder(const char* leaf);
    // Every secret of the terminal part to the new passphrase.
    bool ReencryptSecrets(const wchar_t* oldPassphrase, const wchar_t* newPassphrase);

    // The tables of "User Font Map" and "User Line Drawing Map", read from
    // the files they name (path variables expanded) when the part is
    // loaded; empty for none, and for a file that cannot be used.
    const CharacterMap& GetFontMap() const { return m_fontMap; }
    const CharacterMap& GetLineDrawingMap() const { return m_lineDrawingMap; }
    // Reads both files again, as after a name was changed; false, with the
    // reasons one a line, when a named file cannot be used.
    bool LoadCharacterMaps(VString* errors = nullptr);

    // Run-time modes a running session keeps up to date; not stored.
    int32_t m_currentKeypadMode = 0;
    uint8_t m_currentLineWrap = 0, m_currentCursorKeyMode = 0, m_currentNewLineMode = 0;

    VProfileString m_emulation;
    VProfile<bool> m_ansiColor;
    VProfile<bool> m_schemeOverridesAnsi;
    VProfile<bool> m_alternateKeyboard;
    VProfileString m_keymapName;
    VProfileString m_keymapFilename;
    // The session's own keys ("Keymap v3", older binary forms read).
    ProfileKeymap m_keymap;
    VProfile<int32_t> m_rows;
    VProfile<int16_t> m_cols;
    VProfile<int32_t> m_scrollback;
    VProfile<int32_t> m_resizeMode;
    VProfileString m_terminalType;
    VProfile<bool> m_useTerminalType;
    VProfile<bool> m_useAnswerback;
    VProfileString m_answerback;
    VProfile<bool> m_displayTab;
    VProfileString m_displayTabString;
    VProfile<bool> m_localEcho;
    VProfile<bool> m_strip8thBit;
    VProfile<bool> m_ignoreTitleChange;
    VProfile<bool> m_copyRtf;
    VProfile<bool> m_crToCrlf;
    VProfile<int32_t> m_lineSendDelay;
    VProfile<int32_t> m_charSendDelay;
    VProfile<int32_t> m_keyboardCharSendDelay;
    VProfile<bool> m_waitForPrompt;
    VProfile<int32_t> m_waitForPromptTimeout;
    VProfile<bool> m_cursorKeyMode;
    VProfile<bool> m_lineWrap;
    VProfile<bool> m_newlineMode;
    VProfile<int32_t> m_keypadMode;
    VProfile<bool> m_columnSwitching;
    VProfile<bool> m_cursorKeySwitching;
    VProfile<bool> m_keypadSwitching;
    VProfile<bool> m_lineWrapSwitching;
    VProfile<bool> m_alternateScreenSwitching;
    VProfile<bool> m_emacsMode;
    VProfile<bool> m_emacsMode8Bit;
    VProfile<bool> m_preserveAltGr;
    VProfile<bool> m_mapBackspace;
    VProfile<bool> m_mapDelete;
    VProfile<bool> m_cuaCopyPaste;
    VProfile<bool> m_audioBell;
    VProfile<bool> m_visualBell;
    VProfile<bool> m_closeOnDisconnect;
    VProfile<bool> m_clearOnDisconnect;
    VProfile<bool> m_jumpScroll;
    VProfile<bool> m_minimizeDrawing;
    VProfile<bool> m_scrollToClear;
    VProfile<bool> m_scrollOnOutput;
    VProfile<bool> m_scrollOnKeypress;
    VProfile<bool> m_shiftForcesLocalMouse;
    VProfile<bool> m_wheelToRemote;
    VProfile<int32_t> m_autoReconnect;
    VProfile<int32_t> m_positionCursorOnClick;
    VProfile<bool> m_idleCheck;
    VProfileString m_idleString;
    VProfile<int32_t> m_idleTimeout;
    VProfile<bool> m_idleNoopCheck;
    VProfile<int32_t> m_idleNoopTimeout;
    VProfile<bool> m_useWordDelimiters;
    VProfileString m_wordDelimiters;
    VProfile<int32_t> m_showChatWindow;
    VProfile<int32_t> m_horizontalScrollbar;
    VProfile<int32_t> m_verticalScrollbar;
    VProfile<int32_t> m_userButtonBar;
    VProfile<int32_t> m_disableResize;
    VProfileString m_userButtonBarName;
    VProfile<bool> m_alwaysOnTop;
    VProfile<bool> m_useTitleBar;
    VProfileString m_titleBar;
    VProfile<bool> m_usePosition;
    VProfile<int32_t> m_xPosition;
    VProfile<int32_t> m_yPosition;
    VProfile<bool> m_xFromLeft;
    VProfile<bool> m_yFromTop;
    VProfile<bool> m_isFullScreen;
    VProfileString m_colorScheme;
    VProfileLogFont m_normalFont;
    VProfileLogFont m_narrowFont;
    VProfile<bool> m_useNarrowFont;
    VProfileString m_outputTransformer;
    VProfile<bool> m_unicodeLineDrawing;
    VProfile<bool> m_drawLinesGraphically;
    VProfile<bool> m_blinkingCursor;
    VProfile<int32_t> m_cursorStyle;
    VProfile<bool> m_useCursorColor;
    VProfile<uint32_t> m_cursorColor;
    VProfileString m_keywordSet;
    VProfile<bool> m_highlightReverse;
    VProfile<bool> m_highlightBold;
    VProfile<bool> m_highlightColor;
    VProfile<bool> m_useGlobalAnsiColors;
    VProfile2<CustomColors, VProfileBinary> m_ansiColors;
    VProfileString m_defaultScs;
    VProfile<bool> m_waitForStringsIgnoresColor;
    VProfile<bool> m_sgrZeroResetsColor;
    VProfile<bool> m_scoLineWrap;
    VProfile<bool> m_dumbIgnoresCrlf;
    VProfile<bool> m_symbolicNonPrintables;
    VProfile<bool> m_hardResetOnEscC;
    // The host may not program keys (user-defined keys, Wyse key programming).
    VProfile<bool> m_refuseHostKeyProgramming;
    VProfile<bool> m_ignoreShiftOut;
    VProfile<bool> m_copyTranslatesLineDrawing;
    VProfile2<VWindowPlacement, VProfileBinary> m_windowPlacement;
    VProfileString m_userFontMap;
    VProfileString m_userLineDrawingMap;
    // Logging.
    VProfileString m_customLogConnect;
    VProfileString m_customLogDisconnect;
    VProfileString m_customLogEachLine;
    VProfile<bool> m_logOnlyCustom;
    VProfile<bool> m_logPrompt;
    VProfile<bool> m_logAppend;
    VProfile<bool> m_startLogOnConnect;
    VProfile<bool> m_rawLog;
    VProfile<bool> m_newLogAtMidnight;
    VProfile<bool> m_uniqueLogName;
    VProfile<bool> m_logMultipleSessions;
    // Printing and file transfer over the terminal.
    VProfile<bool> m_useGlobalPrint;
    VProfile<int32_t> m_ejectPageInterval;
    // The session's own print settings, used when the global ones are not.
    VProfile2<VMarginData, VProfileBinary> m_pageMargins;
    VProfileLogFont m_printerFont;
    VProfileString m_printerName;
    VProfile<bool> m_forceBlackOnWhite;
    VProfile<bool> m_disablePassThrough;
    VProfile<bool> m_bufferPassThrough;
    VProfile<bool> m_usePrinterPort;
    // The port's name and line settings, under the keys of the print settings.
    VSerialDeviceConfig m_printerPort;
    // Kept as typed; path variables are expanded when asked for.
    VProfileString m_uploadDirectory;
    VProfileString m_downloadDirectory;
    VProfile<int32_t> m_xmodemPacketSize;
    VProfile<bool> m_disableZmodem;
    VProfile<bool> m_zmodemCrc32;
    VProfile<bool> m_zmodemForce1024;
    VProfile<bool> m_zmodemEncodesDel;
    VProfile<bool> m_zmodemLowerCase;
    VProfileString m_zmodemReceiveCommand;
    VProfile<bool> m_zmodemInitOnUpload;
    // Logon.
    VProfile<bool> m_useLoginScript;
    VProfile<bool> m_sendInitialCr;
    ProfileExpectSendList m_loginScript;
    VProfile<bool> m_useScriptFile;
    ProfilePath m_scriptFilename;
    VProfileString m_scriptArguments;
    VProfileString m_waitForPromptText;
    ProfilePath m_logFilename;
    // Watching the session from outside; an empty address is no monitor.
    VProfileString m_monitorListenAddress;
    VProfileString m_monitorUsername;
    VProfileEncryptedString m_monitorPasswords;
    VProfile<bool> m_monitorAllowInput;

private:
    // Each value of the printer port, in its reading order.
    template <class Visit>
    void ForEachPortValue(Visit visit);

    void LoadScreenRules(VProfileKey* key, const TerminalGlobals& globals);
    void LoadOlderForms(VProfileKey* key);
    void LoadLogon(VProfileKey* key);

    // Reads again a table whose name is no longer the one it was read for.
    void FollowCharacterMapNames();

    CharacterMap m_fontMap, m_lineDrawingMap;
    VString m_fontMapReadFrom, m_lineDrawingMapReadFrom;   // the names as stored
    VString m_currentBarName;    // run-time
    VString m_lastUsedBarName;   // run-time
};
