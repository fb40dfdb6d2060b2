/*
 * Keeps the open documents in a circular doubly linked list and builds each document together with
 * its frame. m_head->previous is the last node, so appending needs no search, and m_count follows
 * each link and unlink. Document and template point at each other: the constructor registers, and
 * Unlink clears the document's side, so whichever goes first leaves no stale pointer behind.
 */
#include "portage/core/document_template.h"

#include <utility>

TemplateDocument::TemplateDocument(DocumentTemplate* owner) : m_template(owner)
{
    if (m_template != nullptr)
        m_template->AddDocument(this);
}

TemplateDocument::~TemplateDocument()
{
    // A document destroyed without closing must not stay listed.
    Unregister();
}

void TemplateDocument::OnCloseDocument()
{
    Unregister();
}

// Runs twice for a document that is closed and then deleted; the null template makes the second
// run do nothing.
void TemplateDocument::Unregister()
{
    if (m_template != nullptr)
        m_template->RemoveDocument(this);
    m_template = nullptr;
}

DocumentTemplate::DocumentTemplate(DocumentFactory documents, FrameFactory frames)
    : m_documents(std::move(documents)), m_frames(std::move(frames))
{
}

DocumentTemplate::~DocumentTemplate()
{
    while (m_count != 0)
        RemoveHead();
}

TemplateDocument* DocumentTemplate::CreateDocument(bool activate)
{
    TemplateDocument* document = m_documents ? m_documents(this) : nullptr;
    if (document == nullptr)
        return nullptr;
    TemplateFrame* frame = m_frames ? m_frames(document) : nullptr;
    document->SetFrame(frame);
    bool made = frame != nullptr && frame->CreateFrameWindow();
    if (made) {
        frame->AdoptDocument(document);
        document->SetOwnedByFrame(true);
        made = document->OnNewDocument();
    }
    if (!made) {
        // Off the list while the document still exists; this also clears its template pointer, so
        // its destructor has nothing to unregister.
        RemoveDocument(document);
        // Read now, since deleting the frame may delete the document too.
        bool owned = document->IsOwnedByFrame();
        delete frame;   // takes an adopted document with it
        if (!owned)
            delete document;
        return nullptr;
    }
    frame->InitialUpdate(activate);
    return document;
}

DocumentTemplate::Node* DocumentTemplate::AddDocument(TemplateDocument* document)
{
    Node* node = new Node{nullptr, nullptr, document};
    if (m_head == nullptr) {
        node->next = node->previous = node;
        m_head = node;
    } else {
        // At the end: just before the head.
        node->next = m_head;
        node->previous = m_head->previous;
        m_head->previous->next = node;
        m_head->previous = node;
    }
    ++m_count;
    return node;
}

void DocumentTemplate::Unlink(Node* node)
{
    // An unlisted document no longer reaches back to its template.
    node->document->m_template = nullptr;
    if (node->next == node) {
        m_head = nullptr;
    } else {
        node->previous->next = node->next;
        node->next->previous = node->previous;
        if (m_head == node)
            m_head = node->next;
    }
    --m_count;
    delete node;
}

void DocumentTemplate::RemoveDocument(TemplateDocument* document)
{
    if (m_head == nullptr)
        return;
    Node* node = m_head;
    do {
        if (node->document == document) {
            Unlink(node);
            // The node is freed, so the loop condition must not read it.
            return;
        }
        node = node->next;
    } while (node != m_head);
}

TemplateDocument* DocumentTemplate::RemoveHead()
{
    // Read first: Unlink frees the node.
    TemplateDocument* document = m_head->document;
    Unlink(m_head);
    return document;
}

DocumentTemplate::Position DocumentTemplate::GetFirstDocPosition()
{
    return m_head;
}

TemplateDocument* DocumentTemplate::GetNextDoc(Position& position)
{
    TemplateDocument* document = position->document;
    // With A and B listed, the first call returns A and leaves B, the second returns B and leaves
    // null. The returned document may be removed during a walk, but the node the position now
    // holds must stay listed until the next call.
    position = position->next == m_head ? nullptr : position->next;
    return document;
}

bool DocumentTemplate::CanCloseAllDocuments()
{
    for (Position at = GetFirstDocPosition(); at != nullptr;) {
        if (!GetNextDoc(at)->CanCloseFrame())
            return false;
    }
    return true;
}

void DocumentTemplate::CloseAllDocuments()
{
    while (m_count != 0) {
        uint32_t before = m_count;
        m_head->document->OnCloseDocument();
        // A document that did not unregister would be closed forever.
        if (m_count == before)
            RemoveHead();
    }
}
