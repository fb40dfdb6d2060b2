// The file operation behind a session window's file commands: one at a time,
// started by the document and heard through the operation's sink. Its end
// is handled from the event loop, never inside the operation's own call, so
// the operation can be destroyed there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/operations/file_operation.h"
#include "portage/documents/explorer_document.h"

class RemoteDocument;
class TemplateFrame;

class RemoteFileCommands final : public IFileOperationSink {
public:
    explicit RemoteFileCommands(RemoteDocument* document);
    ~RemoteFileCommands();
    RemoteFileCommands(const RemoteFileCommands&) = delete;
    RemoteFileCommands& operator=(const RemoteFileCommands&) = delete;

    // The document is busy in `step` until the end; `request` starts the
    // run on the fresh operation. The request's own answer when it did not
    // start, else 0xE0000017.
    uint32_t Start(int32_t step, TemplateFrame* frame, const std::function<uint32_t(FileOperation&)>& request);
    // Asks the running operation to stop; its end comes as usual. False
    // when none runs.
    bool Cancel();
    // The items the run acts on, kept until its end.
    ItemList pending;
    VString name;

    // IFileOperationSink.
    void OnDeleteComplete(uint32_t status) override { Finished(status, nullptr); }
    void OnRenameComplete(uint32_t status) override { Finished(status, nullptr); }
    void OnSetPermissionsComplete(uint32_t status) override { Finished(status, nullptr); }
    void OnResolveLinkComplete(uint32_t status, const char*, const FileOperationItems& items) override
    {
        Finished(status, &items);
    }
    void OnCreateDirectoryComplete(uint32_t status) override { Finished(status, nullptr); }
    void OnCreateFileComplete(uint32_t status) override { Finished(status, nullptr); }
    void OnListEntry(FileAttributes*) override {}
    void OnListComplete(uint32_t) override {}
    void OnLog(uint32_t cookie, uint32_t traceLevel, const LogTextItem* items, unsigned int count,
               uint32_t sessionId) override;
    void OnStatus(uint32_t cookie, VReportMessageParams* message) override;

private:
    void Finished(uint32_t status, const FileOperationItems* items);
    void Complete(uint32_t status, const ItemList& items);
    // The operation's error text; the operation is gone afterwards.
    VString EndOperation();
    void ReportFailure(const char* message, uint32_t status);

    RemoteDocument* m_document;
    std::unique_ptr<FileOperation> m_operation;
    bool m_running = false;
};
