// Argument resolution, folder listings and name completion of the engine.
#include <errno.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <string>

#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/utf8_strings.h"
#include "foundation/text/wildcard.h"
#include "halyard/sftp/scanner.h"
#include "halyard/sftp/sftp_engine.h"
#include "halyard/sftp/sftp_engine_sinks.h"

namespace {

const uint32_t kMsgPatternInFolder = 0x61110019;
const uint32_t kMsgInitialLocal = 0xE1110034;
const uint32_t kMsgInitialRemote = 0xE1110035;
const uint32_t kMsgFallBack = 0xE1110036;

VUnicodeString Wide(const VString& s) { return Utf8ToUnicode(s.GetString(), size_t(s.GetLength())); }

// Names that differ only in ASCII case compare equal here, so the stable sort that uses this
// leaves them in the order they were listed.
bool LessNoCase(const SftpEngine::FileEntry& a, const SftpEngine::FileEntry& b)
{
    return strcasecmp(a.path.GetString(), b.path.GetString()) < 0;
}

}  // namespace

// One path on its way through RunPathRequest. The sinks share ownership of it, so it outlives the
// call that asked and carries what one answer found into the next step. Expanding a leading ~
// overwrites `base` and `path`, while `typed` stays as it was for messages and error entries.
struct SftpEngine::PathRequest {
    VUnknownPointer<IFileSystem> fs;
    bool remote = false;
    uint32_t flags = 0;
    bool isLast = false;
    bool initial = false;   // an initial folder, not an argument
    bool pattern = false;   // the folder of a pattern
    VString typed;          // the argument as typed
    VString base;
    VString path;
    VString joined;
    // Filled only when `isLink` is set: the attributes of the link itself, as LStat gave them.
    SSH2::SftpAttributes own;
    bool isLink = false;
    // Set when LStat has answered, with or without an error, so that the next pass goes on to
    // RealPath instead of asking again.
    bool checked = false;
};

// With kResolveLastOnOtherSide the last path belongs to the opposite side: for a row that also has
// kResolveRemote and three paths, indexes 0 and 1 are remote and index 2 is local. A completion
// does not swap, because its last path need not be the last one of the finished command.
bool SftpEngine::SideIsRemote(size_t argument) const
{
    const SftpCommandRow& row = GetSftpCommandRow(m_command->code);
    bool remote = (row.flags & kResolveRemote) != 0;
    if ((row.flags & kResolveLastOnOtherSide) && argument + 1 == m_command->paths.size() &&
        !(m_command->flags & kCmdFlagCompletion))
        remote = !remote;
    return remote;
}

// A failed argument becomes an entry carrying its error instead of stopping the command, so the
// arguments after it are still resolved and the handler meets the failure in its place.
void SftpEngine::AddErrorEntry(const VString& path, IReportMessageParams* error)
{
    FileEntry entry;
    entry.path = path;
    if (error)
        entry.error.CopyFrom(error);
    m_resolved.push_back(entry);
}

// Drives the arguments as a loop spread over callbacks. A call advances to the next argument,
// starts one request and returns; the answer adds to m_resolved and calls this again. When the
// arguments run out, the command's handler runs with what was collected.
void SftpEngine::ResolveNext()
{
    // Leaves before m_argumentIndex moves, so a later call starts with the same argument.
    if (!m_local) {
        m_startDeferred = true;
        return;
    }
    bool completing = (m_command->flags & kCmdFlagCompletion) != 0;
    // m_listingMark is the size of m_resolved when a pattern's listing began. If it was 2 then and
    // is 2 now, nothing matched, and the pattern itself is entered as a missing name.
    if (m_listingMark >= 0 && m_resolved.size() == size_t(m_listingMark) && m_argumentIndex >= 0) {
        VReportMessageParams missing(uint32_t(ENOENT));
        AddErrorEntry(m_command->paths[size_t(m_argumentIndex)], &missing);
    }
    m_listingMark = -1;
    const SftpCommandRow& row = GetSftpCommandRow(m_command->code);
    m_argumentIndex++;
    // A pass that starts a request returns, so the loop repeats only after a pattern that was
    // refused on the spot.
    while (size_t(m_argumentIndex) < m_command->paths.size() && !(row.flags & kResolveNoPaths)) {
        size_t index = size_t(m_argumentIndex);
        std::string argument(m_command->paths[index].GetString());
        // "docs//" becomes "docs", while a lone "/" keeps its one character and still names the
        // root. The text kept in `typed` is not shortened.
        while (argument.size() > 1 && (argument.back() == '/' || argument.back() == '\\'))
            argument.pop_back();
        VUnicodeString wide = Wide(VString(argument.c_str()));
        auto request = std::make_shared<PathRequest>();
        request->remote = completing ? m_completionRemote : SideIsRemote(index);
        request->fs = AddRefPointer(Side(request->remote));
        request->flags = row.flags;
        request->isLast = index + 1 == m_command->paths.size();
        request->typed = m_command->paths[index];
        request->base = Folder(request->remote);
        // Escapes may be removed only after this test: once unescaped, a literal * could not be
        // told from a live one.
        if (FindUnescapedWildcard(wide.GetString()) < 0) {
            UnescapeWildcardText(wide);
            request->path = VString(UnicodeToUtf8(wide.GetString(), size_t(wide.GetLength())));
            m_pattern = VString();
        } else {
            size_t slash = argument.rfind('/');
            std::string folder = slash == std::string::npos ? "" : argument.substr(0, slash + 1);
            VUnicodeString wideFolder = Wide(VString(folder.c_str()));
            if (FindUnescapedWildcard(wideFolder.GetString()) >= 0) {
                VReportMessageParams message(kMsgPatternInFolder);
                message.AddArgument(m_command->paths[index].GetString());
                if (completing) {
                    AnswerCompletion();
                    return;
                }
                AddErrorEntry(m_command->paths[index], &message);
                // No request was started, so no answer will call ResolveNext to advance; the loop
                // has to step on by itself.
                m_argumentIndex++;
                continue;
            }
            // The pattern keeps its escapes for MatchWildcard, while the folder loses them because
            // it goes to the file system as a real name. Without a slash the whole argument is the
            // pattern, m_patternFolder stays empty and "." is looked up.
            m_pattern = VString(argument.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
            UnescapeWildcardText(wideFolder);
            m_patternFolder = VString(UnicodeToUtf8(wideFolder.GetString(), size_t(wideFolder.GetLength())));
            request->pattern = true;
            request->path = m_patternFolder.IsEmpty() ? VString(".") : m_patternFolder;
        }
        RunPathRequest(request);
        return;
    }
    m_pattern = VString();
    m_listingMark = -1;
    m_folderIndex = 0;
    if (completing)
        return;
    m_busy = true;
    RunHandler();
}

// Takes a path through up to three questions: the home folder for a leading ~, LStat, then
// RealPath. The first two answers change the request and call this again, and the fields they
// changed select the next step.
void SftpEngine::RunPathRequest(std::shared_ptr<PathRequest> request)
{
    VUnknownPointer<SftpEngine> self = AddRefPointer(this);
    const char* path = request->path.GetString();
    // For "~bob/docs" the user is "bob"; the home folder that comes back becomes the base and
    // "docs" the path. A bare "~" gives an empty user name and the path ".".
    if (path[0] == '~') {
        std::string rest(path + 1);
        size_t slash = rest.find('/');
        VString user(rest.substr(0, slash).c_str());
        VUnicodeString wideUser = Wide(user);
        VUnknownPointer<IPathSink> sink(new FunctionPathSink(
            [self, request, slash, rest](IFileSystem*, IReportMessageParams* error, const char* home,
                                         const SSH2::SftpAttributes*) {
                if (error || !home) {
                    if (self->m_command && (self->m_command->flags & kCmdFlagCompletion)) {
                        self->AnswerCompletion();
                        return;
                    }
                    self->PrintMessage(request->remote ? kMsgInitialRemote : kMsgInitialLocal,
                                       {request->typed, TerminalSafe(error ? error->GetTextNoNewline() : "", true)});
                    self->PrintMessage(kMsgFallBack);
                    if (error)
                        self->SetLastError(error);
                    self->RunNextCommand();
                    return;
                }
                request->base = VString(home);
                request->path = slash == std::string::npos ? VString(".") : VString(rest.substr(slash + 1).c_str());
                if (request->path.IsEmpty())
                    request->path = VString(".");
                self->RunPathRequest(request);
            }));
        request->fs->GetHomeDirectory(sink, wideUser.GetString(), 0);
        return;
    }
    // Whether the name is itself a link is learned here, before RealPath supplies the attributes
    // used for the target. The error is ignored on purpose: a missing name may be acceptable, and
    // that is settled by the control value given to RealPath.
    if (!request->checked) {
        request->joined = Scanner::JoinPath(request->base, request->path);
        if (request->path.GetString()[0] == '/')
            request->joined = request->path;
        VUnknownPointer<IStatSink> sink(
            new FunctionStatSink([self, request](IReportMessageParams*, const SSH2::SftpAttributes* attributes) {
                request->checked = true;
                if (attributes && attributes->type == SSH2::kSftpTypeSymlink) {
                    request->isLink = true;
                    request->own = *attributes;
                }
                self->RunPathRequest(request);
            }));
        request->fs->LStat(sink, request->joined.GetString(), 0, 0);
        return;
    }
    uint32_t f = request->flags;
    // The first matching rule wins. An initial remote folder "." carries kResolveLastMayBeMissing
    // and kResolveInitialFolder, but its isLast is false, so it passes the first three tests and
    // gets 2 from the fourth. Other initial folders have no flags and get 3.
    unsigned char control;
    if ((f & kResolveLastUnchecked) && request->isLast)
        control = 1;
    else if ((f & kResolveLastMayBeMissing) && request->isLast)
        control = 2;
    else if ((f & kResolveOthersUnchecked) && !request->isLast)
        control = 1;
    else if (f & kResolveInitialFolder)
        control = request->isLast ? 3 : 2;
    else
        control = 3;
    // The folder of a pattern is about to be listed, so the command's leniency about its own
    // arguments does not apply to it.
    if (request->pattern)
        control = 3;
    VArray<VString> compose;
    compose.Add(request->path);
    VUnknownPointer<IPathSink> sink(new FunctionPathSink(
        [self, request](IFileSystem*, IReportMessageParams* error, const char* name,
                        const SSH2::SftpAttributes* attributes) {
            if (request->pattern)
                self->OnPatternFolderResult(request, error, name, attributes);
            else
                self->OnPlainResult(request, error, name, attributes);
        }));
    request->fs->RealPath(sink, request->base.GetString(), &compose, control, 0);
}

// Serves initial folders, completions and command arguments. The initial folder is handled first
// because it belongs to no command, and the test of m_command below would drop its answer.
void SftpEngine::OnPlainResult(std::shared_ptr<PathRequest> request, IReportMessageParams* error, const char* path,
                               const SSH2::SftpAttributes* attributes)
{
    // An answer with neither an error nor a path is treated as a missing name, so the code below
    // can rely on having one of the two.
    VReportMessageParams missing(uint32_t(ENOENT));
    if (!error && !path)
        error = &missing;
    if (request->initial) {
        bool local = !request->remote;
        if (!error) {
            Folder(request->remote) = VString(path);
            OnInitialDirectory(local, nullptr);
            return;
        }
        PrintMessage(request->remote ? kMsgInitialRemote : kMsgInitialLocal,
                     {TerminalSafe(request->typed.GetString()), TerminalSafe(error->GetTextNoNewline(), true)});
        // A folder such as "/old" that fails is retried once as ".". The retry has "." as its
        // typed text, so a second failure goes to OnInitialDirectory and cannot start another
        // round.
        if (request->typed != VString(".")) {
            PrintMessage(kMsgFallBack);
            ResolveInitialFolder(local, VString("."), true);
            return;
        }
        OnInitialDirectory(local, error);
        return;
    }
    // The command these names were for has ended: nothing waits for them.
    if (!m_command)
        return;
    if (m_command->flags & kCmdFlagCompletion) {
        AnswerCompletion();
        return;
    }
    if (error) {
        AddErrorEntry(request->typed, error);
        // Where a missing name would be made, not the typed text taken
        // relative to wherever the program runs.
        m_resolved.back().ownPath = request->joined;
        ResolveNext();
        return;
    }
    FileEntry entry;
    entry.path = VString(path);
    entry.target = attributes ? *attributes : SSH2::SftpAttributes();
    // For anything but a link the name and what it leads to are the same object, so one set of
    // attributes serves both.
    entry.own = entry.target;
    if (!request->isLink) {
        m_resolved.push_back(entry);
        ResolveNext();
        return;
    }
    entry.own = request->own;
    entry.ownPath = request->joined;
    VUnknownPointer<SftpEngine> self = AddRefPointer(this);
    // A link needs one more round trip for its text. The entry is stored whether or not that
    // succeeds, and ResolveNext follows in both cases, since the command would otherwise wait
    // forever. On failure the path goes back to the typed text and the entry carries the error.
    VUnknownPointer<IPathSink> sink(new FunctionPathSink(
        [self, request, entry](IFileSystem*, IReportMessageParams* linkError, const char* text,
                               const SSH2::SftpAttributes*) mutable {
            if (linkError || !text) {
                entry.path = request->typed;
                if (linkError)
                    entry.error.CopyFrom(linkError);
                else
                    entry.error.Reset(uint32_t(ENOENT));
            } else {
                entry.linkText = VString(text);
            }
            self->m_resolved.push_back(entry);
            self->ResolveNext();
        }));
    request->fs->ReadLink(sink, request->joined.GetString(), 0);
}

void SftpEngine::OnPatternFolderResult(std::shared_ptr<PathRequest> request, IReportMessageParams* error,
                                       const char* path, const SSH2::SftpAttributes*)
{
    if (!m_command)
        return;
    if (error || !path) {
        if (m_command->flags & kCmdFlagCompletion) {
            AnswerCompletion();
            return;
        }
        VReportMessageParams missing(uint32_t(ENOENT));
        AddErrorEntry(request->typed, error ? error : &missing);
        ResolveNext();
        return;
    }
    // The folder as typed is kept for the completion's answer. For "docs/re*" this saves "docs/",
    // while m_patternFolder becomes the resolved path used for listing, so the user's line is not
    // rewritten with the resolved path.
    m_previousPatternFolder = m_patternFolder;
    m_patternFolder = VString(path);
    // Taken before StartListing, which may fail and go on to the next argument before it returns.
    m_listingMark = int32_t(m_resolved.size());
    m_listingRemote = request->remote;
    StartListing(request->fs, m_patternFolder,
                 (m_command->flags & kCmdFlagCompletion) ? kListComplete : kListResolve);
}

// No current folder is known yet, so the base is "." and the file system decides where that lies.
// The result arrives in OnPlainResult through the `initial` flag.
void SftpEngine::ResolveInitialFolder(bool local, const VString& folder, bool fallback)
{
    auto request = std::make_shared<PathRequest>();
    request->remote = !local;
    request->fs = AddRefPointer(Side(!local));
    request->initial = true;
    request->typed = folder;
    request->base = VString(".");
    request->path = fallback ? VString(".") : folder;
    request->flags = (!local && folder == VString(".")) ? (kResolveLastMayBeMissing | kResolveInitialFolder) : 0;
    // With no file system on this side there is nobody to ask. The null error lets the start go
    // on, with the side's folder left unchanged.
    if (!request->fs) {
        OnInitialDirectory(local, nullptr);
        return;
    }
    RunPathRequest(request);
}

// ---- Folder listings ----

void SftpEngine::StartListing(IFileSystem* fs, const VString& folder, ListMode mode)
{
    m_listMode = mode;
    m_listing.clear();
    m_listingEnded = m_listingFinished = m_listingClosed = false;
    m_listingStatus.Reset();
    m_pendingLinkReads = 0;
    // Link answers still on their way from an earlier listing carry the old number and are
    // recognised by it.
    m_listingNumber++;
    m_column = 0;
    m_directory = VUnknownPointer<IDirectory>(fs->CreateDirectory());
    // A directory that cannot be created takes the same way out as one that cannot be opened, so
    // OnOpen alone decides how each mode continues. It relies on m_listMode having been set above.
    if (!m_directory) {
        VReportMessageParams error(uint32_t(ENOTCONN));
        OnOpen(nullptr, &error);
        return;
    }
    m_directory->SetSink(this);
    m_directory->Open(folder.GetString());
}

// Success only starts the reading. On failure no end or close is awaited: the listing is dropped
// here and the mode decides whether the completion is answered, the next argument resolved or the
// next command run.
void SftpEngine::OnOpen(IDirectory* directory, IReportMessageParams* report)
{
    if (!IsFailure(report)) {
        VUnknownPointer<IDirectory> held = AddRefPointer(directory);
        held->ReadNext();
        return;
    }
    VUnknownPointer<IDirectory> dropped = std::move(m_directory);
    if (dropped)
        dropped->SetSink(nullptr);
    // Reset before going on, because the calls below can start another listing that sets
    // m_listMode for itself.
    ListMode mode = m_listMode;
    m_listMode = kListNone;
    if (mode == kListComplete) {
        m_listing.clear();
        AnswerCompletion();
    } else if (mode == kListResolve) {
        m_listingMark = -1;
        AddErrorEntry(m_command->paths[size_t(m_argumentIndex)], report);
        ResolveNext();
    } else if (mode == kListLs) {
        SetLastError(report);
        m_ui->ReportError(report);
        m_listingRunning = false;
        RunNextCommand();
    }
}

void SftpEngine::OnEntry(IDirectory* directory, const char* name, const SSH2::SftpAttributes* attributes,
                         bool caseSensitive)
{
    ScopedLock lock(m_lock);
    // Once a listing is over m_directory no longer holds its directory, so a late entry from it is
    // ignored.
    if (directory != m_directory.Get() || !name || !attributes)
        return;
    bool matching = !m_pattern.IsEmpty();
    // Dot names are hidden unless a pattern is in force or ls was given kLsAll. With a pattern,
    // MatchWildcard alone decides about them.
    if (name[0] == '.' && !matching && !(m_command->flags & kLsAll && m_listMode == kListLs))
        return;
    if (matching) {
        VUnicodeString pattern = Wide(m_pattern), wideName = Wide(VString(name));
        if (!MatchWildcard(pattern.GetString(), wideName.GetString(), caseSensitive))
            return;
    }
    if (m_listMode == kListComplete) {
        uint32_t code = m_command->code;
        // These commands take folders, so other files are not offered. Links stay in, since the
        // type given here is the link's own and its target may be a folder.
        bool foldersOnly = code == kCmdCd || code == kCmdLcd || code == kCmdRmdir || code == kCmdLrmdir;
        if (foldersOnly && attributes->type != SSH2::kSftpTypeDirectory && attributes->type != SSH2::kSftpTypeSymlink)
            return;
    }
    FileEntry entry;
    // Resolved entries are later used as paths and need their folder in front; ls and completion
    // show the bare name.
    entry.path = m_listMode == kListResolve ? Scanner::JoinPath(m_patternFolder, VString(name)) : VString(name);
    entry.own = *attributes;
    entry.target = *attributes;
    if (attributes->type != SSH2::kSftpTypeSymlink) {
        m_listing.push_back(entry);
        return;
    }
    VString folder = m_listMode == kListLs ? m_resolved[m_folderIndex].path : m_patternFolder;
    VString full = Scanner::JoinPath(folder, VString(name));
    entry.ownPath = full;
    // Counted before the question is asked, so the listing cannot finish while a link's text is
    // outstanding.
    m_pendingLinkReads++;
    VUnknownPointer<SftpEngine> self = AddRefPointer(this);
    IFileSystem* fs = Side(m_listingRemote);
    VUnknownPointer<IPathSink> sink(new FunctionPathSink(
        [self, entry, number = m_listingNumber](IFileSystem*, IReportMessageParams* error, const char* text,
                                                const SSH2::SftpAttributes*) mutable {
            // An answer asked for under listing 7 that arrives under listing 8 must touch neither
            // the new entries nor the new count of pending reads.
            if (number != self->m_listingNumber)
                return;
            if (!error && text)
                entry.linkText = VString(text);
            // A link whose text could not be read is still listed, only without the text.
            self->m_listing.push_back(entry);
            self->m_pendingLinkReads--;
            self->StepListing();
        }));
    // The answer may come before ReadLink returns and runs on into StepListing, which must not
    // happen with m_lock held by this call.
    lock.Unlock();
    fs->ReadLink(sink, full.GetString(), 0);
}

void SftpEngine::OnReadEnd(IDirectory* directory, IReportMessageParams* report)
{
    ScopedLock lock(m_lock);
    if (directory != m_directory.Get())
        return;
    // Reaching the end is reported through the same parameter as a failure, so the end codes are
    // sorted out here. A real failure is only stored, and the entries already read are still used.
    if (IsFailure(report) && report->GetCode() != kFsErrEndOfFile && report->GetCode() != 1)
        m_listingStatus = CopyReportMessage(report);
    m_listingEnded = true;
    // Close may lead to OnClose and from there to m_directory being dropped, so this reference
    // keeps the directory alive during the call.
    VUnknownPointer<IDirectory> held = m_directory;
    lock.Unlock();
    held->Close();
    StepListing();
}

void SftpEngine::OnClose(IDirectory* directory, IReportMessageParams* report)
{
    if (directory != m_directory.Get())
        return;
    // The first failure is kept: an error while reading says more than the failed close that may
    // follow it.
    if (IsFailure(report) && !m_listingStatus)
        m_listingStatus = CopyReportMessage(report);
    m_listingClosed = true;
    StepListing();
}

// The end of reading, the last link text and the close can arrive in different orders, and each of
// them calls this. The entries are used once reading has ended and no link is pending; the engine
// moves on only when the close is in as well.
void SftpEngine::StepListing()
{
    if (m_listingEnded && m_pendingLinkReads == 0 && !m_listingFinished) {
        m_listingFinished = true;
        FinishListing();
    }
    if (m_listingFinished && m_listingClosed && m_directory) {
        // m_directory is given up before AfterListingClosed, which may start the next listing and
        // store a new directory there.
        VUnknownPointer<IDirectory> dropped = std::move(m_directory);
        dropped->SetSink(nullptr);
        AfterListingClosed();
    }
}

void SftpEngine::FinishListing()
{
    // Links are added when their text arrives, which can be after later names, so the order is
    // only settled here.
    std::stable_sort(m_listing.begin(), m_listing.end(), LessNoCase);
    if (m_listMode == kListResolve) {
        m_resolved.insert(m_resolved.end(), m_listing.begin(), m_listing.end());
    } else if (m_listMode == kListComplete) {
        // A single match is completed in the line itself; only a real choice is printed.
        if (m_listing.size() >= 2) {
            m_ui->Print("%1", "\n");
            m_column = 0;
            for (const FileEntry& entry : m_listing)
                PrintEntryLine(entry, entry.path, true);
            EndColumns();
        }
    } else if (m_listMode == kListLs) {
        for (const FileEntry& entry : m_listing)
            PrintEntryLine(entry, entry.path, false);
        EndColumns();
    }
    // A completion keeps quiet about a listing that broke off and works with the names it got.
    if (m_listingStatus && m_listMode != kListComplete) {
        SetLastError(m_listingStatus);
        m_ui->ReportError(m_listingStatus);
    }
}

void SftpEngine::AfterListingClosed()
{
    ListMode mode = m_listMode;
    m_listMode = kListNone;
    if (mode == kListComplete) {
        // The answer is built from m_listing, so the list may be cleared only afterwards.
        AnswerCompletion();
        m_listing.clear();
        return;
    }
    m_listing.clear();
    if (mode == kListResolve) {
        ResolveNext();
    } else if (mode == kListLs) {
        if (!m_listingStatus)
            ClearLastError();
        m_folderIndex++;
        ListNextFolder();
    }
}

// The one way a completion ends, whether with matches, without, or after a failure. One entry
// gives the whole name, with "/" added for a folder; several give their common beginning.
void SftpEngine::AnswerCompletion()
{
    SftpCommand* command = m_command;
    // Cleared first, so that an answer still under way finds no command and stops. The pointer is
    // kept for the interface, which gets it back with the result.
    m_command = nullptr;
    int kind = kExpandNone;
    VString text;
    if (m_listing.size() == 1) {
        kind = kExpandUnique;
        text = Scanner::JoinPath(m_previousPatternFolder, m_listing[0].path);
        if (m_listing[0].own.type == SSH2::kSftpTypeDirectory)
            text += "/";
    } else if (m_listing.size() > 1) {
        kind = kExpandCommonPrefix;
        // Shortened against one name after another: "report.txt" and "readme" agree on two bytes
        // and leave "re". The comparison is exact, although the sorting ignores case.
        std::string prefix(m_listing[0].path.GetString());
        for (const FileEntry& entry : m_listing) {
            const char* name = entry.path.GetString();
            size_t n = 0;
            while (n < prefix.size() && name[n] && name[n] == prefix[n])
                n++;
            prefix.resize(n);
        }
        // Never cut a character of several bytes in two.
        while (!prefix.empty() && (static_cast<unsigned char>(prefix.back()) & 0xC0) == 0x80)
            prefix.pop_back();
        if (!prefix.empty() && static_cast<unsigned char>(prefix.back()) >= 0xC0)
            prefix.pop_back();
        if (!prefix.empty())
            text = Scanner::JoinPath(m_previousPatternFolder, VString(prefix.c_str()));
    }
    // "alpha" and "beta" share no beginning, so there is nothing to insert and the result is
    // reported as ambiguous instead of as an empty prefix.
    if (text.IsEmpty())
        kind = m_listing.empty() ? kExpandNone : kExpandAmbiguous;
    m_pattern = VString();
    m_previousPatternFolder = VString();
    if (IUserInterfaceExpand* expand = QueryHeldInterface<IUserInterfaceExpand>(m_ui, IID_IUserInterfaceExpand))
        expand->Expand(command, kind, text, m_completionRemote);
}
