#include "protocols/widgets/new_session_wizard_page.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "config/model/session_config.h"

NewSessionWizardPage::NewSessionWizardPage(SessionConfig* session) : m_session(AddRefPointer(session)) {}

NewSessionWizardPage::~NewSessionWizardPage()
{
}

bool NewSessionWizardPage::validatePage() { return UpdateData(true); }

void NewSessionWizardPage::cleanupPage() { UpdateData(false); }

void NewSessionWizardPage::initializePage() { OnPageChanged(); }

int NewSessionWizardPage::nextId() const
{
    NewSessionWizardBase* base = qobject_cast<NewSessionWizardBase*>(wizard());
    if (!base)
        return QWizardPage::nextId();
    int fallback = m_directNext ? base->GetFinishPageId() : QWizardPage::nextId();
    return base->NextPageAfter(this, fallback);
}

void NewSessionWizardPage::ShowWizardPicture(QLabel* label)
{
    label->setPixmap(QPixmap(":/ConnectDialog/Resources/NewSessionWizard.png"));
}

namespace {

// Where the wizard ends: the session is complete.
class NewSessionWizardFinishPage : public QWizardPage {
public:
    NewSessionWizardFinishPage()
    {
        setTitle(tr("New Session Wizard"));
        QVBoxLayout* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(tr("The session is ready."), this));
    }
};

}  // namespace

NewSessionWizardBase::NewSessionWizardBase(QWidget* parent) : QWizard(parent)
{
    setWindowTitle(tr("New Session Wizard"));
    m_finishPageId = 1000;
    setPage(m_finishPageId, new NewSessionWizardFinishPage());
}

int NewSessionWizardBase::AddProtocolPage(NewSessionWizardPage* page)
{
    int id = m_nextPageId++;
    setPage(id, page);
    if (startId() == -1 || startId() == m_finishPageId)
        setStartId(id);
    return id;
}

int NewSessionWizardBase::SetTransferPage(QWizardPage* page)
{
    m_transferPageId = m_finishPageId - 1;
    setPage(m_transferPageId, page);
    return m_transferPageId;
}

void NewSessionWizardBase::ReplaceFinishPage(QWizardPage* page)
{
    QWizardPage* plain = this->page(m_finishPageId);
    removePage(m_finishPageId);
    delete plain;
    setPage(m_finishPageId, page);
}
