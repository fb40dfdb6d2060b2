/*
 * Carries out file-system requests on the local disk with POSIX calls. A request method copies its
 * strings, takes a reference to the sink and hands a lambda to Post; the lambda later runs through
 * the dispatcher, makes the system call and answers the sink with the caller's cookie and either
 * an errno value wrapped in a report or null for success. Requests not carried out here take the
 * same road and answer kFsErrNotImplemented. Status sinks are kept in a list under m_sinkLock,
 * which is let go before a sink is called.
 */
#include "halyard/sftp/local_file_system.h"

#include <mntent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "foundation/runtime/deferred_call.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_retry.h"
#include "foundation/files/vfile.h"
#include "foundation/runtime/scoped_lock.h"
#include "halyard/sftp/local_file.h"
#include "halyard/sftp/sftp_codes.h"

// A const array at namespace scope is private to its file by default; the extern declaration in
// the header, seen first, is what lets other files link to it.
const char kLocalHashAlgorithms[] = "sha1,sha224,sha256,sha384,sha512,md5";

namespace {

// Read once per constructor, so changing it later does not alter the worker choice of existing
// file systems.
std::atomic<bool> g_diskWorkOnTurns{false};

// A report for a system error, or none for 0.
VUnknownPointer<IReportMessageParams> SystemError(int error)
{
    if (error == 0)
        return VUnknownPointer<IReportMessageParams>();
    return VUnknownPointer<IReportMessageParams>(new VReportMessageParams(uint32_t(error)));
}

VUnknownPointer<IReportMessageParams> Code(uint32_t code)
{
    return VUnknownPointer<IReportMessageParams>(new VReportMessageParams(code));
}

SSH2::SftpAttributes AttributesOf(const struct stat& st)
{
    SSH2::SftpAttributes attributes(6);
    attributes.FromLocalStat(st);
    return attributes;
}

SSH2::SftpAttributes UnknownKind()
{
    // ReadLink does not examine what a link points to, so the kind is given as unknown.
    SSH2::SftpAttributes attributes(6);
    attributes.type = SSH2::kSftpTypeUnknown;
    return attributes;
}

}  // namespace

VString JoinLocalPath(const VString& a, const VString& b)
{
    // An absolute second part replaces the first: "/a" and "/b" give "/b". The empty checks must
    // precede the last test, which reads the character at length minus one.
    if (a.IsEmpty() || (!b.IsEmpty() && b.GetString()[0] == '/'))
        return b;
    if (b.IsEmpty())
        return a;
    if (a.GetString()[a.GetLength() - 1] == '/')
        return a + b;
    return a + VString("/") + b;
}

VString CollapseSlashes(const VString& path)
{
    std::string out;
    for (const char* p = path.GetString(); *p; p++) {
        // A slash is dropped only when the last character kept is also one: "//a///b/" becomes
        // "/a/b/", so a single trailing slash stays.
        if (*p == '/' && !out.empty() && out.back() == '/')
            continue;
        out += *p;
    }
    return VString(out.c_str());
}

void LocalFileSystem::SetDiskWorkOnTurns(bool onTurns) { g_diskWorkOnTurns = onTurns; }

LocalFileSystem::LocalFileSystem(IDeferredProcedureDispatcher* dispatcher, ITextCodec* codec)
    : m_dispatcher(AddRefPointer(dispatcher)), m_codec(AddRefPointer(codec)), m_sinkLock(new VCriticalSection),
      m_option(0)
{
    // A dispatcher that wakes by itself for other threads' work lets the
    // files do their disk work beside it; one that is stepped by hand keeps
    // it on its own turns.
    if (dispatcher && dispatcher->DrainsWorkFromOtherThreads() && !g_diskWorkOnTurns)
        m_worker = new LocalFileWorker(dispatcher);
}

LocalFileSystem::~LocalFileSystem() {}

// The work gets a bare file-system pointer, valid because self is captured beside it. Everything
// else it uses must be captured by value, since the requesting method may have returned by then.
template <class Work>
void LocalFileSystem::Post(Work work)
{
    // The request holds the file system until it has run.
    VUnknownPointer<LocalFileSystem> self = AddRefPointer(this);
    DeferredCall::Post(m_dispatcher, [self, work]() mutable { work(self.Get()); });
}

void LocalFileSystem::Connect(IFileSystemStatusSink* status, IFileSystemDebugSink* debug, uint32_t cookie)
{
    if (!status)
        return;
    {
        ScopedLock guard(m_sinkLock);
        m_sinks.push_back({AddRefPointer(status), AddRefPointer(debug), cookie});
    }
    // This reference keeps the sink alive even if OnConnected leads to RemoveSink, and the lock is
    // already free for such a call to take.
    VUnknownPointer<IFileSystemStatusSink> held = AddRefPointer(status);
    held->OnConnected(this, cookie);
}

void LocalFileSystem::RemoveSink(IFileSystemStatusSink* status)
{
    // Must stay declared ahead of the guard: the entry's references are then dropped after the
    // unlock, so a sink destroyed by this does not run its destructor under m_sinkLock. If a sink
    // is listed twice, one call removes only the first entry.
    SinkEntry removed{};
    ScopedLock guard(m_sinkLock);
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
        if (it->status.Get() == status) {
            removed = std::move(*it);
            m_sinks.erase(it);
            break;
        }
    }
    guard.Unlock();
}

void LocalFileSystem::Close()
{
    Post([](LocalFileSystem* fs) {
        // The sinks are told with the lock let go: one may connect again.
        std::deque<SinkEntry> sinks;
        {
            ScopedLock guard(fs->m_sinkLock);
            // The swap empties the list in one step, so an entry is told once. It happens when the
            // posted work runs, so sinks that connect between the Close call and that moment are
            // told as well.
            sinks.swap(fs->m_sinks);
        }
        for (SinkEntry& entry : sinks)
            entry.status->OnDisconnected(fs, nullptr, entry.cookie);
    });
}

// Files share this file system's one worker, if there is one; directories are given only the
// dispatcher.
IFile* LocalFileSystem::CreateFile() { return new LocalFile(m_dispatcher, m_codec, m_worker); }

IDirectory* LocalFileSystem::CreateDirectory() { return new LocalDirectory(m_dispatcher, m_codec); }

void LocalFileSystem::GetServerDescription(VReportMessageParams* report)
{
    VReportMessageParams native(kMsgNativeFileSystem);
    report->CopyFrom(&native);
}

void LocalFileSystem::Unsupported(IFileSystemSink* sink, uint32_t cookie)
{
    VUnknownPointer<IFileSystemSink> held = AddRefPointer(sink);
    Post([held, cookie](LocalFileSystem* fs) {
        VUnknownPointer<IReportMessageParams> error = Code(kFsErrNotImplemented);
        held->OnComplete(fs, error, cookie);
    });
}

namespace {

// Runs one call that sets errno and answers the sink with its outcome.
template <class Call>
void Complete(LocalFileSystem* fs, IFileSystemSink* sink, uint32_t cookie, Call call)
{
    // errno is read straight after the call, because another library call in between could
    // overwrite it. On success it is not consulted, as it may still hold an old value.
    bool ok = call();
    VUnknownPointer<IReportMessageParams> error = ok ? VUnknownPointer<IReportMessageParams>() : SystemError(errno);
    sink->OnComplete(fs, error, cookie);
}

}  // namespace

// The attributes are ignored: the folder gets mode 0777 less the process umask, so 0755 under a
// umask of 022.
void LocalFileSystem::MkDir(IFileSystemSink* sink, const char* path, const SSH2::SftpAttributes&, uint32_t cookie)
{
    VUnknownPointer<IFileSystemSink> held = AddRefPointer(sink);
    // Copied now because the lambda runs after this call, when the caller's buffer may be gone.
    // The other requests do the same with their paths.
    VString p(path);
    Post([held, p, cookie](LocalFileSystem* fs) {
        Complete(fs, held, cookie, [&] { return mkdir(p.GetString(), 0777) == 0; });
    });
}

void LocalFileSystem::Remove(IFileSystemSink* sink, const char* path, uint32_t cookie)
{
    VUnknownPointer<IFileSystemSink> held = AddRefPointer(sink);
    VString p(path);
    Post([held, p, cookie](LocalFileSystem* fs) {
        // unlink refuses folders; those have to go through RmDir.
        Complete(fs, held, cookie, [&] { return RetryTransient([&] { return unlink(p.GetString()) == 0; }); });
    });
}

void LocalFileSystem::RmDir(IFileSystemSink* sink, const char* path, uint32_t cookie)
{
    VUnknownPointer<IFileSystemSink> held = AddRefPointer(sink);
    VString p(path);
    Post([held, p, cookie](LocalFileSystem* fs) {
        // Succeeds only on an empty folder, so a recursive delete must have removed the contents
        // by the time this runs.
        Complete(fs, held, cookie, [&] { return rmdir(p.GetString()) == 0; });
    });
}

void LocalFileSystem::Rename(IFileSystemSink* sink, const char* oldPath, const char* newPath, uint32_t,
                             uint32_t cookie)
{
    VUnknownPointer<IFileSystemSink> held = AddRefPointer(sink);
    VString from(oldPath), to(newPath);
    Post([held, from, to, cookie](LocalFileSystem* fs) {
        // The flags are not used, so the POSIX rules hold: an existing target file is replaced in
        // one step, and a move to another mounted file system fails with EXDEV.
        Complete(fs, held, cookie, [&] { return rename(from.GetString(), to.GetString()) == 0; });
    });
}

// Carried out rather than refused: a forced recursive delete makes
// read-only entries writable with it before removing them.
void LocalFileSystem::SetStat(IFileSystemSink* sink, const char* path, const SSH2::SftpAttributes& attributes,
                              uint32_t cookie)
{
    VUnknownPointer<IFileSystemSink> held = AddRefPointer(sink);
    VString p(path);
    SSH2::SftpAttributes copy = attributes;
    // Only the ACL bit is cleared, and only in the copy, so the other attributes are still applied
    // and the caller's object stays unchanged.
    copy.flags &= ~uint32_t(SSH2::kSftpAttrAcl);
    Post([held, p, copy, cookie](LocalFileSystem* fs) mutable {
        bool ok = copy.ApplyToLocalFile(-1, p.GetString());
        VUnknownPointer<IReportMessageParams> error = ok ? VUnknownPointer<IReportMessageParams>()
                                                         : SystemError(int(GetErrno()));
        held->OnComplete(fs, error, cookie);
    });
}

void LocalFileSystem::Link(IFileSystemSink* sink, const char*, const char*, bool, uint32_t cookie)
{
    Unsupported(sink, cookie);
}

void LocalFileSystem::CopyFile(IFileSystemSink* sink, const char*, const char*, bool, const SSH2::SftpAttributes&,
                               uint32_t cookie)
{
    Unsupported(sink, cookie);
}

// The hash sink has an error callback of its own, so the refusal cannot go through Unsupported.
// GetSpaceAvailable repeats the pattern for the same reason.
void LocalFileSystem::CheckFileName(IFileHashSink* sink, const char*, const char*, uint64_t, uint64_t, uint32_t,
                                    uint32_t cookie)
{
    VUnknownPointer<IFileHashSink> held = AddRefPointer(sink);
    Post([held, cookie](LocalFileSystem* fs) {
        VUnknownPointer<IReportMessageParams> error = Code(kFsErrNotImplemented);
        held->OnHashError(fs, error, cookie);
    });
}

// The interface passes no cookie for the two user requests, so their answers carry 0.
void LocalFileSystem::SwitchUser(IFileSystemSink* sink, const wchar_t*, const wchar_t*) { Unsupported(sink, 0); }

void LocalFileSystem::RevertUser(IFileSystemSink* sink) { Unsupported(sink, 0); }

void LocalFileSystem::GetSpaceAvailable(IVFStatSink* sink, const char*, uint32_t cookie)
{
    VUnknownPointer<IVFStatSink> held = AddRefPointer(sink);
    Post([held, cookie](LocalFileSystem* fs) {
        VUnknownPointer<IReportMessageParams> error = Code(kFsErrNotImplemented);
        held->OnVFStatError(fs, error, cookie);
    });
}

// Stat and LStat differ only for symbolic links: with followLinks the target is described and a
// dangling link fails with ENOENT, without it the link itself is described.
void LocalFileSystem::StatPath(IStatSink* sink, const char* path, bool followLinks, uint32_t cookie)
{
    VUnknownPointer<IStatSink> held = AddRefPointer(sink);
    VString p(path);
    Post([held, p, followLinks, cookie](LocalFileSystem* fs) {
        struct stat st;
        if (RetryTransient([&] { return (followLinks ? stat(p.GetString(), &st) : lstat(p.GetString(), &st)) == 0; })) {
            SSH2::SftpAttributes attributes = AttributesOf(st);
            // The attributes live on this stack frame, so a sink must copy what it wants to keep.
            held->OnStat(fs, &attributes, cookie);
        } else {
            VUnknownPointer<IReportMessageParams> error = SystemError(errno);
            held->OnStatError(fs, error, cookie);
        }
    });
}

void LocalFileSystem::Stat(IStatSink* sink, const char* path, uint32_t, uint32_t cookie)
{
    StatPath(sink, path, true, cookie);
}

void LocalFileSystem::LStat(IStatSink* sink, const char* path, uint32_t, uint32_t cookie)
{
    StatPath(sink, path, false, cookie);
}

void LocalFileSystem::ReadLink(IPathSink* sink, const char* path, uint32_t cookie)
{
    VUnknownPointer<IPathSink> held = AddRefPointer(sink);
    VString p(path);
    Post([held, p, cookie](LocalFileSystem* fs) {
        char target[4096];
        // readlink returns a byte count and writes no terminator. Holding one byte back means n is
        // at most 4095, so target[n] below stays inside the buffer.
        ssize_t n = readlink(p.GetString(), target, sizeof(target) - 1);
        SSH2::SftpAttributes attributes = UnknownKind();
        if (n < 0) {
            VUnknownPointer<IReportMessageParams> error = SystemError(errno);
            held->OnPath(fs, error, "", &attributes, cookie);
            return;
        }
        target[n] = 0;
        held->OnPath(fs, nullptr, target, &attributes, cookie);
    });
}

// Calls the sink directly, so it belongs inside posted work. Control 1 skips the stat, 3 turns a
// failed stat or realpath into an error, and other values answer with the best path known. For a
// missing "/a//b", 3 reports ENOENT while 2 yields "/a/b" with the type unknown.
void LocalFileSystem::FinishRealPath(IPathSink* sink, const VString& path, unsigned char control, uint32_t cookie)
{
    VString cleaned = CollapseSlashes(path);
    SSH2::SftpAttributes attributes(6);
    if (control != 1) {
        struct stat st;
        if (RetryTransient([&] { return stat(cleaned.GetString(), &st) == 0; })) {
            attributes = AttributesOf(st);
        } else if (control == 3) {
            VUnknownPointer<IReportMessageParams> error = SystemError(errno);
            sink->OnPath(this, error, nullptr, nullptr, cookie);
            return;
        } else {
            attributes.type = SSH2::kSftpTypeUnknown;
        }
    }
    // realpath may write up to PATH_MAX bytes into the buffer it is given, so the array must not
    // be smaller.
    char resolved[PATH_MAX > 4096 ? PATH_MAX : 4096];
    bool ok = RetryTransient([&] { return realpath(cleaned.GetString(), resolved) != nullptr; });
    if (ok) {
        sink->OnPath(this, nullptr, resolved, &attributes, cookie);
    } else if (control == 3) {
        VUnknownPointer<IReportMessageParams> error = SystemError(errno);
        sink->OnPath(this, error, "", &attributes, cookie);
    } else {
        sink->OnPath(this, nullptr, cleaned.GetString(), &attributes, cookie);
    }
}

void LocalFileSystem::RealPath(IPathSink* sink, const char* path, const VArray<VString>* compose,
                               unsigned char control, uint32_t cookie)
{
    VUnknownPointer<IPathSink> held = AddRefPointer(sink);
    VString joined(path ? path : "");
    // The parts are folded in before posting, so the caller's array is not needed afterwards. An
    // absolute part restarts the path: "/a" with "b", "/c", "d" goes through "/a/b" and "/c" to
    // "/c/d".
    if (compose) {
        for (unsigned i = 0; i < compose->GetCount(); i++)
            joined = JoinLocalPath(joined, (*compose)[i]);
    }
    Post([held, joined, control, cookie](LocalFileSystem* fs) { fs->FinishRealPath(held, joined, control, cookie); });
}

void LocalFileSystem::GetTempFolder(IPathSink* sink, bool create, const SSH2::SftpAttributes&,
                                    uint32_t cookie)
{
    VUnknownPointer<IPathSink> held = AddRefPointer(sink);
    Post([held, create, cookie](LocalFileSystem* fs) {
        VString base;
        // Tried in order: a variable that is unset, empty or names a folder that cannot be opened
        // is passed over, which leaves /tmp as the last resort.
        const char* candidates[] = {getenv("TEMP"), getenv("TMP"), "/tmp"};
        for (const char* folder : candidates) {
            VDirectoryReader reader;
            if (folder && folder[0] && reader.Open(folder) == 0) {
                base = VString(folder);
                break;
            }
        }
        if (base.IsEmpty()) {
            VUnknownPointer<IReportMessageParams> error = SystemError(ENOENT);
            held->OnPath(fs, error, nullptr, nullptr, cookie);
            return;
        }
        if (!create) {
            fs->FinishRealPath(held, base, 3, cookie);
            return;
        }
        // The tab keeps its own working copies here: nobody else may look in,
        // whatever mode the caller asked for.
        const mode_t mode = 0700;
        // mkdir tests and claims a name in one step, so two processes counting through the same
        // numbers cannot both get one folder: the later one sees EEXIST and moves on from
        // /Sftp_00000000 to /Sftp_00000001. Other errors end the search at once.
        for (uint32_t n = 0; n < 0xFFFFFFFFu; n++) {
            char name[32];
            snprintf(name, sizeof(name), "/Sftp_%08x", n);
            // A base that ends in "/" gives a doubled slash here, which FinishRealPath collapses.
            VString folder = base + VString(name);
            if (mkdir(folder.GetString(), mode) == 0) {
                // Control 1 falls back to the plain path when realpath fails, so the caller learns
                // the name of the new folder either way.
                fs->FinishRealPath(held, folder, 1, cookie);
                return;
            }
            if (errno != EEXIST) {
                VUnknownPointer<IReportMessageParams> error = SystemError(errno);
                held->OnPath(fs, error, nullptr, nullptr, cookie);
                return;
            }
        }
        VUnknownPointer<IReportMessageParams> error = SystemError(ENOENT);
        held->OnPath(fs, error, nullptr, nullptr, cookie);
    });
}

void LocalFileSystem::GetHomeDirectory(IPathSink* sink, const wchar_t* user, uint32_t cookie)
{
    VUnknownPointer<IPathSink> held = AddRefPointer(sink);
    VString name(user ? VString(user) : VString());
    Post([held, name, cookie](LocalFileSystem* fs) {
        // The passwd lookups may return null without setting errno when there is no entry, so an
        // old value is cleared lest it be reported as the cause.
        errno = 0;
        VString own;
        if (name.IsEmpty() && GetUserDataFolder(own)) {
            held->OnPath(fs, nullptr, own.GetString(), nullptr, cookie);
            return;
        }
        struct passwd* entry = name.IsEmpty() ? getpwuid(getuid()) : getpwnam(name.GetString());
        if (!entry) {
            // Built directly because SystemError would give null for an errno still at 0, and the
            // sink would get no report.
            VUnknownPointer<IReportMessageParams> error(new VReportMessageParams(uint32_t(errno)));
            held->OnPath(fs, error, "", nullptr, cookie);
            return;
        }
        held->OnPath(fs, nullptr, entry->pw_dir, nullptr, cookie);
    });
}

// The list is captured as a bare pointer and filled later, so the caller must keep it alive until
// OnComplete. An empty path adds every mount, any other path just the one that holds it.
void LocalFileSystem::GetVolumeInformation(IFileSystemSink* sink, const char* path,
                                           VArray<SSH2::SftpVolumeInfo>* list, uint32_t cookie)
{
    VUnknownPointer<IFileSystemSink> held = AddRefPointer(sink);
    VString wanted(path ? path : "");
    Post([held, wanted, list, cookie](LocalFileSystem* fs) {
        FILE* table = setmntent("/proc/self/mounts", "r");
        if (!table) {
            VUnknownPointer<IReportMessageParams> error = SystemError(errno);
            held->OnComplete(fs, error, cookie);
            return;
        }
        SSH2::SftpVolumeInfo best;
        size_t bestLength = 0;
        bool found = false;
        std::string target = wanted.GetString();
        while (struct mntent* entry = getmntent(table)) {
            SSH2::SftpVolumeInfo info;
            // getmntent reuses its storage on the next call, so the texts are copied for each
            // entry.
            info.texts[0] = VString(entry->mnt_fsname);
            info.texts[2] = VString(entry->mnt_dir);
            info.texts[3] = VString(entry->mnt_type);
            if (target.empty()) {
                list->Add(info);
                continue;
            }
            std::string dir = entry->mnt_dir;
            // The match must end at a path boundary. For "/home/ann" both "/" and "/home" match,
            // and "/home" wins with length 5; "/homework" does not match "/home", as its next
            // character is "w". The compare succeeds only if target is at least as long as dir, so
            // the index stays in range.
            bool inside = target.compare(0, dir.size(), dir) == 0 &&
                          (dir == "/" || target.size() == dir.size() || target[dir.size()] == '/');
            // At equal length the later entry wins, since a later mount on the same folder hides
            // the earlier one.
            if (inside && dir.size() >= bestLength) {
                best = info;
                bestLength = dir.size();
                found = true;
            }
        }
        endmntent(table);
        if (!target.empty()) {
            if (!found) {
                VUnknownPointer<IReportMessageParams> error = SystemError(ENOENT);
                held->OnComplete(fs, error, cookie);
                return;
            }
            list->Add(best);
        }
        held->OnComplete(fs, nullptr, cookie);
    });
}
