#include "options/helpers/transfer_target.h"

#include <cerrno>

#include "config/model/session_database.h"
#include "foundation/files/find_data.h"
#include "foundation/reports/report_message.h"

namespace {

const uint32_t kMessageEmptyLocalPath = 0xE138002Au;
const uint32_t kMessageBadLocalPath = 0xE138002Bu;
const uint32_t kMessageEmptySessionPath = 0xE138002Cu;
const uint32_t kMessageBadSessionPath = 0xE138002Du;
const uint32_t kMessageNotForTransfer = 0xE138002Eu;
const uint32_t kMessageEmptyRemoteFolder = 0xE138002Fu;

bool Fail(int& field, int which, VReportMessageParams& errors, uint32_t code)
{
    field = which;
    errors.Reset(code);
    return false;
}

}  // namespace

bool ValidateTransferTarget(VProfileKey& root, const char* localPath, const char* sessionPath,
                            const char* remoteFolder, int& field, VReportMessageParams& errors)
{
    if (!localPath || !*localPath)
        return Fail(field, kTargetFieldLocal, errors, kMessageEmptyLocalPath);
    if (!sessionPath || !*sessionPath)
        return Fail(field, kTargetFieldSession, errors, kMessageEmptySessionPath);
    if (!remoteFolder || !*remoteFolder)
        return Fail(field, kTargetFieldRemote, errors, kMessageEmptyRemoteFolder);
    VFindData data;
    if (!GetFindDataForPath(localPath, data, false)) {
        int error = errno;
        Fail(field, kTargetFieldLocal, errors, kMessageBadLocalPath);
        errors.AddArgument(localPath);
        errors.AddArgument(GetSystemErrorText(error).GetString());
        return false;
    }
    VUnknownPointer<SessionConfig> session(SessionDatabase(root).LoadSession(sessionPath));
    if (!session)
        return Fail(field, kTargetFieldSession, errors, kMessageBadSessionPath);
    if (!session->CanConnect())
        return Fail(field, kTargetFieldSession, errors, kMessageNotForTransfer);
    field = kTargetFieldNone;
    return true;
}
