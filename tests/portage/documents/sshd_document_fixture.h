// The fixture of the session-window tests on a live sshd: a tree of
// folders and files owned by the login account, and an opened document
// with a recording view and an injected clock.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "../../engine/sshd_site.h"
#include "document_test_support.h"
#include "engine/session/session_cache.h"
#include "protocols/sftp/sftp_config.h"
#include "portage/views/debug_view.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace twtest {

class SshdDocumentTest : public ::testing::Test {
protected:
    WidgetsFirst widgets;
    void SetUp() override
    {
        scope.App().configurationFolder = dir.File("cfg");
        scope.App().programName = "Portage";
        scope.App().version = "9.1.0";
        scope.Global().SetFlag("Hide Dot Files", true);
        chmod(dir.path().c_str(), 0755);
    }
    void TearDown() override
    {
        pane.reset();
        view.reset();
        document.reset();
        PumpUntil([] { return false; }, 100);
    }
    bool Start(const SshdOptions& options = SshdOptions())
    {
        if (!site.Start(options)) {
            why = site.why();
            return false;
        }
        MakeTree();
        return true;
    }
    // The tree the tests browse, owned by the login account.
    void MakeTree()
    {
        tree = dir.File("tree");
        Folder(tree);
        Folder(tree + "/sub");
        Folder(tree + "/sub/inner");
        File(tree + "/sub/inner/deep.txt", "deep");
        File(tree + "/a b.txt", "blank");
        File(tree + "/\xc3\xbcn\xc3\xaf.txt", "utf-8");
        File(tree + "/.profile", "dot");
        symlink("a b.txt", (tree + "/to-file").c_str());
        symlink("sub", (tree + "/to-folder").c_str());
        Folder(tree + "/locked");
        chmod((tree + "/locked").c_str(), 0);
        Folder(tree + "/thousand");
        for (int i = 0; i < 1000; i++)
            File(tree + "/thousand/" + (i < 10 ? "." : "") + "f" + std::to_string(i), "");
        for (const std::string& path : {tree, tree + "/sub", tree + "/sub/inner", tree + "/locked"})
            site.Own(path);
    }
    void Folder(const std::string& path)
    {
        mkdir(path.c_str(), 0755);
        site.Own(path);
    }
    void File(const std::string& path, const std::string& contents)
    {
        FILE* f = fopen(path.c_str(), "w");
        if (f) {
            fwrite(contents.data(), 1, contents.size(), f);
            fclose(f);
        }
        site.Own(path);
    }
    // A folder of `count` empty files, made once per run of the program.
    std::string BigFolder(int count)
    {
        std::string path = tree + "/big";
        Folder(path);
        for (int i = 0; i < count; i++) {
            std::string name = path + "/entry-" + std::to_string(i);
            close(open(name.c_str(), O_CREAT | O_WRONLY, 0644));
        }
        return path;
    }
    // A document for the session, opened; its view records from the start.
    // `makeWindow` gives the document its window in place of the stand-in
    // frame and log pane.
    void Open(const char* protocol, const std::string& initial = std::string(),
              std::function<void(ScriptedRemoteDocument*)> makeWindow = nullptr)
    {
        VUnknownPointer<SessionConfig> config = site.NewSessionConfig(protocol);
        config->SetSessionName("work");
        if (auto* sftp = dynamic_cast<SFTPConfig*>(config->GetTransferConnectConfig()))
            sftp->SetInitialDirectory(initial.c_str());
        document = std::make_unique<ScriptedRemoteDocument>(nullptr, remoteTemplate, config.Get(), app);
        document->SetClock([this] { return now; });
        view = std::make_unique<RecordingView>(document.get());
        ASSERT_TRUE(document->OnNewDocument());
        if (makeWindow) {
            makeWindow(document.get());
        } else {
            document->SetFrame(&frame);
            pane = std::make_unique<DebugView>(document.get(), nullptr);
        }
        ASSERT_TRUE(document->OpenSessionWindow("work"));
    }
    // Until the document is idle with a listing ended since `from`.
    bool WaitListed(size_t from = 0, int ms = 60000)
    {
        return PumpUntil(
            [&] { return document->GetOperation() == 0 && view->ListingEnded(from); }, ms);
    }
    bool WaitIdle(int ms = 60000)
    {
        return PumpUntil([&] { return document->GetOperation() == 0; }, ms);
    }
    size_t Mark() const { return view->hints.size(); }
    // Every connection of the session: the document holds none of them.
    int Connections() const { return GetSessionCache()->GetConnectionCount(document->GetSessionId()); }
    // Whether the idle connection is in the pool, for anyone to take.
    bool Pooled() const
    {
        uint32_t id = document->GetSessionId();
        Connection* connection = GetSessionCache()->TakePooledConnection(id);
        if (connection == nullptr)
            return false;
        GetSessionCache()->ReturnConnection(id, connection);
        return Connections() == 1;
    }
    FileAttributes* Folder() { return document->GetCurrentFolderItem(); }

    EngineAppScope scope;
    TempDir dir{"remotedoc"};
    SshdSite site{scope};
    StandInFrame frame;
    std::unique_ptr<ScriptedRemoteDocument> document;
    std::unique_ptr<RecordingView> view;
    std::unique_ptr<DebugView> pane;
    std::string tree;
    std::string why;
    int64_t now = 1000;
    // The application the document hands its transfers to, and its
    // template of session windows; none unless a test makes them.
    GuiAppBase* app = nullptr;
    DocumentTemplate* remoteTemplate = nullptr;
};

#define START_OR_SKIP()                 \
    do {                                \
        if (!Start())                   \
            TW_SKIP_WITHOUT_PEER(why);  \
    } while (0)

}  // namespace twtest
