// What the session-options tests share: a configuration folder made the
// process's store, the program's sibling and passphrase switches, sessions
// saved and read back as the callers do, and the moves a user makes in the
// dialog.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/ini_backend.h"
#include "config/model/config_passphrase.h"
#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/protocol_registry.h"
#include "protocols/modules/module_table.h"
#include "protocols/widgets/module_windows.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/model/sibling_programs.h"
#include "config/profile_store.h"
#include "support/temp_dir.h"
#include "options/session_options/session_options_dialog.h"
#include "config/model/config_folder.h"
#include "widgets/widget_test_support.h"

namespace twtest {

class SessionOptionsBed {
public:
    // Portage alone unless `terminal`; the passphrase set unless not `passphrase`.
    explicit SessionOptionsBed(bool terminal = false, bool passphrase = true) : xdg_("xdg")
    {
        App();
        setenv("XDG_CONFIG_HOME", xdg_.path().c_str(), 1);
        SetTerminalClientInstalled(terminal);
        SetFileClientInstalled(true);
        ConfigPassphraseHolder::Instance().Reset();
        if (passphrase)
            SetConfigPassphrase(L"cfg");
        else
            SetConfigPassphraseUnavailable(1);
        saved_ = SetIniFileStoreFactory(&folder.Factory());
        // Each test starts from a dialog that remembers nothing.
        SessionOptionsPageStates().RemoveAll();
    }
    ~SessionOptionsBed()
    {
        global_.reset();
        SetIniFileStoreFactory(saved_);
        ConfigPassphraseHolder::Instance().Reset();
        SetTerminalClientInstalled(false);
    }

    VProfileKey& Root() { return folder.Root(); }
    GlobalConfig& Global()
    {
        if (!global_)
            global_ = std::make_unique<GlobalConfig>(&Root(), kProductFileClient);
        return *global_;
    }
    // One reference, held by the pointer.
    VUnknownPointer<SessionConfig> Load(const char* path)
    {
        VUnknownPointer<SessionConfig> session(SessionDatabase(Root()).LoadSession(path));
        EXPECT_TRUE(session) << path;
        return session;
    }
    void Save(SessionConfig& session) { EXPECT_TRUE(SessionDatabase(Root()).SaveSession(session)); }
    // A saved session of the transfer protocol on the loopback host.
    void Store(const char* path, const char* protocol, const char* remoteFolder = "")
    {
        VUnknownPointer<SessionConfig> session(new SessionConfig());
        session->SetSessionPath(path);
        session->SetTransferProtocolName(protocol);
        if (IConnectConfig* config = session->GetTransferConnectConfig())
            config->SetHostName("127.0.0.1");
        session->SetInitialRemoteDirectory(remoteFolder);
        Save(*session);
    }
    // A saved terminal session without a transfer protocol, `set` applied
    // to its terminal side before saving; loaded again.
    VUnknownPointer<SessionConfig> StoreTerminal(const char* path, const char* protocol,
                                                 std::function<void(TerminalConfig&)> set = nullptr)
    {
        VUnknownPointer<SessionConfig> session(new SessionConfig());
        session->SetSessionPath(path);
        session->SetTerminalProtocolName(protocol);
        session->SetTransferProtocolName("None");
        if (IConnectConfig* config = session->GetTerminalConnectConfig())
            config->SetHostName("127.0.0.1");
        if (set)
            set(session->GetTerminalConfig());
        Save(*session);
        return Load(path);
    }
    // The session's file as stored, the store closed first.
    std::string Ini(const std::string& path) { return folder.Read("Sessions/" + path + ".ini"); }
    // Writes a session file as another run of the program left it.
    void Put(const std::string& path, const std::string& lines) { folder.Put("Sessions/" + path + ".ini", lines); }

    ConfigFolder folder;

private:
    TempDir xdg_;
    VIniFileStoreFactory* saved_ = nullptr;
    std::unique_ptr<GlobalConfig> global_;
};

// Portage's own registry, as its start-up loads it.
inline void LoadPortageProtocols()
{
    App();
    SetStoredProductId(kProductFileClient);
    InstallProtocolWindows();
    VReportMessageParams error;
    ASSERT_EQ(5u, LoadProtocolModules(GetProtocolModuleRegistry(), kProductFileClient, -1, "/usr/lib/tarnwick",
                                      ResolveProtocolModule, nullptr, error));
}

class PortageRegistry : public ::testing::Environment {
public:
    void SetUp() override { LoadPortageProtocols(); }
    void TearDown() override
    {
        GetProtocolModuleRegistry().Clear();
        SetStoredProductId(-1);
    }
};

// The terminal client's registry with Portage beside it, as Halyard loads it.
class BothClientsRegistry : public ::testing::Environment {
public:
    void SetUp() override
    {
        App();
        SetStoredProductId(kProductTerminalClient);
        InstallProtocolWindows();
        VReportMessageParams error;
        EXPECT_GT(LoadProtocolModules(GetProtocolModuleRegistry(), kProductTerminalClient, kProductFileClient,
                                      "/usr/lib/tarnwick", ResolveProtocolModule, nullptr, error),
                  0u);
    }
    void TearDown() override
    {
        GetProtocolModuleRegistry().Clear();
        SetStoredProductId(-1);
    }
};

// A box's text as read: without the message's line end.
inline std::string BoxText(const SeenBox& box) { return box.text.trimmed().toStdString(); }

inline void Settle()
{
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

// The entry under the path of tree texts; null when none.
inline QTreeWidgetItem* TreeItem(VPropertyTreeDialog& dialog, const std::vector<QString>& path)
{
    QTreeWidget* tree = dialog.GetTree();
    QTreeWidgetItem* found = nullptr;
    for (const QString& text : path) {
        int count = found ? found->childCount() : tree->topLevelItemCount();
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* item = found ? found->child(i) : tree->topLevelItem(i);
            if (item->text(0) == text)
                next = item;
        }
        if (!next)
            return nullptr;
        found = next;
    }
    return found;
}

// Visible: the entry and every entry above it shown.
inline bool Visible(QTreeWidgetItem* item)
{
    for (; item; item = item->parent())
        if (item->isHidden())
            return false;
    return true;
}

// The texts of the tree, "-" per level, hidden entries in brackets.
inline std::string TreeText(VPropertyTreeDialog& dialog)
{
    std::string out;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        std::string text = std::string(size_t(depth), '-') + item->text(0).toStdString();
        out += (item->isHidden() ? "[" + text + "]" : text) + ";";
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < dialog.GetTree()->topLevelItemCount(); ++i)
        walk(dialog.GetTree()->topLevelItem(i), 0);
    return out;
}

inline QString CurrentText(VPropertyTreeDialog& dialog)
{
    QTreeWidgetItem* item = dialog.GetTree()->currentItem();
    return item ? item->text(0) : QString();
}

inline void Select(VPropertyTreeDialog& dialog, const std::vector<QString>& path)
{
    QTreeWidgetItem* item = TreeItem(dialog, path);
    ASSERT_TRUE(item) << path.back().toStdString();
    dialog.GetTree()->setCurrentItem(item);
    Settle();
}

inline QPushButton* Button(VPropertyTreeDialog& dialog, QDialogButtonBox::StandardButton which)
{
    auto* box = dialog.findChild<QDialogButtonBox*>("pbtnbox");
    return box ? box->button(which) : nullptr;
}

inline void PressOk(VPropertyTreeDialog& dialog) { Button(dialog, QDialogButtonBox::Ok)->click(); }
inline void PressCancel(VPropertyTreeDialog& dialog) { Button(dialog, QDialogButtonBox::Cancel)->click(); }

template <class T>
T* Widget(QWidget& dialog, const char* name)
{
    T* found = dialog.findChild<T*>(name);
    EXPECT_TRUE(found) << name;
    return found;
}

// The session options dialog run from the window: `answer` gets it once it
// is up, and `shown` says that it was.
inline void AnswerSessionOptionsDialog(std::function<void(SessionOptionsDialog&)> answer, bool& shown, int delay = 300)
{
    QTimer::singleShot(delay, [answer, &shown] {
        auto* dialog = qobject_cast<SessionOptionsDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        shown = true;
        answer(*dialog);
    });
}

// The page at `path`, and its check box clicked as a user does.
inline void ClickCheckBoxOn(VPropertyTreeDialog& dialog, const std::vector<QString>& path, const char* name)
{
    Select(dialog, path);
    if (auto* box = Widget<QCheckBox>(dialog, name))
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
}

inline void Choose(QComboBox* combo, const QString& text)
{
    int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
}

// On the indicator of a check box or radio button: one spanning its group
// is wider than its text, and a click past the text does nothing.
inline void Click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

struct RunArgs {
    uint32_t mode = 0;
    bool newSession = false;
    bool nameFixed = false;
    bool printing = false;
};

// Runs the dialog as the callers do; `act` gets it once it is up and ends
// it (OK or Cancel), or the run is cancelled after it.
inline int RunDialog(GlobalConfig* global, SessionConfig* session, RunArgs args,
                     std::function<void(SessionOptionsDialog&)> act)
{
    Later([act] {
        auto* dialog = FindShown<SessionOptionsDialog>();
        ASSERT_TRUE(dialog);
        Settle();
        act(*dialog);
        if (dialog->isVisible())
            PressCancel(*dialog);
    });
    return RunSessionOptionsDialog(global, session, args.mode, args.newSession, args.nameFixed, 132, false, 530,
                                   args.printing, nullptr, nullptr);
}

}  // namespace twtest
