// An SFTP tab as the server plays it: the tab's side (its SFTP channel and
// file system, the sftp> command engine and its terminal) over a played
// transport past the login, with the user's typed commands between the
// server's messages. The sftp_tab target plays its inputs through it, and
// the ordinary tests its regressions.
//
// The input is messages (fuzz::Messages). The first picks the options:
// bit 0 names in ISO-8859-1, bit 1 starts in "/home" instead of the
// server's own folder. Each later message is a kind byte and its bytes:
//   0 an SSH message (number first) to the connection service, the SFTP
//     channel being channel 0;
//   1 the user types the bytes (a command ends with a return);
//   2 an editing key (b[0]: backspace, end, home, the arrows, delete,
//     Tab), b[1] odd with a modifier;
//   3 a "cd" to the bytes, as a folder dropped on the tab;
//   4 the transport goes down;    5 the tab closes.
// The local side is a scratch folder with a file and a folder in it, made
// again for each input, its times fixed so that an upload asks the same
// in every run.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/text/text_codec.h"
#include "fuzz_pump.h"
#include "fuzz_support.h"
#include "halyard/sftp/local_file_system.h"
#include "halyard/sftp/sftp_tab_side.h"
#include "halyard/streams/line_editor.h"
#include "played_transport.h"

namespace fuzz {

namespace sftp_tab {

inline const std::string& LocalFolder()
{
    static const std::string folder = [] {
        StartTransportRuntime();
        TerminalConfiguration();
        // Each message's disk work is done before the next one.
        LocalFileSystem::SetDiskWorkOnTurns(true);
        return ScratchFolder() + "/local";
    }();
    return folder;
}

inline void MakeLocalFolder()
{
    EmptyFolder(LocalFolder());
    mkdir(LocalFolder().c_str(), 0700);
    mkdir((LocalFolder() + "/sub").c_str(), 0700);
    WriteScratchFile("local/notes.txt", reinterpret_cast<const uint8_t*>("one\ntwo\n"), 8);
    WriteScratchFile("local/sub/data.bin", reinterpret_cast<const uint8_t*>("\0\1\2\3"), 4);
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const char* name : {"/notes.txt", "/sub/data.bin", "/sub", ""})
        utimensat(AT_FDCWD, (LocalFolder() + name).c_str(), times, 0);
}

inline int Key(uint8_t which)
{
    static const int kKeys[] = {Halyard::LineEditor::kBackspace, Halyard::LineEditor::kEnd,
                                Halyard::LineEditor::kHome,      Halyard::LineEditor::kLeft,
                                Halyard::LineEditor::kUp,        Halyard::LineEditor::kRight,
                                Halyard::LineEditor::kDown,      Halyard::LineEditor::kDelete,
                                9};
    return kKeys[which % (sizeof kKeys / sizeof kKeys[0])];
}

// The tab's session hears the transport; here no one does.
class Listener : public VUnknown<SSH2::ITransportSink> {
public:
    void OnConnected() override {}
    void OnDisconnected(IReportMessageParams*, int) override {}
    void OnMessage(IReportMessageParams*, int) override {}
    void OnStateChange(int) override {}
};

}  // namespace sftp_tab

// Plays one input; the tab has closed and its transport gone down at the end.
inline void PlaySftpTab(const uint8_t* data, size_t size)
{
    using namespace sftp_tab;
    LocalFolder();
    std::vector<std::pair<const uint8_t*, size_t>> messages = MessageList(data, size);
    if (messages.empty() || messages[0].second == 0)
        return;
    const uint8_t options = messages[0].first[0];
    MakeLocalFolder();
    static VUnknownPointer<ITextCodec> latin1(CreateTextCodec("ISO-8859-1"));
    static VUnknownPointer<Listener> listener(new Listener);

    VUnknownPointer<PlayedTransport> transport(new PlayedTransport);
    transport->Connect(nullptr, listener, nullptr);
    size_t shown = 0;
    bool ended = false;
    VUnknownPointer<SftpTabSide> side(
        new SftpTabSide([&](const std::string& bytes) { shown += bytes.size(); }, [&] { ended = true; }));
    side->Start(transport, nullptr, VString(options & 2 ? "/home" : ""), VString(LocalFolder().c_str()),
                options & 1 ? latin1.Get() : nullptr);
    RunPosted();
    for (size_t i = 1; i < messages.size() && !ended; i++) {
        if (messages[i].second == 0)
            continue;
        const uint8_t* rest = messages[i].first + 1;
        size_t more = messages[i].second - 1;
        switch (messages[i].first[0] % 6) {
        case 0:
            if (transport->IsConnected()) {
                transport->pump->Deliver(rest, more);
                if (transport->pump->disconnected)
                    transport->GoDown(0);
            }
            break;
        case 1: side->Write(reinterpret_cast<const char*>(rest), int(more)); break;
        case 2:
            if (more)
                side->HandleKey(Key(rest[0]), more > 1 && rest[1] % 2, 1);
            break;
        case 3: side->ChangeRemoteFolder(VString(std::string(reinterpret_cast<const char*>(rest), more).c_str())); break;
        case 4: transport->GoDown(0); break;
        default: side->Close(); break;
        }
        RunPosted();
    }
    side->Close();
    RunPosted();
    transport->GoDown(0);
    RunPosted();
}

}  // namespace fuzz
