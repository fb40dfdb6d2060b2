// The file client's "TLS" page of the global options: the path of the
// client certificate (a PKCS#12 file without a password) that TLS sessions
// asking for the global certificate present. A path that does not load
// keeps the page.
#pragma once

#include "widgets/property_tree/property_tree_page.h"

class GlobalConfig;
class QLineEdit;
class QPushButton;
class QToolButton;

class GlobalSslPageBase : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit GlobalSslPageBase(GlobalConfig* config) : config_(config) {}

protected:
    virtual QLineEdit* GetPathEdit() = 0;

    void LoadPath();
    void Browse();
    // Each run loads the file again: it may have gone since the last.
    bool CheckAndStore();

    GlobalConfig* config_;
};

class GlobalSslPage : public GlobalSslPageBase {
    Q_OBJECT
public:
    explicit GlobalSslPage(GlobalConfig* config);

    bool UpdateData() override { return CheckAndStore(); }

protected:
    QLineEdit* GetPathEdit() override { return pathEdit_; }

private slots:
    void OnBrowse() { Browse(); }
    // Making certificates is not offered; the button stays disabled.
    void OnCreateCertificate() {}

private:
    void BuildForm();

    QLineEdit* pathEdit_;
    QToolButton* browse_;
    QPushButton* create_;
};
