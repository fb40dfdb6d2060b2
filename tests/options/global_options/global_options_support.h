// What the global-options tests share: a configuration folder made the
// process's store, the installed clients, a recording protocol module with
// begin, roll-back and global-pages hooks, and the dialog run as a client
// runs it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string>

#include "config/ini_backend.h"
#include "config/model/config_folder.h"
#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/protocol_registry.h"
#include "config/model/sibling_programs.h"
#include "config/profile_store.h"
#include "foundation/base/unknown.h"
#include "protocols/modules/protocol_pages.h"
#include "support/temp_dir.h"
#include "options/screenshot_support.h"
#include "widgets/property_tree/property_tree_page.h"
#include "widgets/widget_test_support.h"
#include "options/global_options/global_options_dialog.h"
#include "options/session_options/session_options_support.h"

namespace twtest {

// What the recording module saw.
struct ModuleCalls {
    int begins = 0;
    int rollBacks = 0;
    int pagesMade = 0;
    int pagesDetached = 0;
    int pagesReleased = 0;
};
inline ModuleCalls& Calls()
{
    static ModuleCalls calls;
    return calls;
}

class FakeGlobalPage : public VPropertyTreePage {
public:
    explicit FakeGlobalPage(const char* title)
    {
        setWindowTitle(title);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QString(title).section(':', 0, 0), this));
    }
};

// Two top-level pages, as the SSH modules add them.
class FakeGlobalPages : public VUnknown<IProtocolPages> {
public:
    explicit FakeGlobalPages(IPropertyTreeDialog* dialog)
    {
        ++Calls().pagesMade;
        ssh2_ = new FakeGlobalPage("SSH2:SSH2");
        dialog->AddPage(ssh2_);
        hostKeys_ = new FakeGlobalPage("SSH Host Keys:SSH Host Keys");
        dialog->AddPage(hostKeys_);
    }
    ~FakeGlobalPages() override
    {
        ++Calls().pagesReleased;
        delete hostKeys_;
        delete ssh2_;
    }
    void InsertPages(IPropertyTreeDialog*, SessionConfig*) override {}
    void RemovePages(IPropertyTreeDialog*) override {}
    void ReleasePages(IPropertyTreeDialog*) override { ++Calls().pagesDetached; }

private:
    FakeGlobalPage* ssh2_;
    FakeGlobalPage* hostKeys_;
};

inline void* MakeFakeGlobalPages(void* dialog)
{
    return static_cast<IProtocolPages*>(new FakeGlobalPages(static_cast<IPropertyTreeDialog*>(dialog)));
}

enum Install { kPortageAlone, kHalyardAlone, kBothClients };

class GlobalOptionsBed {
public:
    // The running program is Halyard for kHalyardAlone, else Portage unless
    // `halyardRuns`.
    explicit GlobalOptionsBed(Install install = kPortageAlone, bool halyardRuns = false) : xdg_("xdg")
    {
        App();
        setenv("XDG_CONFIG_HOME", xdg_.path().c_str(), 1);
        product_ = install == kHalyardAlone || halyardRuns ? kProductTerminalClient : kProductFileClient;
        SetStoredProductId(product_);
        SetTerminalClientInstalled(install != kPortageAlone);
        SetFileClientInstalled(install != kHalyardAlone);
        saved_ = SetIniFileStoreFactory(&folder.Factory());
        GlobalOptionsPageStates().RemoveAll();
        Calls() = ModuleCalls();
        ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
        registry.Clear();
        ProtocolModuleEntry module;
        module.productId = product_;
        module.protocolName = module.displayName = "SFTP";
        module.commitGlobalOptions = [] { ++Calls().begins; };
        module.revertGlobalOptions = [] { ++Calls().rollBacks; };
        registry.Append(module);
        registry.SetGlobalPagesFactory(MakeFakeGlobalPages);
    }
    ~GlobalOptionsBed()
    {
        global_.reset();
        ReleaseGlobalConfig();
        GetProtocolModuleRegistry().Clear();
        GetProtocolModuleRegistry().SetGlobalPagesFactory(nullptr);
        SetIniFileStoreFactory(saved_);
        SetTerminalClientInstalled(false);
        SetFileClientInstalled(true);
        SetStoredProductId(-1);
    }

    int Product() const { return product_; }
    // A configuration of the running client over the folder, read once.
    GlobalConfig& Global()
    {
        if (!global_)
            global_ = std::make_unique<GlobalConfig>(&folder.Root(), product_);
        return *global_;
    }
    // Saves the configuration and reads "Global.ini" as stored.
    std::string SaveAndRead()
    {
        EXPECT_TRUE(Global().Save(&folder.Root()));
        return folder.Read("Global.ini");
    }
    // A fresh configuration of the product over what is stored.
    std::unique_ptr<GlobalConfig> ReadBack(int product)
    {
        return std::make_unique<GlobalConfig>(&folder.Open(), product);
    }

    ConfigFolder folder;

private:
    TempDir xdg_;
    int product_;
    VIniFileStoreFactory* saved_ = nullptr;
    std::unique_ptr<GlobalConfig> global_;
};

// The arguments each client passes.
inline GlobalOptionsArgs ClientArgs(int product)
{
    GlobalOptionsArgs args;
    if (product == kProductTerminalClient) {
        args.trayEnabled = false;
        args.blinkInterval = 530;
        args.printing = true;
    }
    return args;
}

// Runs the dialog as the callers do; `act` gets it once it is up and ends
// it (OK or Cancel), or the run is cancelled after it.
inline int RunGlobalDialog(GlobalConfig& config, const GlobalOptionsArgs& args,
                           std::function<void(GlobalOptionsDialog&)> act, IOpenOptionsDialog** open = nullptr)
{
    Later([act] {
        auto* dialog = FindShown<GlobalOptionsDialog>();
        ASSERT_TRUE(dialog);
        Settle();
        act(*dialog);
        if (dialog->isVisible())
            PressCancel(*dialog);
    });
    return RunGlobalOptionsDialog(config, args, open);
}

// Replaces the entry's text as a user does: select, delete, type.
inline void Type(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}
inline void Type(QLineEdit* edit, const std::string& text) { Type(edit, QString::fromStdString(text)); }
inline void Type(QLineEdit* edit, const char* text) { Type(edit, QString::fromUtf8(text)); }

// The message codes of the boxes, in order.
inline std::vector<uint32_t> BoxCodes(const std::vector<SeenBox>& boxes)
{
    std::vector<uint32_t> codes;
    for (const SeenBox& box : boxes)
        codes.push_back(box.code);
    return codes;
}

// In a screenshot child: the dialog as the bed's client shows it, on `page`;
// given `mustShow`, every text on it is checked as drawn, those among them.
inline void ShootPage(GlobalOptionsBed& bed, const std::vector<QString>& page, const std::string& name,
                      const QStringList& mustShow = {})
{
    GlobalOptionsArgs args = ClientArgs(bed.Product());
    GlobalOptionsDialog dialog(bed.Global(), "", args.trayEnabled, false, false, args.blinkInterval, args.printing,
                               false, nullptr, nullptr, nullptr, nullptr, false);
    dialog.show();
    Select(dialog, page);
    UntilShown(&dialog);
    if (!mustShow.isEmpty())
        SaveCheckedScreenshot(&dialog, name, mustShow);
    else
        SaveScreenshot(&dialog, name);
}

}  // namespace twtest
