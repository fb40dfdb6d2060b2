/*
 * Takes a question about an existing target from the engine's data to an answer.
 * PromptForExistingFile turns session ids and times into pointers and calls PromptForOverwrite,
 * which tries the terminal and then a form. The dialog base copies the question's values, makes
 * its display texts from them, and writes the answer through the caller's pointers when a choice
 * or a rename ends it. A new path and name travel back from the dialog to the question and on to
 * the engine's struct.
 */
#include "portage/core/prompts/overwrite_question.h"

#include "config/folder_utils.h"
#include "config/model/global_config.h"
#include "engine/base/app_services.h"
#include "engine/os/remote_os.h"
#include "engine/session/session.h"
#include "engine/session/session_cache.h"
#include "foundation/base/small_utils.h"
#include "foundation/text/size_text.h"
#include "foundation/time/time_functions.h"
#include "portage/core/prompts/console_questions.h"
#include "portage/core/prompts/replace_question.h"

namespace {

GlobalConfig* AppGlobalConfig()
{
    IApp* app = GetApp();
    return app ? app->GetGlobalConfig() : nullptr;
}

}  // namespace

int PromptForOverwrite(int32_t* action, bool* all, OverwriteQuestion& question)
{
    int result = 2;
    // A terminal answer leaves the question as it was, since Rename is offered by the form alone.
    if (TryConsoleOverwritePrompt("Overwrite", &result, action, question.choices, all, question.batch,
                                  question.targetPath.GetString()))
        return result;
    IPromptForms* forms = GetPromptForms();
    std::unique_ptr<ConfirmOverwriteDialogBase> dialog =
        forms ? forms->CreateOverwriteDialog(action, question.choices, all, question.batch) : nullptr;
    if (!dialog)
        return 2;
    dialog->SetSourceSession(question.sourceSession);
    dialog->SetTargetSession(question.targetSession);
    dialog->SetFiles(question);
    result = dialog->DoModal();
    // Read back after every outcome: without a rename these are the values SetFiles put in.
    question.targetPath = dialog->GetTargetPath();
    question.fileName = dialog->GetFileName();
    return result;
}

int PromptForExistingFile(ExistingFileQuestion& asked, int32_t* answer, bool* applyToAll)
{
    // The plain question needs just the name, and nothing is written back into `asked`.
    if (!asked.detailed)
        return PromptForReplace(asked.destinationName.GetString(), answer, applyToAll);
    OverwriteQuestion question;
    question.choices = asked.options;
    question.batch = asked.mayApplyToAll;
    SessionCache* cache = GetSessionCache();
    // Held for the question; null for the local side.
    VUnknownPointer<Session> source(cache && asked.sourceSessionId ? cache->Find(asked.sourceSessionId) : nullptr);
    VUnknownPointer<Session> target(cache && asked.destinationSessionId ? cache->Find(asked.destinationSessionId)
                                                                        : nullptr);
    question.sourceSession = source.Get();
    question.targetSession = target.Get();
    question.fileName = asked.destinationName;
    question.sourcePath = asked.sourcePath;
    question.sourceSize = asked.sourceSize;
    // Zero stands for an unknown time. Both time pointers lead into `asked`, which outlives
    // `question`.
    question.sourceTime = asked.sourceTime ? &asked.sourceTime : nullptr;
    question.targetPath = asked.destinationPath;
    question.targetSize = asked.destinationSize;
    question.targetTime = asked.destinationTime ? &asked.destinationTime : nullptr;
    int result = PromptForOverwrite(answer, applyToAll, question);
    asked.destinationPath = question.targetPath;
    asked.destinationName = question.fileName;
    return result;
}

ConfirmOverwriteDialogBase::ConfirmOverwriteDialogBase(int32_t* action, uint32_t choices, bool* all, bool batch)
    : m_action(action), m_choices(choices), m_all(all), m_batch(batch)
{
}

ConfirmOverwriteDialogBase::~ConfirmOverwriteDialogBase() {}

void ConfirmOverwriteDialogBase::SetSourceSession(Session* session)
{
    m_sourceSession = AddRefPointer(session);
}

void ConfirmOverwriteDialogBase::SetTargetSession(Session* session)
{
    m_targetSession = AddRefPointer(session);
}

void ConfirmOverwriteDialogBase::SetFiles(const OverwriteQuestion& question)
{
    m_fileName = question.fileName;
    m_sourcePath = question.sourcePath;
    m_sourceSize = question.sourceSize;
    // The time is copied along with a flag, so the dialog keeps no pointer into the question and
    // still knows an unknown time from zero ticks.
    m_hasSourceTime = question.sourceTime != nullptr;
    m_sourceTime = m_hasSourceTime ? *question.sourceTime : 0;
    m_targetPath = question.targetPath;
    m_targetSize = question.targetSize;
    m_hasTargetTime = question.targetTime != nullptr;
    m_targetTime = m_hasTargetTime ? *question.targetTime : 0;
}

// Relies on virtual functions that the form supplies, so it cannot be called from this class's
// constructor.
void ConfirmOverwriteDialogBase::PrepareTexts()
{
    m_nameText = m_fileName;
    FormatSideTexts(m_sourceSession.Get(), true, m_sourcePath, m_sourceSize, m_hasSourceTime ? &m_sourceTime : nullptr,
                    m_sourcePathText, m_sourceSizeText, m_sourceDateText, m_sourceLocalTimeText);
    FormatSideTexts(m_targetSession.Get(), false, m_targetPath, m_targetSize, m_hasTargetTime ? &m_targetTime : nullptr,
                    m_targetPathText, m_targetSizeText, m_targetDateText, m_targetLocalTimeText);
    UpdateButtons();
}

void ConfirmOverwriteDialogBase::RefreshPathTexts()
{
    // Shortened from the full paths, not from the texts on show, so a wider label brings
    // characters back.
    m_sourcePathText = ElidePath(true, m_sourcePath);
    m_targetPathText = ElidePath(false, m_targetPath);
}

void ConfirmOverwriteDialogBase::FormatSideTexts(Session* session, bool source, const VString& path,
                                                 uint64_t size, const uint64_t* time, VString& pathText,
                                                 VString& sizeText, VString& dateText, VString& localTimeText)
{
    // Without a configuration the number style is 2, seconds are left out and local time counts as
    // not displayed.
    GlobalConfig* config = AppGlobalConfig();
    pathText = ElidePath(source, path);
    int style = config ? config->GetNumber("Transfer View Number Style") : 2;
    FormatByteCount(size, sizeText, style, " bytes");
    // Always the long date with seconds, whatever "Display Seconds" says.
    unsigned flags = 2 | (config && config->GetFlag("Display Seconds") ? 0 : kTimeTextNoSeconds);
    // Emptied first, because an unknown time returns early and an older text must not stay.
    dateText.Empty();
    localTimeText.Empty();
    if (!time)
        return;
    // The local side gets its date alone, with no second text.
    if (!session) {
        FormatFileTimeText(UInt64ToFileTime(*time), flags, dateText);
        return;
    }
    session->FormatFileTime(*time, flags, dateText);
    bool localShown = config && config->GetFlag("Display Local Time for Remote Files");
    OperatingSystem* os = session->GetRemoteOperatingSystem();
    if (!localShown && os && !os->HasLocalTimeZoneOffset()) {
        // Formatted apart, so a failed or empty result does not leave the label without a time.
        VString local;
        if (FormatFileTimeText(UInt64ToFileTime(*time), flags, local) && !local.IsEmpty())
            localTimeText.FormatMessage("(Local time: %1)", local.GetString());
    }
}

void ConfirmOverwriteDialogBase::Choose(int32_t action, bool all, bool readsShowDialog)
{
    if (readsShowDialog) {
        // Brings the check box into m_showDialog before it is tested. `all` is not part of what is
        // stored: Yes and Yes to All both store 1.
        UpdateData(true);
        GlobalConfig* config = AppGlobalConfig();
        if (!m_showDialog && config)
            config->SetOverwriteAction(ExistingFileAction(action));
    }
    *m_action = action;
    *m_all = all;
    // Ends the form after the out values are set, as the caller relies on them once DoModal
    // returns 1.
    EndDialog(1);
}

void ConfirmOverwriteDialogBase::GetRenameStart(VString& folder, VString& file) const
{
    // Both are emptied so that a failed split leaves no half result.
    if (!ResolvePathToFolderAndFile(m_targetPath, folder, file)) {
        folder.Empty();
        file.Empty();
    }
}

void ConfirmOverwriteDialogBase::OnRenamed(const VString& path, const VString& name)
{
    // A rename counts as Yes for the new target and this file alone, and leaves the global
    // "Overwrite Action" as it is.
    m_targetPath = path;
    m_fileName = name;
    *m_action = 1;
    *m_all = false;
    EndDialog(1);
}
