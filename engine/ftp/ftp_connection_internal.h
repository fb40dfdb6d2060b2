// What the files of the FTP connection share: reply codes and status
// messages, and the helpers more than one of them uses.
#pragma once

#include <cstdint>

#include "config/model/global_config.h"
#include "foundation/text/vstring.h"

namespace ftpconnection {

// Reply 331 and 332: the server wants the password or the account next;
// 530: not logged in; 332 and 530 in the middle of the work log in again.
const uint32_t kNeedPassword = 0xE0000331;
const uint32_t kNeedAccount = 0xE0000332;
const uint32_t kNotLoggedIn = 0xE0000530;
const uint32_t kUserNotAllowed = 0xE000000A;
const uint32_t kStatusNoSuchFile = 2;
const uint32_t kStatusNotSupported = 95;
const uint32_t kStatusNotImplemented = 0xE10C000D;
// GetAttributes flags asking for what FTP cannot tell.
const uint32_t kAttributesNotCarried = 0x10000000;

// The FTP proxy login styles of the firewall-type table.
const int kProxyOpen = 7;
const int kProxyUserHostColonPort = 8;
const int kProxyUserHostPortLogin = 10;
const int kProxyUserHostLogin = 11;

// Status messages of the connect.
const uint32_t kMsgConnectionEstablished = 0x613D0015;
const uint32_t kMsgEstablishing = 0x613D0017;
const uint32_t kMsgDeterminingSystem = 0x613D0047;
const uint32_t kMsgDeterminingFeatures = 0x613D0048;
const uint32_t kMsgSettingMask = 0x613D0049;
const uint32_t kMsgLoggingIn = 0x613D004A;
const uint32_t kMsgLoggedIn = 0x613D004C;
const uint32_t kMsgSystemDetermined = 0x613D004D;
const uint32_t kMsgMaskReplied = 0x613D004E;

// The application's global options; null without an application.
GlobalConfig* GetGlobal();
// The reply's lines, one string each.
VStringArray ReplyLines(const char* text);

}  // namespace ftpconnection
