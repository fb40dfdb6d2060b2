// The emulator's settings from the terminal keys of a session.
#include "config/model/terminal_config.h"
#include "halyard/emulation/terminal_emulator.h"

namespace Halyard {

namespace {

std::string Text(const VProfileString& value) {
    const VString& text = value.GetValue();
    return std::string(text.GetString(), text.GetLength());
}

}  // namespace

EmulatorOptions EmulatorOptions::FromConfig(const TerminalConfig& config) {
    EmulatorOptions options;
    options.emulation = Text(config.m_emulation);
    options.lineWrap = config.m_lineWrap;
    options.keypadMode = config.m_keypadMode != 0;
    options.cursorKeyMode = config.m_cursorKeyMode;
    options.newlineMode = config.m_newlineMode;
    options.enableKeypadSwitching = config.m_keypadSwitching;
    options.enableCursorKeySwitching = config.m_cursorKeySwitching;
    options.enableLineWrapSwitching = config.m_lineWrapSwitching;
    options.enableAlternateScreen = config.m_alternateScreenSwitching;
    options.enableColumnSwitching = config.m_columnSwitching;
    options.ignoreShiftOut = config.m_ignoreShiftOut;
    options.useAnswerback = config.m_useAnswerback;
    options.answerback = Text(config.m_answerback);
    options.crToCrlf = config.m_crToCrlf;
    options.sgrZeroResetsColor = config.m_sgrZeroResetsColor;
    std::string scs = Text(config.m_defaultScs);
    options.defaultScs = scs.empty() ? 'B' : scs[0];
    options.strip8thBit = config.m_strip8thBit;
    options.jumpScroll = config.m_jumpScroll;
    options.minimizeDrawing = config.m_minimizeDrawing;
    options.displayTab = config.m_displayTab;
    options.displayTabString = Text(config.m_displayTabString);
    options.ignoreTitleChange = config.m_ignoreTitleChange;
    options.hardResetOnEscC = config.m_hardResetOnEscC;
    options.symbolicNames = config.m_symbolicNonPrintables;
    options.scoLineWrap = config.m_scoLineWrap;
    options.dumbIgnoresCrlf = config.m_dumbIgnoresCrlf;
    options.refuseHostKeys = config.m_refuseHostKeyProgramming;
    options.waitIgnoresColor = config.m_waitForStringsIgnoresColor;
    // The session's own print settings; a session using the global ones passes those instead.
    options.disablePassThrough = config.m_disablePassThrough;
    options.bufferPassThrough = config.m_bufferPassThrough;
    return options;
}

}  // namespace Halyard
