// The new-session wizard: the protocol (or a terminal and a transfer
// protocol when both clients are there), the connection page each chosen
// protocol module offers, then the session's name and description.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "foundation/text/vstring.h"
#include "protocols/widgets/new_session_wizard_page.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class SessionConfig;

const int kWizardFinishedResult = 12325;

class NewSessionWizard : public NewSessionWizardBase {
    Q_OBJECT
public:
    NewSessionWizard(SessionConfig* session, int productId, QWidget* parent);
    ~NewSessionWizard() override;

    // 12325 when finished, 2 when cancelled.
    int DoModal();
    bool KeepUsingWizard() const { return m_keepUsingWizard; }
    void SetKeepUsingWizard(bool keep) { m_keepUsingWizard = keep; }
    SessionConfig* GetSession() const { return m_session; }
    // The page of a module name, else the finish page.
    int PageIdForProtocol(const VString& name) const;
    int NextPageAfter(const NewSessionWizardPage* page, int fallback) const override;
    bool BothClients() const { return m_bothClients; }

private slots:
    void OnCurrentIdChanged(int id);

private:
    void AddModulePage(unsigned index);

    VUnknownPointer<SessionConfig> m_session;
    int m_productId;
    bool m_bothClients;
    bool m_keepUsingWizard = true;
    NewSessionWizardPage* m_first = nullptr;      // protocol or terminal page
    NewSessionWizardPage* m_transfer = nullptr;
    NewSessionWizardPage* m_finish = nullptr;
    std::map<std::string, int> m_pageOfProtocol;   // upper-case module name
    std::vector<NewSessionWizardPage*> m_modulePages;
    std::map<const NewSessionWizardPage*, int> m_productOfPage;
};

// The tree's form: 12325 with the session named and filled in.
int RunNewSessionWizard(SessionConfig* session, int productId, bool& keepWizard, QWidget* parent);
