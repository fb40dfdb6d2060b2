// A document factory paired with a frame factory, and the list of the open
// documents the pair made. The file client keeps one for the local pane
// and one for the session windows; lookups, idle work and the close check
// walk the lists in the order the documents were added.
#pragma once

#include <cstdint>
#include <functional>

class DocumentTemplate;
class FileSystemDocumentBase;
class RemoteDocument;
class TemplateDocument;

// The window a document is shown in.
class TemplateFrame {
public:
    virtual ~TemplateFrame() = default;
    // Makes the frame's window; false when it cannot be made.
    virtual bool CreateFrameWindow() = 0;
    // The frame becomes the document's owner (its toolkit parent).
    virtual void AdoptDocument(TemplateDocument* document) = 0;
    // The frame's first view becomes its active one; shown and activated
    // when asked.
    virtual void InitialUpdate(bool activate) = 0;
};

// The document side; a document registers itself in its template when made
// and unregisters itself when it closes.
class TemplateDocument {
public:
    explicit TemplateDocument(DocumentTemplate* owner);
    virtual ~TemplateDocument();
    TemplateDocument(const TemplateDocument&) = delete;
    TemplateDocument& operator=(const TemplateDocument&) = delete;

    DocumentTemplate* GetTemplate() const { return m_template; }
    TemplateFrame* GetFrame() const { return m_frame; }
    void SetFrame(TemplateFrame* frame) { m_frame = frame; }
    // Owned by its frame once AdoptDocument ran.
    bool IsOwnedByFrame() const { return m_ownedByFrame; }
    void SetOwnedByFrame(bool owned) { m_ownedByFrame = owned; }

    // Initialisation as a new document; false fails the creation.
    virtual bool OnNewDocument() = 0;
    // The close check: false keeps the document open.
    virtual bool CanCloseFrame() = 0;
    // Closes the document (and its window); unregisters it.
    virtual void OnCloseDocument();
    // The document as the transfers see it, or null for another kind.
    virtual FileSystemDocumentBase* AsFileSystemDocument() { return nullptr; }
    // The document as a session window, or null for another kind.
    virtual RemoteDocument* AsRemoteDocument() { return nullptr; }

protected:
    // Takes the document out of its template's list; closing calls it.
    void Unregister();

private:
    friend class DocumentTemplate;
    DocumentTemplate* m_template;
    TemplateFrame* m_frame = nullptr;
    bool m_ownedByFrame = false;
};

class DocumentTemplate {
public:
    struct Node {
        Node* next;
        Node* previous;
        TemplateDocument* document;   // not owned
    };
    using Position = Node*;
    using DocumentFactory = std::function<TemplateDocument*(DocumentTemplate*)>;
    using FrameFactory = std::function<TemplateFrame*(TemplateDocument*)>;

    DocumentTemplate(DocumentFactory documents, FrameFactory frames);
    // Unlinks every document; the documents belong to their frames.
    ~DocumentTemplate();
    DocumentTemplate(const DocumentTemplate&) = delete;
    DocumentTemplate& operator=(const DocumentTemplate&) = delete;

    // A new document in a new frame, or null. A document whose frame or
    // initialisation failed is taken off the list and deleted with its
    // frame, so no half-made document stays listed.
    TemplateDocument* CreateDocument(bool activate);

    Node* AddDocument(TemplateDocument* document);
    // Nothing when the document is not listed.
    void RemoveDocument(TemplateDocument* document);
    // The caller makes sure the list is not empty.
    TemplateDocument* RemoveHead();
    uint32_t GetCount() const { return m_count; }

    // The template's own walk: one at a time (a nested walk keeps its own
    // position, as the close check does).
    Position GetFirstDocPosition();
    // The document at the position; the position moves on, null after the
    // last one.
    TemplateDocument* GetNextDoc(Position& position);

    // Asks every document from the head on; false at the first refusal.
    bool CanCloseAllDocuments();
    // Closes the head document until none is left.
    void CloseAllDocuments();

private:
    void Unlink(Node* node);

    Node* m_head = nullptr;
    uint32_t m_count = 0;
    DocumentFactory m_documents;
    FrameFactory m_frames;
};
