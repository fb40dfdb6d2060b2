// Message codes of the key tools.
#pragma once

#include <cstdint>

namespace SSH2 {

const uint32_t kMsgKeyGenIntro = 0x61120200u;
const uint32_t kMsgSelectPublicKeyType = 0x61120201u;
const uint32_t kMsgSelectHostKeyType = 0x61120202u;
const uint32_t kMsgPassphrasesDiffer = 0xE1120203u;
const uint32_t kMsgDsaLength = 0xE1120204u;
const uint32_t kMsgEcdsaLength = 0xE1120205u;
const uint32_t kMsgRsaLength = 0xE1120206u;
const uint32_t kMsgLengthEcdsa = 0x61120207u;
const uint32_t kMsgLengthRsa = 0x61120208u;
const uint32_t kMsgLengthDsa = 0x61120209u;
const uint32_t kMsgLengthEd25519 = 0x6112020Au;
const uint32_t kMsgPrivateNameEmpty = 0xE112020Bu;
const uint32_t kMsgCreateFolder = 0x6112020Cu;
const uint32_t kMsgFolderNotCreated = 0xE112020Du;
const uint32_t kMsgBothExist = 0x6112020Eu;
const uint32_t kMsgOneExists = 0x6112020Fu;
const uint32_t kMsgPublicNotSaved = 0xE1120210u;
const uint32_t kMsgPrivateNotSaved = 0xE1120211u;
const uint32_t kMsgGenerationFailed = 0xE1120212u;
const uint32_t kMsgUseAsGlobalKey = 0x61120213u;
const uint32_t kMsgOldPassphraseWrong = 0xE1120214u;
const uint32_t kMsgNewPassphrasesDiffer = 0xE1120215u;
const uint32_t kMsgCannotConvert = 0xE1120216u;
const uint32_t kMsgSsh1NotConvertible = 0xE1120217u;
const uint32_t kMsgFailedToOpenKey = 0xE1120218u;
const uint32_t kMsgFailedToSaveKey = 0xE1120219u;
const uint32_t kMsgSelectKeyToConvert = 0x6112021Au;
const uint32_t kMsgSelectKeyToSave = 0x6112021Bu;
const uint32_t kMsgSelectIdentityFile = 0x6112021Cu;
const uint32_t kMsgSelectHostKeyFile = 0x6112021Du;
// The host keys page, the global public-key page and the agent keys dialog.
const uint32_t kMsgColumnHost = 0x61120260u;
const uint32_t kMsgColumnPort = 0x61120261u;
const uint32_t kMsgAnyPort = 0x61120262u;
const uint32_t kMsgSelectHostKeyImport = 0x61120263u;
const uint32_t kMsgPublicKeyFiles = 0x61120264u;
const uint32_t kMsgImportCertificate = 0x61120265u;
const uint32_t kMsgImportWeakExponent = 0x61120266u;
const uint32_t kMsgWeakExponentMoreInfo = 0x61120268u;
const uint32_t kMsgSelectHostKeyFolder = 0x61120269u;
const uint32_t kMsgHostKeyExists = 0x6112026Au;
const uint32_t kMsgHostKeyExportFailed = 0xE112026Bu;
const uint32_t kMsgHostKeysExported = 0x6112026Cu;
const uint32_t kMsgDeleteHostKeys = 0x6112026Du;
const uint32_t kMsgAddressNotNumeric = 0xE112026Eu;
const uint32_t kMsgHostOrAddressNeeded = 0xE112026Fu;
const uint32_t kMsgSpecifyPublicKeyFile = 0xE1120270u;
const uint32_t kMsgAuthWeakExponent = 0x61120271u;
const uint32_t kMsgPersonalStore = 0x61120272u;
const uint32_t kMsgAgentAddFailed = 0xE1120273u;
const uint32_t kMsgAgentRemoveFailed = 0xE1120274u;
// Shared with the login prompts and the configuration dialogs.
const uint32_t kMsgCouldNotLoadKeyFile = 0xE1100069u;
const uint32_t kMsgAllFiles = 0x61380078u;

}  // namespace SSH2
