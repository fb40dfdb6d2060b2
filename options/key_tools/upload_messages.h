// Message codes of the public-key upload, the public-key assistant and a
// session's key and password settings.
#pragma once

#include <cstdint>

namespace SSH2 {

// Namespace-scope constants have internal linkage in C++, so several sources can include this
// header without clashing. Every value in it is distinct, and a new code must keep it so.
const uint32_t kMsgUploadConnecting = 0x61120280u;
const uint32_t kMsgUploadAuthenticating = 0x61120281u;
const uint32_t kMsgUploadExchangingKeys = 0x61120282u;
const uint32_t kMsgUploadConnected = 0x61120283u;
const uint32_t kMsgUploadDisconnected = 0x61120284u;
const uint32_t kMsgUploadingKey = 0x61120285u;
const uint32_t kMsgUploadedKey = 0x61120286u;
const uint32_t kMsgUploadSucceeded = 0x61120287u;
const uint32_t kMsgUploadFailed = 0x61120288u;
const uint32_t kMsgPasswordChanged = 0x61120289u;
const uint32_t kMsgPasswordNotChanged = 0x6112028Au;
// This code and the next start with 0xE, the others here with 0x6. Their low digits still continue
// the run: 28A, 28B, 28C, 28D.
const uint32_t kMsgUploadServerText = 0xE112028Bu;
const uint32_t kMsgUploadKeyTypeUnsupported = 0xE112028Cu;
const uint32_t kMsgWeakExponentUpload = 0x6112028Du;
const uint32_t kMsgContinueQuestion = 0x6112028Eu;

// The run resumes at 290; 28F has no code in this list.
const uint32_t kMsgAssistantClosed = 0x61120290u;
const uint32_t kMsgAssistantOpening = 0x61120291u;
const uint32_t kMsgAssistantReady = 0x61120292u;
const uint32_t kMsgAssistantListing = 0x61120293u;
const uint32_t kMsgAssistantAdding = 0x61120294u;
const uint32_t kMsgAssistantDeleting = 0x61120295u;
const uint32_t kMsgUnsupportedKeyType = 0x61120296u;
const uint32_t kMsgConfirmDeleteKey = 0x61120297u;
const uint32_t kMsgPublicKeyFilter = 0x61120298u;
const uint32_t kMsgColumnType = 0x61120299u;
const uint32_t kMsgColumnComment = 0x6112029Au;
const uint32_t kMsgColumnFingerprint = 0x6112029Bu;

// Follows directly on 29B, so the group above has no free number left at its end.
const uint32_t kMsgConfirmUploadKey = 0x6112029Cu;
const uint32_t kMsgGlobalSettingsGroup = 0x6112029Du;
const uint32_t kMsgSessionSettingsGroup = 0x6112029Eu;
// The step from 29E to 2A0 passes over 29F.
const uint32_t kMsgPasswordsDiffer = 0x611202A0u;
const uint32_t kMsgPasswordEncrypted = 0x611202A1u;

}  // namespace SSH2
