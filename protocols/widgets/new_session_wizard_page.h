// The base of the new-session wizard's protocol pages and the wizard that
// holds them. A page loads its values each time it is shown and stores
// them when the user moves on (save true) or back (save false).
#pragma once

#include "foundation/base/unknown.h"

#include <QWizard>
#include <QWizardPage>

class QLabel;
class SessionConfig;

class NewSessionWizardPage : public QWizardPage {
    Q_OBJECT
public:
    // Keeps a reference to the session being created.
    explicit NewSessionWizardPage(SessionConfig* session);
    ~NewSessionWizardPage() override;

    // False keeps the user on the page.
    virtual bool UpdateData(bool save) = 0;
    virtual void OnPageChanged() {}

    bool validatePage() override;
    void cleanupPage() override;
    void initializePage() override;
    int nextId() const override;

    SessionConfig* GetSession() const { return m_session; }
    static void ShowWizardPicture(QLabel* label);

protected:
    void SetDirectNext(bool direct) { m_directNext = direct; }

private:
    VUnknownPointer<SessionConfig> m_session;
    bool m_directNext = false;
};

// The wizard: protocol pages, then its finish page.
class NewSessionWizardBase : public QWizard {
    Q_OBJECT
public:
    explicit NewSessionWizardBase(QWidget* parent = nullptr);
    int GetFinishPageId() const { return m_finishPageId; }
    int GetTransferPageId() const { return m_transferPageId; }
    // Placed before the finish page.
    int AddProtocolPage(NewSessionWizardPage* page);
    // The page that asks for the transfer protocol after a terminal one.
    int SetTransferPage(QWizardPage* page);
    // The session manager's wizard decides where a protocol page leads;
    // `fallback` is what the page would choose on its own.
    virtual int NextPageAfter(const NewSessionWizardPage*, int fallback) const { return fallback; }
    // Puts the wizard's own finish page in place of the plain one.
    void ReplaceFinishPage(QWizardPage* page);

private:
    int m_finishPageId = -1;
    int m_transferPageId = -1;
    int m_nextPageId = 1;
};
