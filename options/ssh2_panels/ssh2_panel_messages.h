// Message codes of the SSH2 option pages and panels.
#pragma once

#include <cstdint>

#include <QString>

class QWidget;

namespace SSH2 {

const uint32_t kMsgMacSsh2Only = 0x61120046u;
const uint32_t kMsgSelectOneCipher = 0x61120047u;
const uint32_t kMsgSelectOneMac = 0x61120048u;
const uint32_t kMsgCheckOneAuthMethod = 0x61120049u;
const uint32_t kMsgCheckOneKexMethod = 0x6112004Au;
const uint32_t kMsgAdvancedShow = 0x611200ABu;
const uint32_t kMsgAdvancedHide = 0x611200ACu;

// The message's text on one line.
QString PanelMessageText(uint32_t code);
// A warning with OK (type 0x30) carrying the message.
void ShowPanelWarning(QWidget* parent, uint32_t code);

}  // namespace SSH2
