// The session-window tests whose transfers run: an application that routes
// them into real transfer windows (or records them) or onto the queue, and
// a local folder to download into.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "portage/core/event_sounds.h"
#include "portage/core/queued_transfers.h"
#include "portage/documents/remote_editing.h"
#include "portage/transfers/transfer_frame.h"
#include "sshd_document_fixture.h"

namespace twtest {

// The application's half that routes transfers, with real transfer windows
// (or recorded ones) and the queue.
class TransferApp : public GuiAppBase, public ITransferWindowHost {
public:
    std::vector<int> sounds;
    bool recordWindows = false;
    std::vector<std::string> windows;

    void PlayEventSound(int kind) override { sounds.push_back(kind); }
    void AddBusyTransfer() override { BeginBusy(); }
    void ReleaseBusyTransfer() override { EndBusy(); }
    void ActivateDocumentWindow(uint32_t) override {}
    std::vector<std::string> lines;
    void OnOperationLogLine(uint32_t, const LogTextItem* items, unsigned int count, int32_t, uint32_t) override
    {
        for (unsigned int i = 0; i < count; ++i)
            if (items[i].text)
                lines.emplace_back(items[i].text, items[i].length);
    }
    bool IsTabbedView() override { return false; }
    // The remote-edit tables, when a test makes them.
    std::unique_ptr<RemoteEditing> editing;
    RemoteEditing* GetRemoteEditing() override { return editing.get(); }

protected:
    TransferWindow* NewTransferWindow(ITransferFrameSink* sink, uint32_t ownerId) override
    {
        if (recordWindows) {
            windows.push_back("window " + std::to_string(ownerId));
            return nullptr;
        }
        return new TransferFrame(sink, int32_t(ownerId), this, nullptr);
    }
};

class RemoteTransfersTest : public twtest::SshdDocumentTest {
protected:
    void SetUp() override
    {
        SshdDocumentTest::SetUp();
        application = VUnknownPointer<TransferApp>(new TransferApp);
        application->SetDocumentTemplates(std::make_unique<DocumentTemplate>(nullptr, nullptr),
                                          std::make_unique<DocumentTemplate>(nullptr, nullptr));
        application->SetTransferQueueView(std::make_unique<QueuedTransfers>(application.Get()));
        app = application.Get();
        remoteTemplate = application->GetRemoteTemplate();
        scope.Global().SetText("Default Download Directory", local.path().c_str());
        scope.Global().SetNumber("Transfer Type", 2);
    }
    void TearDown() override
    {
        pane.reset();
        view.reset();
        document.reset();
        twtest::PumpUntil([] { return false; }, 100);
        application.Reset();
        GetGlobalConfig()->SetFlag("Show Transfer Queue Window", queueWas);
    }
    // The application reads the process's global options, not the scope's.
    void Queue(bool shown)
    {
        scope.Global().SetFlag("Show Transfer Queue Window", shown);
        GetGlobalConfig()->SetFlag("Show Transfer Queue Window", shown);
    }
    // The cached entry of the current folder with that name.
    FileObjectList Selected(const char* name)
    {
        VUnknownPointer<FileAttributes> folder(document->GetCurrentFolderItem());
        std::vector<FileAttributes*> chain;
        CacheNode* node = nullptr;
        FileObjectList items;
        if (!document->GetCachedChildren(folder.Get(), chain, &node) || node == nullptr)
            return items;
        CacheNode* found = nullptr;
        if (document->GetCache()->FindChildByName(node, name, &found))
            items.emplace_back(found->GetAttributes());
        return items;
    }
    bool WaitTransferred()
    {
        return twtest::PumpUntil(
            [&] {
                auto& s = application->sounds;
                return !s.empty() && !application->IsBusy();
            },
            60000) &&
               application->sounds.back() == kSoundTransferComplete;
    }

    VUnknownPointer<TransferApp> application;
    bool queueWas = GetGlobalConfig()->GetFlag("Show Transfer Queue Window");
    twtest::TempDir local{"remotedoc-local"};
};

}  // namespace twtest
