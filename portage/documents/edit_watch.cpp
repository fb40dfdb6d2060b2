/*
 * Starts editors on local copies and finds saves by comparing file times with two marks held in
 * each record. Launch sets both marks to the copy's time at the start. Poll, called again and
 * again, first deals with editors that ended, then, if asked to, with all records that still have
 * an owner. Both ways lead to Check, which moves the marks and calls the hooks that ask and
 * upload.
 */
#include "portage/documents/edit_watch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "foundation/reports/report_message.h"

namespace {

const uint32_t kMsgInvalidLocalCopy = 0xA1050064;   // "Unexpected error: invalid local file path\n\n%1.\n"

bool ModificationTime(const std::string& path, int64_t& out)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    // Seconds and nanoseconds become one number, so 5 s and 20 ns give 5000000020 and a plain
    // comparison orders two saves.
    out = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    // "/tmp/a.txt" gives "/tmp", "/a.txt" gives "/" rather than an empty string, and a bare
    // "a.txt" gives ".".
    return slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
}

// QProcess keeps no error number: the program is looked up again to name
// what failed.
std::string StartFailureText(const VString& program, bool quoted)
{
    QString word;
    // An unquoted program with a space is taken whole as one path; otherwise the first word of the
    // split command line is the program.
    if (!quoted && program.Find(' ') >= 0) {
        word = QString::fromLocal8Bit(program.GetString());
    } else {
        QStringList words = BuildProcessArguments(program, VString());
        if (!words.isEmpty())
            word = words.first();
    }
    QString found = word.contains('/') ? word : QStandardPaths::findExecutable(word);
    int error = ENOENT;
    // Nothing found leaves ENOENT. A file without execute permission gives the error of access,
    // and one that may be executed yet did not start is reported as ENOEXEC.
    if (!word.isEmpty() && !found.isEmpty())
        error = access(found.toLocal8Bit().constData(), X_OK) != 0 ? errno : ENOEXEC;
    return strerror(error);
}

}  // namespace

EditorWatch::EditorWatch(Hooks hooks, Clock clock) : m_hooks(std::move(hooks)), m_clock(std::move(clock)) {}

int64_t EditorWatch::Now() const
{
    if (m_clock)
        return m_clock();
    struct timespec now;
    // The wall clock is needed because the result is compared with file times, which a monotonic
    // clock does not share.
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool EditorWatch::Launch(const VString& program, bool quoted, const std::string& localPath, uint32_t ownerId,
                         TemplateFrame* frame, FileAttributes* remote, int32_t transferType, std::string& error)
{
    int64_t baseline = 0;
    // The time is read before the program starts, so that even a save made right after the start
    // is later than the baseline.
    if (!ModificationTime(localPath, baseline)) {
        VReportMessageParams text(kMsgInvalidLocalCopy);
        text.AddArgument(localPath.c_str());
        error = text.GetTextNoNewline();
        return false;
    }
    // A copy stamped in the future would never look saved.
    int64_t now = Now();
    if (baseline > now)
        baseline = now;
    auto record = std::make_unique<WatchedEditor>();
    if (!LaunchProgram(program, quoted, VString(localPath.c_str()), FolderOf(localPath).c_str(), &record->process)) {
        error = StartFailureText(program, quoted);
        return false;
    }
    record->ownerId = ownerId;
    record->frame = frame;
    record->localPath = localPath;
    if (remote) {
        // The record holds a reference of its own, which keeps the remote file's attributes alive
        // after the caller drops its own.
        remote->AddRef();
        record->remote = VUnknownPointer<FileAttributes>(remote);
    }
    record->transferType = transferType;
    record->lastUploaded = baseline;
    record->lastSeen = baseline;
    // An ended editor's record on the same copy would send each later save
    // a second time.
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                                   [&](const std::unique_ptr<WatchedEditor>& old) {
                                       return !old->process && old->localPath == localPath;
                                   }),
                    m_records.end());
    m_records.push_back(std::move(record));
    return true;
}

void EditorWatch::Check(WatchedEditor& record, int64_t since)
{
    int64_t changed = 0;
    if (!ModificationTime(record.localPath, changed) || changed <= since)
        return;
    // Kept at the save's own time, not the end of the question: a save
    // made while the question was open is seen at the next pass.
    record.lastSeen = changed;
    if (!record.remote || record.ownerId == 0)
        return;
    int action = m_hooks.uploadAction ? m_hooks.uploadAction() : 0;
    // Without an ask hook, any action other than 1 means no upload.
    bool upload = action == 1 || (action != 2 && m_hooks.ask && m_hooks.ask(record));
    if (!upload)
        return;
    // lastSeen moves on for every save found, lastUploaded only for one that is sent. With
    // lastUploaded 100, a save at 200 that the user declines leaves the marks at 200 and 100.
    record.lastUploaded = changed;
    if (m_hooks.upload)
        m_hooks.upload(record);
}

void EditorWatch::Poll(bool uploadOnModify)
{
    for (size_t i = 0; i < m_records.size(); i++) {
        WatchedEditor& record = *m_records[i];
        if (!record.process || record.process->state() != QProcess::NotRunning)
            continue;
        // The emptied holder marks the editor as ended, which Launch looks for when it drops old
        // records. It also keeps this branch from running twice for one editor.
        ReleaseProcess(record.process);
        if (record.ownerId == 0)
            continue;
        if (m_hooks.ended)
            m_hooks.ended(record);
        // Measured from the last upload, not the last look: a save at 200 declined earlier is
        // offered again when lastUploaded is 100. It also finds saves made while uploadOnModify
        // was off.
        Check(record, record.lastUploaded);
    }
    if (!uploadOnModify)
        return;
    // Ended editors are compared here too. The check above already moved lastSeen, so the same
    // save does not raise a second question in this pass.
    for (size_t i = 0; i < m_records.size(); i++)
        if (m_records[i]->ownerId != 0)
            Check(*m_records[i], m_records[i]->lastSeen);
}

void EditorWatch::ForgetOwner(uint32_t ownerId)
{
    // The records stay, because they still hold the running processes; Poll lets those go as they
    // end, without calling a hook.
    for (auto& record : m_records)
        if (record->ownerId == ownerId) {
            record->remote.Reset();
            record->ownerId = 0;
        }
}

int EditorWatch::CountRunning(uint32_t ownerId) const
{
    int n = 0;
    // An editor that is still starting counts as running.
    for (const auto& record : m_records)
        n += record->ownerId == ownerId && record->process && record->process->state() != QProcess::NotRunning;
    return n;
}

void EditorWatch::RemoveAll()
{
    // Files are not compared here, so a save since the last Poll is not uploaded by this call.
    for (auto& record : m_records)
        if (record->process && record->process->state() == QProcess::NotRunning) {
            ReleaseProcess(record->process);
        } else if (record->process) {
            // Deleting a QProcess kills its child; an editor outlives the
            // program, whose exit follows, so the object is let go.
            record->process->setParent(nullptr);
            (void)record->process.release();
        }
    m_records.clear();
}
