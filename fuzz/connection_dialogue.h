// The engine's side of a session for the connection targets: each
// Connection request the transfer code makes, awaited through the main
// loop and the deferred procedures while the server's messages run out.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include <QCoreApplication>

#include "engine/base/engine_status.h"
#include "engine/connection/connection.h"
#include "engine/session/session.h"
#include "engine/connection_sink_recorder.h"
#include "foundation/containers/buffer.h"
#include "foundation/runtime/dispatcher.h"
#include "listed_entry.h"

namespace fuzz {

class ConnectionDialogue {
public:
    // `next` hands over the server's next message; false when none is left.
    explicit ConnectionDialogue(std::function<bool()> next) : m_next(std::move(next)) {}

    // Runs until the completion `name` arrives or the server has nothing
    // more to say; its status.
    uint32_t Await(const char* name, uint32_t started)
    {
        if (started != kStatusPending)
            return started;
        size_t before = Count(name);
        return Until([&] { return Count(name) > before; }) ? Last(name) : kEngineFailure;
    }
    // The same until `done` holds; false when the messages ran out first.
    template <class Done>
    bool Until(Done done)
    {
        for (;;) {
            Settle();
            if (done())
                return true;
            if (!m_next())
                break;
        }
        Settle();
        return done();
    }
    // Lets up to n more server messages in.
    void Take(int n)
    {
        for (int i = 0; i < n; i++) {
            Settle();
            if (!m_next())
                break;
        }
        Settle();
    }
    static void Settle()
    {
        for (int i = 0; i < 4; i++) {
            QCoreApplication::sendPostedEvents();
            DispatchDeferredProcedures(GetDeferredProcedureDispatcher());
        }
    }

    // The connection for the session: connect, then Exercise, then the
    // close the owner makes.
    void Run(Connection& connection, Session* session)
    {
        VReportMessageParams errors;
        if (!connection.Initialize(session, &errors))
            abort();
        connection.SetSink(&sink, 1);
        if (Await("connect", connection.Connect()) == 0)
            Exercise(connection);
        connection.Disconnect(true);
        Settle();
    }

    // What a browsing and transferring user asks of a connected site: the
    // working folder, attributes and size, a listing to its end (each entry
    // looked at as the file lists do), a download from an offset, an
    // upload, the attribute change and the file commands, the switch of
    // user and a download in text mode.
    void Exercise(Connection& connection)
    {
        VString folder;
        Await("change-directory", connection.ChangeDirectory("pub", 0));
        Await("current", connection.GetCurrentDirectory(folder));
        FileAttributes* entry = nullptr;
        Await("attributes", connection.GetAttributes("file.bin", &entry, 0));
        uint64_t length = 0;
        Await("size", connection.GetFileSize("file.bin", &length, 0));
        if (Await("read-directory", connection.ReadDirectory(0, nullptr)) == 0) {
            // Progress calls come with 0 too: read until the listing ends.
            VUnknownPointer<FileAttributes> before;
            Until([&] {
                FileAttributes* listed = nullptr;
                uint32_t status;
                while ((status = connection.GetNextEntry(&listed)) == kStatusSuccess) {
                    VUnknownPointer<FileAttributes> entry(listed);
                    UseListedEntry(entry, before);
                    before = entry;
                }
                return status != kStatusPending;
            });
            Await("clear-listing", connection.ClearListing());
        }
        Download(connection, "file.bin", kOpenRead, 100);
        if (Await("open", connection.OpenFile("up.txt", kOpenWrite, 0, 0, nullptr, 0)) == 0) {
            static const char kText[] = "one\ntwo\r\nthree\n";
            VUnknownPointer<IBuffer> buffer(new VBasicBuffer(kText, sizeof kText - 1));
            uint32_t taken = 0;
            Await("write", connection.WriteFile(buffer, &taken));
            Await("close", connection.CloseFile());
        }
        const uint64_t when = 133000000000000000ull;
        Await("set-attributes", connection.SetAttributes("up.txt", &when, "644"));
        Await("permissions", connection.SetPermissions("up.txt", 0600));
        Await("rename", connection.Rename("up.txt", "b.txt"));
        Await("delete", connection.DeleteFile("b.txt"));
        Await("create-directory", connection.CreateDirectory("new"));
        Await("remove-directory", connection.RemoveDirectory("new"));
        Await("command", connection.SendCommand("HELP"));
        Await("keep-alive", connection.SendKeepAlive());
        Await("change-directory", connection.ChangeToParentDirectory(0));
        // What the windows ask of a connected site without a round trip.
        connection.GetFileSystemCapabilities();
        connection.GetUserLevel();
        connection.GetReadBlockSize();
        connection.GetWriteBlockSize();
        for (uint32_t i = 0, n = connection.GetRootCount(); i < n && i < 8; i++) {
            connection.GetRootName(i);
            connection.GetRootFlags(i);
        }
        // Substitute user and back, each given a few server messages.
        connection.SwitchUser("other", "secret");
        Take(2);
        connection.PopUser();
        Take(2);
        // A download in text mode, its line ends converted as they come.
        Download(connection, "notes.txt", kOpenRead | kOpenText, 0);
        // A folder download's next files opened and read ahead on the server's
        // answers, one of them then taken by its own open, the other let go.
        static const uint32_t kReads[2] = {4096, 4096};
        connection.OpenAhead("tree/a.bin", kOpenRead, -1, kReads, 2);
        connection.OpenAhead("tree/b.bin", kOpenRead, -1, kReads, 1);
        Take(4);
        Download(connection, "tree/a.bin", kOpenRead, 0);
        Download(connection, "tree/c.bin", kOpenRead, 0);
        connection.DropOpenedAhead();
        Take(2);
    }
    // Opens, reads to the end (64 blocks at most) and closes.
    void Download(Connection& connection, const char* path, uint32_t flags, uint64_t offset)
    {
        if (Await("open", connection.OpenFile(path, flags, offset, 0, nullptr, 0)) != 0)
            return;
        for (int i = 0; i < 64; i++) {
            VUnknownPointer<IBuffer> buffer(new VBasicBuffer(4096));
            if (Await("read", connection.ReadFile(buffer)) != 0)
                break;
        }
        Await("close", connection.CloseFile());
    }

    twtest::SinkRecorder sink;

private:
    size_t Count(const char* name) const
    {
        size_t n = 0;
        for (const auto& call : sink.calls)
            n += call.name == name;
        return n;
    }
    uint32_t Last(const char* name) const
    {
        for (auto it = sink.calls.rbegin(); it != sink.calls.rend(); ++it)
            if (it->name == name)
                return it->status;
        return kEngineFailure;
    }

    std::function<bool()> m_next;
};

}  // namespace fuzz
