// The question a transfer asks when its target exists: overwrite, skip,
// resume or rename, optionally for the rest of the batch. The base holds
// the values and the texts; the form supplies its controls.
#pragma once

#include <cstdint>

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "portage/core/prompts/prompt_dialog.h"

class Session;

// Choices an overwrite question offers (the engine's bits).
const uint32_t kOverwriteOfferYes = 0x02;
const uint32_t kOverwriteOfferNo = 0x04;
const uint32_t kOverwriteOfferResume = 0x10;
const uint32_t kOverwriteOfferRename = 0x20;  // a local target

// A transfer's target that exists, as the overwrite question shows it.
// Sessions are null for the local side; times are FILETIME ticks, null when
// unknown. Rename may change the target's path and name.
struct OverwriteQuestion {
    uint32_t choices = kOverwriteOfferYes | kOverwriteOfferNo;
    bool batch = false;  // one file of several: the to-all choices and Cancel
    Session* sourceSession = nullptr;
    Session* targetSession = nullptr;
    VString fileName;
    VString sourcePath;
    uint64_t sourceSize = 0;
    const uint64_t* sourceTime = nullptr;
    VString targetPath;
    uint64_t targetSize = 0;
    const uint64_t* targetTime = nullptr;
};

// 1 with `action` (1 overwrite, 2 skip, 4 resume) and `all` set; 2 when
// cancelled (the out values untouched); 7 when the form was aborted. The
// question's target path and file name come back changed only by Rename.
int PromptForOverwrite(int32_t* action, bool* all, OverwriteQuestion& question);

// The engine's question about an existing target: the detailed one is the
// overwrite question (its sessions looked up by id), the plain one the
// replace question. Rename's path and name come back in the question.
struct ExistingFileQuestion;
int PromptForExistingFile(ExistingFileQuestion& question, int32_t* answer, bool* applyToAll);

class ConfirmOverwriteDialogBase : public PromptDialog {
public:
    ConfirmOverwriteDialogBase(int32_t* action, uint32_t choices, bool* all, bool batch);
    ~ConfirmOverwriteDialogBase() override;
    ConfirmOverwriteDialogBase(const ConfirmOverwriteDialogBase&) = delete;
    ConfirmOverwriteDialogBase& operator=(const ConfirmOverwriteDialogBase&) = delete;

    // A reference is taken; null for a local side.
    void SetSourceSession(Session* session);
    void SetTargetSession(Session* session);
    // The name, paths, sizes and times of both sides.
    void SetFiles(const OverwriteQuestion& question);

    const VString& GetTargetPath() const { return m_targetPath; }
    const VString& GetFileName() const { return m_fileName; }
    uint32_t GetChoices() const { return m_choices; }
    bool IsBatch() const { return m_batch; }

    // The display texts from the values; the path texts elided by the form.
    virtual void PrepareTexts();
    virtual void UpdateButtons() = 0;
    // false: texts and the "Show this dialog" flag into the form; true: the
    // check box back into the flag.
    virtual void UpdateData(bool save) = 0;

    // The buttons: Yes, Yes to All, No, No to All write the global
    // "Overwrite Action" when "Show this dialog" was cleared; Resume does
    // not. Each ends the form with 1.
    void OnYes() { Choose(1, false, true); }
    void OnYesToAll() { Choose(1, true, true); }
    void OnNo() { Choose(2, false, true); }
    void OnNoToAll() { Choose(2, true, true); }
    void OnResume() { Choose(4, false, false); }
    // Where a rename's file chooser starts: both empty when the target path
    // does not split.
    void GetRenameStart(VString& folder, VString& file) const;
    // The chooser's answer: the new target, action 1, form ended with 1.
    void OnRenamed(const VString& path, const VString& name);
    // The path texts again, elided to the labels' new widths.
    void RefreshPathTexts();

protected:
    // The path shortened to the source's or the target's path label.
    virtual VString ElidePath(bool source, const VString& path) = 0;

    void Choose(int32_t action, bool all, bool readsShowDialog);
    // One side's path, size, date and local-time texts.
    void FormatSideTexts(Session* session, bool source, const VString& path, uint64_t size,
                         const uint64_t* time, VString& pathText, VString& sizeText, VString& dateText,
                         VString& localTimeText);

    VString m_fileName;
    VString m_sourcePath;
    uint64_t m_sourceSize = 0;
    uint64_t m_sourceTime = 0;
    bool m_hasSourceTime = false;
    VString m_targetPath;
    uint64_t m_targetSize = 0;
    uint64_t m_targetTime = 0;
    bool m_hasTargetTime = false;
    int32_t* m_action;
    uint32_t m_choices;
    bool* m_all;
    bool m_batch;
    VUnknownPointer<Session> m_sourceSession;
    VUnknownPointer<Session> m_targetSession;
    bool m_showDialog = true;

    VString m_nameText;
    VString m_sourcePathText, m_sourceSizeText, m_sourceDateText;
    VString m_targetPathText, m_targetSizeText, m_targetDateText;
    VString m_sourceLocalTimeText, m_targetLocalTimeText;
};
