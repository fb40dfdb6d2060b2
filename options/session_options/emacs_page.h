// The Emacs page: ALT as the meta key, and how a meta key press is sent.
#pragma once

#include "foundation/base/unknown.h"
#include "widgets/property_tree/property_tree_page.h"

class QCheckBox;
class QRadioButton;
class SessionConfig;

class SessionEmacsPage : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit SessionEmacsPage(SessionConfig* session);
    ~SessionEmacsPage() override;

    // A TN3270 session has no meta key: everything greyed.
    bool OnSetActive() override;
    bool UpdateData() override;

private slots:
    void OnEmacsMode(bool checked);

private:
    VUnknownPointer<SessionConfig> session_;
    QCheckBox* emacsMode_;
    QCheckBox* preserveAltGr_;
    QRadioButton* eightBit_;
    QRadioButton* escape_;
};
