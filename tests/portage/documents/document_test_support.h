// What the document tests share: a view that records every hint with its
// data, a frame without a window, and a session window whose message boxes
// and notices are recorded and answered from a script.
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "portage/core/document_template.h"
#include "portage/documents/remote_document.h"
#include "portage/documents/view_update.h"
#include "widgets/dialogs/result_codes.h"
#include "widgets/widget_test_support.h"

namespace twtest {

// A string list's texts, to compare.
inline std::vector<std::string> Texts(const VStringArray& list)
{
    std::vector<std::string> out;
    for (unsigned int i = 0; i < list.GetCount(); i++)
        out.emplace_back(list[i].GetString());
    return out;
}

// Made before the engine's loop, so that windows and dialogs can be shown.
struct WidgetsFirst {
    WidgetsFirst() { App(); }
};

struct RecordedHint {
    int hint;
    int action;
    TemplateFrame* view;
    std::string item;                 // the folder or item's name
    std::vector<std::string> items;   // the names of hint 9 step 3
    std::string text;
    std::vector<std::string> lines;   // hint 10
    int logCount;
};

// Connected as a view is, to the document's signal.
class RecordingView {
public:
    explicit RecordingView(FileSystemDocument* document)
    {
        m_connection = QObject::connect(document, &FileSystemDocument::UpdateView,
                                        [this](int hint, ViewUpdateData* data) { OnUpdateView(hint, data); });
    }
    ~RecordingView() { QObject::disconnect(m_connection); }
    RecordingView(const RecordingView&) = delete;
    RecordingView& operator=(const RecordingView&) = delete;
    std::vector<RecordedHint> hints;

    // The hints of the given numbers, as "hint" or "hint.action".
    std::vector<std::string> Sequence(const std::vector<int>& numbers, size_t from = 0) const
    {
        std::vector<std::string> out;
        for (size_t i = from; i < hints.size(); i++)
            for (int n : numbers)
                if (hints[i].hint == n)
                    out.push_back(n == kHintListingStep ? "9." + std::to_string(hints[i].action)
                                                        : std::to_string(n));
        return out;
    }
    std::vector<std::string> StatusTexts(size_t from = 0) const
    {
        std::vector<std::string> out;
        for (size_t i = from; i < hints.size(); i++)
            if (hints[i].hint == kHintStatusText)
                out.push_back(hints[i].text);
        return out;
    }
    std::string LastStatus() const
    {
        std::vector<std::string> all = StatusTexts();
        return all.empty() ? std::string() : all.back();
    }
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> out;
        for (const RecordedHint& h : hints)
            out.insert(out.end(), h.lines.begin(), h.lines.end());
        return out;
    }
    // The names the list shows after the hints from `from` on (rows added
    // since the last begin of a listing).
    std::vector<std::string> Rows(size_t from = 0) const
    {
        std::vector<std::string> rows;
        for (size_t i = from; i < hints.size(); i++) {
            const RecordedHint& h = hints[i];
            if (h.hint != kHintListingStep)
                continue;
            if (h.action == kListingBegin || h.action == kListingBeginKnown)
                rows.clear();
            if (h.action == kListingAddItems)
                rows.insert(rows.end(), h.items.begin(), h.items.end());
        }
        return rows;
    }
    // Whether the last listing step seen is its end.
    bool ListingEnded(size_t from = 0) const
    {
        for (size_t i = hints.size(); i > from; i--)
            if (hints[i - 1].hint == kHintListingStep)
                return hints[i - 1].action == kListingEnd;
        return false;
    }

    void OnUpdateView(int hint, ViewUpdateData* data)
    {
        RecordedHint h{hint, data ? data->action : -1, data ? data->view : nullptr, {}, {}, {}, {}, 0};
        if (data) {
            if (data->item)
                h.item = data->item->GetName();
            for (FileAttributes* item : data->items)
                h.items.push_back(item->GetName());
            h.text = data->text.GetString();
            h.logCount = data->logCount;
            for (int i = 0; hint == kHintLogLines && i < data->logCount; i++)
                h.lines.emplace_back(data->logData[i].text, data->logData[i].length);
        }
        hints.push_back(std::move(h));
    }

private:
    QMetaObject::Connection m_connection;
};

class StandInFrame : public TemplateFrame {
public:
    bool CreateFrameWindow() override { return true; }
    void AdoptDocument(TemplateDocument*) override {}
    void InitialUpdate(bool) override {}
};

// Boxes and notices are recorded; a Yes/No box takes the next scripted answer
// (No when none is left).
class ScriptedRemoteDocument : public RemoteDocument {
public:
    using RemoteDocument::RemoteDocument;
    std::vector<std::string> boxes;
    std::deque<int> answers;
    std::vector<std::string> notices;
    std::vector<int> sounds;
    // Run while a box is open (a nested question).
    std::function<void()> duringBox;
    // The manual download and upload dialogs' answers: the paths and the
    // type; no answer is Cancel. The offered mask is kept.
    struct PathAnswer {
        std::string remote;
        std::string local;
        int32_t type;
    };
    std::deque<PathAnswer> pathAnswers;
    uint32_t offeredMask = 0;
    // The Tools dialogs' answers (none left is Cancel), and each reply that
    // the command output showed, line by line.
    std::deque<std::string> commandAnswers;
    struct UserAnswer {
        std::string user;
        std::string password;
    };
    std::deque<UserAnswer> userAnswers;
    std::vector<std::vector<std::string>> outputs;
    // The file commands' dialogs: the delete question (none left is
    // Cancel), the new folder's name, the properties' mode bits and mask;
    // what was put on the clipboard.
    std::deque<bool> deleteAnswers;
    std::vector<std::string> deleteFolders;
    std::deque<std::string> folderNames;
    struct ModeAnswer {
        uint32_t permissions;
        uint32_t mask;
    };
    std::deque<ModeAnswer> modeAnswers;
    std::vector<std::string> propertyItems;
    std::vector<std::string> clipboard;
    // The drop menus offered (their kinds) and the entries chosen as
    // (effect, transfer mode); none left is Cancel.
    std::vector<int> dropMenus;
    std::deque<std::pair<int, int32_t>> dropChoices;
    // The remote-edit dialogs: the cached-copy question's answers (none
    // left is Cancel), the program chosen (none left is Cancel), the upload
    // question's answers (none left is No), and how often each was asked.
    std::deque<int> cachedAnswers;
    // Manage Bookmarks: edits the list and names the path to open; unset
    // is Cancel.
    std::function<bool(VStringArray&, VString&)> bookmarksDialog;
    bool AskBookmarks(VStringArray& list, VString& chosen) override
    {
        return bookmarksDialog && bookmarksDialog(list, chosen);
    }
    std::deque<std::string> programAnswers;
    std::deque<bool> uploadAnswers;
    int cachedAsked = 0;
    int uploadAsked = 0;

    bool AskUploadEditedFile(const WatchedEditor&) override
    {
        uploadAsked++;
        bool yes = !uploadAnswers.empty() && uploadAnswers.front();
        if (!uploadAnswers.empty())
            uploadAnswers.pop_front();
        return yes;
    }

protected:
    int ShowMessage(const char* text, unsigned type, uint32_t) override
    {
        boxes.push_back(text);
        if (duringBox) {
            auto run = std::move(duringBox);
            duringBox = nullptr;
            run();
        }
        if ((type & 0xF) != kBoxYesNo && (type & 0xF) != kBoxYesNoCancel)
            return kResultOk;
        int unanswered = (type & 0xF) == kBoxYesNo ? kResultNo : kResultCancel;
        int answer = answers.empty() ? unanswered : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return answer;
    }
    bool ShowHierarchyNotice(const char* sessionName, bool) override
    {
        notices.push_back(sessionName);
        return false;
    }
    void PlaySound(int kind) override { sounds.push_back(kind); }
    bool AskDownload(VString& remote, VString& local, int32_t& type, uint32_t mask) override
    {
        return Answer(remote, local, type, mask);
    }
    bool AskUpload(VString& remote, VString& local, int32_t& type, uint32_t mask) override
    {
        return Answer(remote, local, type, mask);
    }

    bool AskQuoteCommand(VString& command) override
    {
        if (commandAnswers.empty())
            return false;
        command = commandAnswers.front().c_str();
        commandAnswers.pop_front();
        return true;
    }
    bool AskSubstituteUser(VString& user, VString& password) override
    {
        if (userAnswers.empty())
            return false;
        user = VString(userAnswers.front().user.c_str(), kStringSecure);
        password = VString(userAnswers.front().password.c_str(), kStringSecure);
        userAnswers.pop_front();
        return true;
    }
    bool AskDelete(const char* folder, const ItemList&) override
    {
        deleteFolders.push_back(folder);
        bool yes = !deleteAnswers.empty() && deleteAnswers.front();
        if (!deleteAnswers.empty())
            deleteAnswers.pop_front();
        return yes;
    }
    bool AskFolderName(const char*, VString& name) override
    {
        if (folderNames.empty())
            return false;
        name = folderNames.front().c_str();
        folderNames.pop_front();
        return true;
    }
    bool AskProperties(const ItemList& items, uint32_t& permissions, uint32_t& mask) override
    {
        for (const VUnknownPointer<FileAttributes>& item : items)
            propertyItems.push_back(std::string(item->GetName()) + " " + std::to_string(item->GetMode() & 07777));
        if (modeAnswers.empty())
            return false;
        permissions = modeAnswers.front().permissions;
        mask = modeAnswers.front().mask;
        modeAnswers.pop_front();
        return true;
    }
    bool ChooseDropMenu(int kind, const QPoint&, int& effect, int32_t& mode) override
    {
        dropMenus.push_back(kind);
        if (dropChoices.empty())
            return false;
        effect = dropChoices.front().first;
        mode = dropChoices.front().second;
        dropChoices.pop_front();
        return true;
    }
    void PutOnClipboard(const VString& text) override { clipboard.push_back(text.GetString()); }
    int AskUseCachedFile() override
    {
        cachedAsked++;
        int answer = cachedAnswers.empty() ? kResultCancel : cachedAnswers.front();
        if (!cachedAnswers.empty())
            cachedAnswers.pop_front();
        return answer;
    }
    bool AskProgram(VString& program, const char*, int32_t*, uint32_t) override
    {
        if (programAnswers.empty())
            return false;
        program = programAnswers.front().c_str();
        programAnswers.pop_front();
        return true;
    }
    void ShowCommandOutput(const VStringArray* reply) override
    {
        std::vector<std::string> lines;
        for (unsigned i = 0; reply && i < unsigned(reply->GetCount()); i++)
            lines.emplace_back((*reply)[i].GetString());
        outputs.push_back(std::move(lines));
    }

private:
    bool Answer(VString& remote, VString& local, int32_t& type, uint32_t mask)
    {
        offeredMask = mask;
        if (pathAnswers.empty())
            return false;
        remote = pathAnswers.front().remote.c_str();
        local = pathAnswers.front().local.c_str();
        type = pathAnswers.front().type;
        pathAnswers.pop_front();
        return true;
    }
};

}  // namespace twtest
