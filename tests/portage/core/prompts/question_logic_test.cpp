// The logic halves of the question forms, with stand-in controls: what they
// hand back and change for odd input, without a toolkit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "portage/core/prompts/overwrite_question.h"
#include "portage/core/prompts/prompt_test_app.h"
#include "portage/core/prompts/transfer_type_question.h"

namespace {

// Stands for the overwrite form without a window. DoModal runs no loop and just hands back the
// last code EndDialog stored, so a test calls the button handlers itself and reads ended
// afterwards.
class StandInOverwrite : public ConfirmOverwriteDialogBase {
public:
    using ConfirmOverwriteDialogBase::ConfirmOverwriteDialogBase;
    int DoModal() override { return ended; }
    void EndDialog(int code) override { ended = code; }
    void UpdateButtons() override {}
    // Plays the check box: a save copies showDialogBox into the form's own flag, as reading a real
    // control would. The other direction has no control to fill and does nothing.
    void UpdateData(bool save) override
    {
        if (save)
            m_showDialog = showDialogBox;
    }
    const VString& SourceDate() const { return m_sourceDateText; }
    const VString& TargetSize() const { return m_targetSizeText; }
    int ended = 0;
    bool showDialogBox = true;

protected:
    // Gives the path back whole, so expected texts don't depend on a control's width or font.
    VString ElidePath(bool, const VString& path) override { return path; }
};

TEST(QuestionLogic, OverwriteOddInput)
{
    ScopedPromptApp app(false, true);
    int32_t action = 0;
    bool all = false;
    StandInOverwrite form(&action, 0x36, &all, false);
    OverwriteQuestion question;
    question.targetPath = "";  // does not split
    // 1536 / 1024 = 1.5, which the form must show as "1.5 KB".
    question.targetSize = 1536;
    form.SetFiles(question);  // no times at all
    form.PrepareTexts();
    EXPECT_STREQ("", form.SourceDate().GetString());
    EXPECT_STREQ("1.5 KB", form.TargetSize().GetString());
    // Both start non-empty, so the empty results below prove that GetRenameStart overwrote them
    // and did not just leave them alone.
    VString folder("x"), file("y");
    form.GetRenameStart(folder, file);
    EXPECT_STREQ("", folder.GetString());
    EXPECT_STREQ("", file.GetString());

    // "Show this dialog" cleared: Resume leaves the global action, No sets it.
    form.showDialogBox = false;
    form.OnResume();
    EXPECT_EQ(4, action);
    EXPECT_EQ(kExistingFileAsk, app->m_global.GetOverwriteAction());
    form.OnNo();
    EXPECT_EQ(2, action);
    EXPECT_EQ(1, form.ended);
    EXPECT_EQ(kExistingFileSkip, app->m_global.GetOverwriteAction());
}

class StandInTransferType : public ChooseTransferTypeDialogBase {
public:
    // InitChoices reports through the Show overrides, which a base constructor could not reach, so
    // it is called from this body. By then shown is constructed and can be appended to.
    StandInTransferType(int32_t* type, bool* all, const wchar_t* name) : ChooseTransferTypeDialogBase(type, all, name)
    {
        InitChoices();
    }
    int DoModal() override { return ended; }
    void EndDialog(int code) override { ended = code; }
    std::string shown;
    std::vector<std::string> warnings;
    int ended = 0;

protected:
    // A hidden choice leaves no word, so "ext" or "name" alone also proves that the other was not
    // shown.
    void ShowUseForExtension(bool visible) override { shown += visible ? "ext" : ""; }
    void ShowUseForFilename(bool visible) override { shown += visible ? "name" : ""; }
    void UpdateUseForExtension() override {}
    void UpdateUseForFilename() override {}
    void ShowWarning(VReportMessageParams& message) override { warnings.push_back(message.GetTextNoNewline()); }
};

TEST(QuestionLogic, TransferTypeNamesAndFileTypes)
{
    // Type 1 comes up as ASCII; 2, -1 and 7 come up as binary, so odd values don't need a check by
    // the caller.
    struct Case {
        const wchar_t* name;
        int32_t typeIn;
        const char* shown;
        bool binary;
    } cases[] = {
        {L"Makefile", 1, "name", false},
        {L"notes.txt", 2, "ext", true},
        {L"trailing.", -1, "name", true},  // a final dot is no extension
        {L"", 7, "name", true},
    };
    for (const Case& c : cases) {
        ScopedPromptApp app(false, true);
        int32_t type = c.typeIn;
        bool all = false;
        StandInTransferType form(&type, &all, c.name);
        EXPECT_EQ(c.shown, form.shown) << c.typeIn;
        EXPECT_EQ(c.binary, form.IsBinary()) << c.typeIn;
    }

    // By extension, twice: the second time changes the definition the first
    // added, and the answer stands.
    ScopedPromptApp app(false, true);
    // The first pass stores ASCII for log, the second must turn that same entry to binary. Hence
    // one definition at the end, with type 2.
    for (bool ascii : {true, false}) {
        int32_t type = 2;
        bool all = false;
        StandInTransferType form(&type, &all, L"report.log");
        form.Complete(ascii, true, true, false);
        EXPECT_EQ(ascii ? 1 : 2, type);
        EXPECT_TRUE(all);
        EXPECT_EQ(1, form.ended);
        EXPECT_TRUE(form.warnings.empty());
    }
    ASSERT_EQ(1, app->m_types.GetCount());
    EXPECT_STREQ("log File", app->m_types.GetDefinition(0)->GetName().GetString());
    EXPECT_EQ(2, app->m_types.GetDefinition(0)->m_transferType);
}

TEST(QuestionLogic, TransferTypeWithoutFileTypesWarnsAndStillAnswers)
{
    // ScopedPromptApp can only build a plain PromptTestApp, so this test installs and removes its
    // application by hand in the same steps.
    class NoTypesApp : public PromptTestApp {
    public:
        NoTypesApp() : PromptTestApp(false, true) {}
        VFileTypeManager* GetFileTypeManager() override { return nullptr; }
    };
    auto* app = new NoTypesApp;
    SetApp(app);
    app->Release();
    int32_t type = 2;
    bool all = false;
    StandInTransferType form(&type, &all, L"Makefile");
    form.Complete(true, false, false, true);
    EXPECT_EQ(1, type);
    EXPECT_EQ(1, form.ended);
    ASSERT_EQ(1u, form.warnings.size());
    // A position of 0 means the warning begins with this text; what follows it is left open.
    EXPECT_EQ(0u, form.warnings[0].find("Failed to add the new file type:")) << form.warnings[0];
    SetApp(nullptr);
}

}  // namespace
