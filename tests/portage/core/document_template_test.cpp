// The list of open documents a template keeps, and what becomes of a
// document whose window or initialisation fails.
#include "portage/core/document_template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fakes hold this by reference, so it has to outlive them. The two flags are read while a
// document is being created and can be changed between creations.
struct Trace {
    std::vector<std::string> events;
    bool frameFails = false;
    bool initFails = false;
};

// The base constructor enters the document in its template's list, so building one is enough to
// have it counted.
class FakeDocument : public TemplateDocument {
public:
    FakeDocument(DocumentTemplate* owner, Trace& trace, std::string name)
        : TemplateDocument(owner), m_trace(trace), m_name(std::move(name)) {}
    ~FakeDocument() override { m_trace.events.push_back("delete " + m_name); }
    bool OnNewDocument() override { return !m_trace.initFails; }
    // A document refuses only when refuse holds its own name, so clearing the string makes it
    // agree again.
    bool CanCloseFrame() override
    {
        m_trace.events.push_back("ask " + m_name);
        return refuse != m_name;
    }
    // The event is recorded before the base class does the closing. Closing does not delete the
    // document, since the frame still holds it.
    void OnCloseDocument() override
    {
        m_trace.events.push_back("close " + m_name);
        TemplateDocument::OnCloseDocument();
    }
    const std::string& Name() const { return m_name; }
    std::string refuse;

private:
    Trace& m_trace;
    std::string m_name;
};

class FakeFrame : public TemplateFrame {
public:
    explicit FakeFrame(Trace& trace) : m_trace(trace) {}
    // The event comes before the delete, so an adopted document's own "delete" follows "delete
    // frame". A frame that adopted nothing holds null, and deleting null does nothing.
    ~FakeFrame() override
    {
        m_trace.events.push_back("delete frame");
        delete m_adopted;
    }
    bool CreateFrameWindow() override { return !m_trace.frameFails; }
    void AdoptDocument(TemplateDocument* document) override { m_adopted = document; }
    void InitialUpdate(bool activate) override { m_trace.events.push_back(activate ? "shown" : "hidden"); }

private:
    Trace& m_trace;
    TemplateDocument* m_adopted = nullptr;
};

// GetNextDoc moves the position on by itself, so the loop has no step of its own. The cast holds
// because the fixture's factory makes only FakeDocument.
std::vector<std::string> Names(DocumentTemplate& list)
{
    std::vector<std::string> names;
    for (DocumentTemplate::Position at = list.GetFirstDocPosition(); at != nullptr;)
        names.push_back(static_cast<FakeDocument*>(list.GetNextDoc(at))->Name());
    return names;
}

// The factories in list use trace, made and frames through this, so those members are declared
// first: they are built before list and destroyed after it.
class Templates : public ::testing::Test {
protected:
    Trace trace;
    int made = 0;
    std::vector<FakeFrame*> frames;
    DocumentTemplate list{[this](DocumentTemplate* owner) {
                              return new FakeDocument(owner, trace, "d" + std::to_string(++made));
                          },
                          [this](TemplateDocument*) {
                              frames.push_back(new FakeFrame(trace));
                              return frames.back();
                          }};

    // Closing calls into the documents, so it has to come before the frames delete them.
    void TearDown() override
    {
        // The frames own their documents, as the windows do.
        list.CloseAllDocuments();
        for (FakeFrame* frame : frames)
            delete frame;
    }
};

TEST_F(Templates, ListInOrderAndUnlinkTheHead)
{
    EXPECT_EQ(list.GetFirstDocPosition(), nullptr);
    EXPECT_TRUE(list.CanCloseAllDocuments());
    auto* first = static_cast<FakeDocument*>(list.CreateDocument(true));
    ASSERT_NE(first, nullptr);
    DocumentTemplate::Position at = list.GetFirstDocPosition();
    EXPECT_EQ(list.GetNextDoc(at), first);
    // The position becomes null once the last document has been returned, which is what ends a
    // walk.
    EXPECT_EQ(at, nullptr);

    list.CreateDocument(false);
    list.CreateDocument(false);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"d1", "d2", "d3"}));
    EXPECT_EQ(trace.events, (std::vector<std::string>{"shown", "hidden", "hidden"}));

    list.RemoveDocument(first);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"d2", "d3"}));
    EXPECT_EQ(list.GetCount(), 2u);
    // The pointer may be passed again because removal only unlinks: the document lives on until
    // its frame is deleted in TearDown.
    list.RemoveDocument(first);   // no longer listed: nothing
    EXPECT_EQ(list.GetCount(), 2u);
    // RemoveHead hands back the document it unlinks, still alive, so its name can be read.
    EXPECT_EQ(static_cast<FakeDocument*>(list.RemoveHead())->Name(), "d2");
    EXPECT_EQ(static_cast<FakeDocument*>(list.RemoveHead())->Name(), "d3");
    EXPECT_EQ(list.GetFirstDocPosition(), nullptr);
}

TEST_F(Templates, TheCloseCheckStopsAtTheFirstRefusal)
{
    list.CreateDocument(false);
    auto* second = static_cast<FakeDocument*>(list.CreateDocument(false));
    list.CreateDocument(false);
    // The three creations each recorded "hidden", which would otherwise stand in front of the
    // events compared below.
    trace.events.clear();
    second->refuse = "d2";
    EXPECT_FALSE(list.CanCloseAllDocuments());
    // d3 is missing from the events: once d2 refuses, the documents after it are not asked.
    EXPECT_EQ(trace.events, (std::vector<std::string>{"ask d1", "ask d2"}));
    second->refuse.clear();
    EXPECT_TRUE(list.CanCloseAllDocuments());

    trace.events.clear();
    list.CloseAllDocuments();
    EXPECT_EQ(trace.events, (std::vector<std::string>{"close d1", "close d2", "close d3"}));
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST_F(Templates, AFailedCreationLeavesNothingListedAndFreesTheDocument)
{
    struct {
        const char* name;
        bool frameFails;
        bool initFails;
    } cases[] = {{"window", true, false}, {"initialisation", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trace.events.clear();
        trace.frameFails = c.frameFails;
        trace.initFails = c.initFails;
        // CreateDocument has already deleted the frame of a failed creation, but the factory left
        // its pointer in frames. Cutting the vector back to this size keeps TearDown from deleting
        // that frame a second time.
        size_t framesBefore = frames.size();
        EXPECT_EQ(list.CreateDocument(true), nullptr);
        EXPECT_EQ(list.GetCount(), 0u);
        EXPECT_EQ(list.GetFirstDocPosition(), nullptr);
        // Run under the address checker: a leak or a second delete fails.
        EXPECT_EQ(trace.events.size(), 2u);
        EXPECT_EQ(trace.events[0], "delete frame");
        // rfind from position 0 tests for a prefix. The number is left open because made goes on
        // counting: the first case deletes d1, the second d2.
        EXPECT_EQ(trace.events[1].rfind("delete d", 0), 0u);
        frames.resize(framesBefore);
    }
}

TEST_F(Templates, ADocumentOutlivingItsTemplateDoesNotReachBack)
{
    // The factories may be null because CreateDocument is not called on this template.
    auto* spare = new DocumentTemplate(nullptr, nullptr);
    auto* orphan = new FakeDocument(spare, trace, "orphan");
    EXPECT_EQ(spare->GetCount(), 1u);
    delete spare;
    // Deleting the template cleared the document's pointer back to it, so the delete below does
    // not reach into freed memory.
    EXPECT_EQ(orphan->GetTemplate(), nullptr);
    delete orphan;
}

}  // namespace
