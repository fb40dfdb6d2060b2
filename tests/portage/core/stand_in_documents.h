// Stand-ins for the local pane and the session windows: each records what
// the application told it at the end of a transfer.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "portage/core/gui_app_base.h"

namespace twtest {

// Turns transfer notices into lines of text in a list the caller owns. Documents given the same
// list write to it in turn, so a test can check the order across panes as well as the content.
class StandInDocument : public FileSystemDocumentBase {
public:
    // told is kept by reference and must outlive the document.
    StandInDocument(DocumentTemplate* owner, uint32_t documentId, uint32_t sessionId, std::vector<std::string>& told)
        : FileSystemDocumentBase(owner), m_documentId(documentId), m_sessionId(sessionId), m_told(told)
    {
    }
    uint32_t GetDocumentId() const override { return m_documentId; }
    uint32_t GetSessionId() const override { return m_sessionId; }
    bool OnNewDocument() override { return true; }
    bool CanCloseFrame() override { return true; }

    void OnTransferFinished(const FileObjectList& items, const TransferCompletion& completion, TemplateFrame*,
                            uint32_t status, bool refresh) override
    {
        Tell("finished", items, completion, status, refresh);
    }
    void RefreshAfterTransfer(const FileObjectList& items, const TransferCompletion& completion, TemplateFrame*,
                              uint32_t status, bool refresh) override
    {
        Tell("refresh", items, completion, status, refresh);
    }
    void RemoveMovedItems(const FileObjectList& items, bool refresh) override
    {
        // "<document id> removed <names>[ refresh]"
        std::string told = std::to_string(m_documentId) + " removed";
        // Names follow in list order: document 3 losing a and b with refresh gives "3 removed a b
        // refresh".
        for (const auto& item : items)
            told += std::string(" ") + item->GetName();
        m_told.push_back(told + (refresh ? " refresh" : ""));
    }

private:
    // "<document id> <what> <source items>/<target items> <status>[ refresh]"
    void Tell(const char* what, const FileObjectList& items, const TransferCompletion& completion,
              uint32_t status, bool refresh)
    {
        // Eight hex digits and the terminator need 9 of the 16 bytes. Status 5 for document 3,
        // with two source items and one target, gives "3 finished 2/1 00000005".
        char code[16];
        snprintf(code, sizeof code, "%08X", status);
        m_told.push_back(std::to_string(m_documentId) + " " + what + " " + std::to_string(items.size()) + "/" +
                         std::to_string(completion.targetItems.size()) + " " + code + (refresh ? " refresh" : ""));
    }

    uint32_t m_documentId;
    uint32_t m_sessionId;
    std::vector<std::string>& m_told;
};

// The two templates of the application, without windows.
inline void InstallStandInTemplates(GuiAppBase& app)
{
    // Ownership of both templates moves to the application, so the caller keeps nothing to free.
    app.SetDocumentTemplates(std::make_unique<DocumentTemplate>(nullptr, nullptr),
                             std::make_unique<DocumentTemplate>(nullptr, nullptr));
}

}  // namespace twtest
