// What the SSH2 option page tests share: terminal SSH2 and SSH1 sessions,
// a recording uploader and a host that commits like a page.
#pragma once

#include <gtest/gtest.h>

#include <QListWidget>

#include <string>
#include <vector>

#include "config/model/config_passphrase.h"
#include "config/model/session_config.h"
#include "protocols/ssh2/ssh2_config.h"
#include "protocols/widgets/ssh2_session_pages.h"
#include "ssh/crypto/algorithm_registry.h"
#include "widgets/widget_test_support.h"
#include "options/ssh2_panels/ssh2_plugin_base.h"
#include "../../protocols/protocol_test_support.h"

namespace ssh2test {

class Sessions : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::App();
        twtest::RegisterFileTransferModules();
        twtest::RegisterTerminalSshModules();
        SSH2::InitAlgorithmTables(false);
        // Clears whatever passphrase an earlier test left before setting the known one.
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"cfg");
    }
    void TearDown() override { ConfigPassphraseHolder::Instance().Reset(); }

    SSH2Config* NewSession(const char* protocol = "SSH2")
    {
        // A second call replaces the session held here, so use the config returned by the latest
        // call.
        session_ = new SessionConfig();
        session_->SetTerminalProtocolName(protocol);
        return TerminalSshConfigOf(session_.Get());
    }

    VUnknownPointer<SessionConfig> session_;
};

class RecordingUploader : public SSH2::IUploadPublicKey {
public:
    void UploadPublicKey(const char* keyFilePath, bool, QWidget*) override
    {
        // A std::string cannot be built from a null pointer, so a missing path is recorded as
        // "(none)".
        calls.push_back(keyFilePath ? keyFilePath : "(none)");
    }
    std::vector<std::string> calls;
};

class CountingOwner : public IUpdateData {
public:
    bool UpdateData() override
    {
        ++calls;
        return answer;
    }
    // Set to false to play an owner that refuses to commit; the call is counted either way.
    bool answer = true;
    int calls = 0;
};

// "+Name" for a checked row, "-Name" for an unchecked one.
inline std::vector<std::string> Rows(QListWidget* list)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list->count(); ++i)
        rows.push_back((list->item(i)->checkState() == Qt::Checked ? "+" : "-") + list->item(i)->text().toStdString());
    return rows;
}

// The text must match exactly, including case. Each row with that text changes, and an unknown
// name changes nothing.
inline void SetChecked(QListWidget* list, const char* text, bool on)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text)
            list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

inline void UncheckAll(QListWidget* list)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(Qt::Unchecked);
}

}  // namespace ssh2test
