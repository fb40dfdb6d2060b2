// One transfer job before it runs: the two sides (session id 0 is the local
// file system), the items copied where, and the options that steer it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/records/file_attributes.h"
#include "foundation/text/vstring.h"

typedef std::vector<VUnknownPointer<FileSystemObject>> FileObjectList;
class LocalConnectionShelf;

class TransferRequest {
public:
    // Existing-file actions and transfer types left to the global default.
    static const int32_t kUnset = -1;
    // Job kinds.
    static const int32_t kJobOrdinary = 0;
    static const int32_t kJobResume = 5;
    static const int32_t kJobCommandLineDownload = 7;
    static const int32_t kJobCommandLineUpload = 8;
    static const int32_t kJobCommandLineBetweenSessions = 9;

    // Copies both item lists; when exactly one side is a session, the PGP
    // fields come from that session's configuration.
    TransferRequest(uint32_t sourceSessionId, const FileObjectList& sourceItems, uint32_t destinationSessionId,
                    const FileObjectList& destinationItems, int32_t moveFlag);
    TransferRequest(const TransferRequest&) = delete;
    TransferRequest& operator=(const TransferRequest&) = delete;
    ~TransferRequest();

    // Appends a copy of every item to the matching list.
    void AddItems(const FileObjectList& sourceItems, const FileObjectList& destinationItems);
    // A deep copy: every field, a copy of every item, the same filter.
    void CopyFrom(const TransferRequest& other);

    uint32_t parentId = 0;
    uint32_t sourceSessionId;
    FileObjectList sourceItems;
    uint32_t destinationSessionId;
    FileObjectList destinationItems;
    int32_t moveFlag;
    int32_t transferMode = kUnset;
    int32_t typeForAllFiles = kUnset;
    int32_t automaticDefault = kUnset;
    int32_t existingFileAction = kUnset;
    int32_t jobKind = kJobOrdinary;
    VString optionString;
    uint8_t optionFlag = 0;
    uint8_t temporaryName = 0;
    VString temporarySuffix;
    VUnknownPointer<IUnknown> filter;
    int32_t pgpFlag = 0;
    // The stored (encrypted) text of the PGP command, never the clear one.
    std::string pgpCommand;
    // The first result of the job's summary; -1 until one is known.
    int32_t firstResult = -1;
    // A parallel job's file item: where its local connection comes from and
    // goes back to; null, it makes its own.
    VUnknownPointer<LocalConnectionShelf> localShelf;

private:
    void FillPgpFields();
};
