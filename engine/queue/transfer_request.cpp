#include "engine/queue/transfer_request.h"

#include "config/model/session_config.h"
#include "engine/connection/local_connection.h"
#include "engine/session/session_cache.h"

namespace {

void AppendCopies(FileObjectList& to, const FileObjectList& from)
{
    for (const VUnknownPointer<FileSystemObject>& item : from) {
        if (!item)
            continue;
        to.push_back(VUnknownPointer<FileSystemObject>(item->Clone()));
    }
}

}  // namespace

TransferRequest::TransferRequest(uint32_t sourceSessionId_, const FileObjectList& sourceItems_,
                                 uint32_t destinationSessionId_, const FileObjectList& destinationItems_,
                                 int32_t moveFlag_)
    : sourceSessionId(sourceSessionId_), destinationSessionId(destinationSessionId_), moveFlag(moveFlag_)
{
    AddItems(sourceItems_, destinationItems_);
    FillPgpFields();
}

TransferRequest::~TransferRequest() {}

void TransferRequest::AddItems(const FileObjectList& source, const FileObjectList& destination)
{
    AppendCopies(sourceItems, source);
    AppendCopies(destinationItems, destination);
}

void TransferRequest::CopyFrom(const TransferRequest& other)
{
    parentId = other.parentId;
    sourceSessionId = other.sourceSessionId;
    destinationSessionId = other.destinationSessionId;
    sourceItems.clear();
    destinationItems.clear();
    AddItems(other.sourceItems, other.destinationItems);
    moveFlag = other.moveFlag;
    transferMode = other.transferMode;
    typeForAllFiles = other.typeForAllFiles;
    automaticDefault = other.automaticDefault;
    existingFileAction = other.existingFileAction;
    jobKind = other.jobKind;
    optionString = other.optionString;
    optionFlag = other.optionFlag;
    temporaryName = other.temporaryName;
    temporarySuffix = other.temporarySuffix;
    filter = other.filter;
    pgpFlag = other.pgpFlag;
    pgpCommand = other.pgpCommand;
    firstResult = other.firstResult;
    localShelf = other.localShelf;
}

void TransferRequest::FillPgpFields()
{
    SessionCache* cache = GetSessionCache();
    VUnknownPointer<Session> source(cache->Find(sourceSessionId));
    VUnknownPointer<Session> destination(cache->Find(destinationSessionId));
    // Between two sessions (or two local sides) no PGP command runs.
    if (bool(source) == bool(destination))
        return;
    SessionConfig* config = source ? source->GetConfig() : destination->GetConfig();
    if (config == nullptr)
        return;
    const VString& stored =
        source ? config->m_pgpDownload.GetStoredText() : config->m_pgpUpload.GetStoredText();
    pgpFlag = bool(config->m_pgpForAll) && !stored.IsEmpty() ? 1 : 0;
    pgpCommand = stored.GetString();
}
