/*
 * Walks the user through creating a session, with each page writing its choices straight into one
 * shared SessionConfig. The walk starts at a protocol page, or at a terminal page followed by a
 * transfer page when both clients are available, passes through the pages supplied by the protocol
 * modules, and ends at the name and description page. Pages choose their successor in nextId by
 * asking the wizard, which maps protocol names to page ids. Protocol choices must therefore be
 * stored before later pages read them.
 */
#include "options/session_manager/new_session_wizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpacerItem>

#include "config/model/product_identity.h"
#include "config/model/protocol_names.h"
#include "config/model/protocol_registry.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/model/sibling_programs.h"
#include "config/profile_store.h"
#include "widgets/helpers/string_bridges.h"
#include "options/helpers/name_checks.h"
#include "options/session_manager/quick_connect_dialog.h"

namespace {

const int kProductTransfer = 6;

// Upper-cases a protocol name for use as a map key, so that "ssh2" and "SSH2" find the same page.
// Every access to m_pageOfProtocol has to go through it.
std::string Key(const VString& name)
{
    std::string key = name.GetString();
    // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
    // char above 127 can have.
    for (char& ch : key)
        ch = char(toupper((unsigned char)ch));
    return key;
}

// The lists show display names while the session and the page map work with protocol names, so the
// selection is translated here. A text without a canonical name is returned as shown.
VString Canonical(QComboBox* list)
{
    VString shown;
    VStringFromQString(shown, list->currentText());
    VString canonical = CanonicalProtocolName(shown.GetString());
    return canonical.IsEmpty() ? shown : canonical;
}

bool Is(const VString& name, const char* what) { return name.CompareNoCase(what) == 0; }

// The picture in column 0 and the texts beside it.
QGridLayout* PageGrid(QWizardPage* page, const char* objectName)
{
    page->setObjectName(objectName);
    page->setTitle(QObject::tr("New Session Wizard"));
    auto* grid = new QGridLayout(page);
    grid->setObjectName("gridLayout");
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* icon = new QLabel(page);
    icon->setObjectName("plabelIcon");
    NewSessionWizardPage::ShowWizardPicture(icon);
    // The picture spans eight rows of column 0, which is why all the helpers below place their
    // widgets from column 1 on.
    grid->addWidget(icon, 0, 0, 8, 1, Qt::AlignLeft | Qt::AlignTop);
    return grid;
}

QLabel* Text(QWizardPage* page, QGridLayout* grid, int row, const char* name, const QString& text)
{
    auto* label = new QLabel(text, page);
    label->setObjectName(name);
    label->setWordWrap(true);
    grid->addWidget(label, row, 1, 1, 3);
    return label;
}

// Lays out one row: label in column 1, list in column 2 and a stretching spacer in column 3 that
// keeps the list from filling the width. The buddy makes a mnemonic in the label move the focus to
// the list.
QComboBox* ProtocolRow(QWizardPage* page, QGridLayout* grid, int row, const QString& text)
{
    auto* label = new QLabel(text, page);
    label->setObjectName("plabelProtocol");
    auto* list = new QComboBox(page);
    list->setObjectName("pcomboProtocol");
    label->setBuddy(list);
    grid->addWidget(label, row, 1);
    grid->addWidget(list, row, 2);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), row, 3);
    return list;
}

// Takes two grid rows, `row` for the box and `row + 1` for a spacer that pushes the content up, so
// a caller must leave the next row free.
QCheckBox* NoWizardBox(QWizardPage* page, QGridLayout* grid, int row)
{
    auto* box = new QCheckBox(QObject::tr("Do not use this &wizard when creating sessions"), page);
    box->setObjectName("pchkNewSessionUsesWizard");
    grid->addWidget(box, row, 1, 1, 3);
    grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding), row + 1, 1);
    return box;
}

// Display names of the product's modules, "None" left out unless asked.
void FillProtocols(QComboBox* list, int productId, bool withNone, const VString& selected)
{
    // Clearing first lets the same list be filled again on a later visit without duplicate
    // entries.
    list->clear();
    const ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
    for (unsigned i = 0; i < registry.Count(); ++i) {
        const ProtocolModuleEntry& entry = registry.At(i);
        if (entry.productId != productId || (!withNone && Is(entry.protocolName, "None")))
            continue;
        list->addItem(ToQString(entry.displayName));
        // When `selected` matches no listed module, the list keeps its first entry, because a
        // combo box selects the first item added to an empty list. The choice shown can then
        // differ from the name stored in the session.
        if (entry.protocolName.CompareNoCase(selected.GetString()) == 0)
            list->setCurrentIndex(list->count() - 1);
    }
}

// Null while the page is not inside a NewSessionWizard window, for instance during the page's own
// constructor; callers have to test for it.
NewSessionWizard* Owner(const QWizardPage* page) { return qobject_cast<NewSessionWizard*>(page->window()); }

// One client: which protocol.
class ProtocolPage : public NewSessionWizardPage {
public:
    ProtocolPage(SessionConfig* session, int productId) : NewSessionWizardPage(session)
    {
        QGridLayout* grid = PageGrid(this, "NewSessionWizardProtocolSinglePageClass");
        Text(this, grid, 0, "plabelIntroText",
             tr("This wizard will help you create a new session for connecting to a remote server."));
        Text(this, grid, 1, "plabel", tr("What type of connection do you want to establish?"));
        m_list = ProtocolRow(this, grid, 2, tr("P&rotocol:"));
        m_noWizard = NoWizardBox(this, grid, 3);
        FillProtocols(m_list, productId, false, session->GetActiveProtocolName());
        // Filling may have settled on the first entry instead of the session's protocol, so the
        // visible choice is written back. The change handler is connected only afterwards and
        // would not have caught it.
        session->SetActiveProtocolName(Canonical(m_list).GetString());
        connect(m_list, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this] { GetSession()->SetActiveProtocolName(Canonical(m_list).GetString()); });
        // Checked, the wizard can finish on this page.
        connect(m_noWizard, &QCheckBox::toggled, this, [this](bool checked) { setFinalPage(checked); });
    }
    bool UpdateData(bool) override
    {
        if (NewSessionWizard* wizard = Owner(this))
            wizard->SetKeepUsingWizard(!m_noWizard->isChecked());
        // Stores the choice again on leaving the page, so the session agrees with the list even if
        // the selection never changed.
        GetSession()->SetActiveProtocolName(Canonical(m_list).GetString());
        return true;
    }
    int nextId() const override
    {
        NewSessionWizard* wizard = Owner(this);
        // -1 tells QWizard that no page follows. With the box checked the user is done here, and
        // the module and name pages are skipped.
        if (m_noWizard->isChecked() || !wizard)
            return -1;
        return wizard->PageIdForProtocol(Canonical(m_list));
    }

private:
    QComboBox* m_list;
    QCheckBox* m_noWizard;
};

// Both clients: the terminal protocol first.
class TerminalPage : public NewSessionWizardPage {
public:
    explicit TerminalPage(SessionConfig* session) : NewSessionWizardPage(session)
    {
        QGridLayout* grid = PageGrid(this, "NewSessionWizardTerminalPage");
        Text(this, grid, 0, "plabel1",
             tr("This wizard will help you create a new session for connecting to a remote server."));
        Text(this, grid, 1, "plabel2", tr("What type of connection do you want to establish?"));
        Text(this, grid, 2, "plabel3",
             tr("If you would like to use this session for terminal emulation, select a protocol below.  If you "
                "only want to use this session for file transfer, select 'None' below."));
        m_list = ProtocolRow(this, grid, 3, QString::fromUtf8("Halyard\u00ae protocol:"));
        m_noWizard = NoWizardBox(this, grid, 4);
        // "None" is offered here because a session may be for file transfer only; nextId then goes
        // directly to the transfer page.
        FillProtocols(m_list, kProductTerminalClient, true, session->GetTerminalProtocolName());
        // Checked, the wizard can finish on this page.
        connect(m_noWizard, &QCheckBox::toggled, this, [this](bool checked) { setFinalPage(checked); });
    }
    bool UpdateData(bool) override
    {
        GetSession()->SetTerminalProtocolName(Canonical(m_list).GetString());
        if (NewSessionWizard* wizard = Owner(this))
            wizard->SetKeepUsingWizard(!m_noWizard->isChecked());
        return true;
    }
    int nextId() const override
    {
        NewSessionWizard* wizard = Owner(this);
        if (m_noWizard->isChecked() || !wizard)
            return -1;
        VString protocol = Canonical(m_list);
        // With "None" there are no terminal settings to ask for, so the walk goes on to the
        // transfer page. With "SSH2" it goes to that module's page, or to the finish page if the
        // module has none.
        return Is(protocol, "None") ? wizard->GetTransferPageId() : wizard->PageIdForProtocol(protocol);
    }
    // Reads the list itself and not the session, so the answer follows the current selection even
    // before UpdateData has stored it.
    bool TerminalIsNone() const { return Is(Canonical(m_list), "None"); }

private:
    QComboBox* m_list;
    QCheckBox* m_noWizard;
};

// Both clients: the transfer protocol; "None" only after a terminal one.
class TransferPage : public NewSessionWizardPage {
public:
    // Keeps a plain pointer to the terminal page, which must live as long as this page is in use;
    // the wizard creates the terminal page first for that reason.
    TransferPage(SessionConfig* session, const TerminalPage* terminal)
        : NewSessionWizardPage(session), m_terminal(terminal)
    {
        QGridLayout* grid = PageGrid(this, "NewSessionWizardTransferPage");
        Text(this, grid, 0, "plabel",
             tr("If you would like to use this session for FTP or SFTP file transfers, select a protocol below.  "
                "If you only want to use this session for terminal emulation, select 'None' below."));
        m_list = ProtocolRow(this, grid, 1, QString::fromUtf8("Portage\u00ae protocol:"));
        m_list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 1);
    }
    void OnPageChanged() override
    {
        // Refilled on each showing, because the user may have gone back and changed the terminal
        // protocol. If that is now "None", "None" is left out here, so that the session keeps at
        // least one protocol; a stored transfer choice of "None" then gives way to the first
        // entry.
        FillProtocols(m_list, kProductTransfer, !m_terminal->TerminalIsNone(), GetSession()->GetTransferProtocolName());
    }
    bool UpdateData(bool) override
    {
        GetSession()->SetTransferProtocolName(Canonical(m_list).GetString());
        return true;
    }
    int nextId() const override
    {
        NewSessionWizard* wizard = Owner(this);
        if (!wizard)
            return -1;
        VString protocol = Canonical(m_list);
        if (Is(protocol, "None"))
            return wizard->GetFinishPageId();
        // The SSH2 page already asked for the connection.
        bool sshTransfer = Is(protocol, "SFTP") || Is(protocol, "SCP");
        // After SSH2, choosing SFTP or SCP goes straight to the finish page. FTP after SSH2, or
        // SFTP after another terminal protocol, still gets its own page.
        if (sshTransfer && Is(GetSession()->GetTerminalProtocolName(), "SSH2"))
            return wizard->GetFinishPageId();
        return wizard->PageIdForProtocol(protocol);
    }

private:
    const TerminalPage* m_terminal;
    QComboBox* m_list;
};

// The session's name and description.
class FinishPage : public NewSessionWizardPage {
public:
    explicit FinishPage(SessionConfig* session) : NewSessionWizardPage(session)
    {
        QGridLayout* grid = PageGrid(this, "NewSessionWizardFinishPageClass");
        Text(this, grid, 0, "plabel1", tr("The wizard is now ready to create the new session for you."));
        Text(this, grid, 1, "plabel2", tr("What name do you want to use to uniquely identify the new session?"));
        auto* nameLabel = new QLabel(tr("Session &name:"), this);
        nameLabel->setObjectName("plabelSessionName");
        m_name = new QLineEdit(this);
        m_name->setObjectName("peditSessionName");
        nameLabel->setBuddy(m_name);
        grid->addWidget(nameLabel, 2, 1);
        grid->addWidget(m_name, 2, 2, 1, 2);
        auto* descriptionLabel = new QLabel(tr("&Description:"), this);
        descriptionLabel->setObjectName("plabelDescription");
        m_description = new QPlainTextEdit(this);
        m_description->setObjectName("peditDescription");
        descriptionLabel->setBuddy(m_description);
        grid->addWidget(descriptionLabel, 3, 1, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(m_description, 3, 2, 1, 2);
        grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 1);
        // QWizard asks isComplete again only when this signal arrives, so without it the Finish
        // button would not follow the typing.
        connect(m_name, &QLineEdit::textChanged, this, [this] { emit completeChanged(); });
    }
    void initializePage() override
    {
        // The name is derived from the host on the first visit only. Later visits show whatever
        // name the session holds, so a name already stored is not replaced by a new suggestion.
        if (!m_defaulted) {
            m_defaulted = true;
            SessionConfig* session = GetSession();
            VString host;
            // The terminal connection's host takes precedence; the transfer connection is
            // consulted only if that gave nothing. If both are empty, the session keeps the name
            // it has.
            if (session->HasTerminalProtocol() && session->GetTerminalConnectConfig())
                host = session->GetTerminalConnectConfig()->GetHostName();
            if (host.IsEmpty() && session->GetTransferConnectConfig())
                host = session->GetTransferConnectConfig()->GetHostName();
            if (!host.IsEmpty()) {
                VProfileStore store(nullptr);
                SessionDatabase db(*store.GetRootKey());
                VString base = QuickConnectNameForHost(host.GetString());
                // The suggestion is made unique within the session's own folder, since the name is
                // checked against that folder again when it is saved.
                session->SetSessionName(db.GetUniqueName(Folder().GetString(), base.GetString()).GetString());
            }
        }
        // Runs after the default name is set, because it copies the session's name into the edit
        // field.
        OnPageChanged();
    }
    void OnPageChanged() override
    {
        m_name->setText(ToQString(GetSession()->GetSessionName()));
        VStringArray lines = GetSession()->GetDescriptionLines();
        QStringList text;
        // The session hands out the description as separate lines while the edit holds a single
        // text; UpdateData passes that text back whole.
        for (unsigned i = 0; i < lines.GetCount(); ++i)
            text << ToQString(lines[i]);
        m_description->setPlainText(text.join("\n"));
        emit completeChanged();
    }
    bool isComplete() const override { return !m_name->text().isEmpty(); }
    bool UpdateData(bool save) override
    {
        VString name;
        VStringFromQString(name, m_name->text().trimmed());
        // The name is validated only when saving. A rejected name, or a store without root key,
        // returns false before anything is written to the session. With `save` false the fields
        // are stored unchecked.
        if (save) {
            VProfileStore store(nullptr);
            VProfileKey* root = store.GetRootKey();
            // The session's present name is passed along with the new one, so it must not be
            // overwritten before this call.
            if (!root || !ValidateSessionName(*root, Folder().GetString(), GetSession()->GetSessionName().GetString(),
                                              name.GetString(), true, this)) {
                m_name->setFocus();
                return false;
            }
        }
        GetSession()->SetSessionName(name.GetString());
        VString description;
        VStringFromQString(description, m_description->toPlainText());
        GetSession()->SetDescriptionText(description.GetString());
        return true;
    }
    int nextId() const override { return -1; }

private:
    // The folder part of the session's path; the name part from the split is dropped.
    VString Folder() const
    {
        VString folder, name;
        SplitSessionPath(GetSession()->GetSessionPath().GetString(), folder, name);
        return folder;
    }

    QLineEdit* m_name;
    QPlainTextEdit* m_description;
    bool m_defaulted = false;
};

}  // namespace

// Chooses the first pages by whether one or both clients are available, then adds module pages and
// finally the finish page. The order counts: the transfer page needs the terminal page, and
// m_modulePages must be sized before AddModulePage writes to it by index.
NewSessionWizard::NewSessionWizard(SessionConfig* session, int productId, QWidget* parent)
    : NewSessionWizardBase(parent), m_session(AddRefPointer(session)), m_productId(productId),
      m_bothClients(IsTerminalClientAvailable() && IsFileClientAvailable())
{
    setObjectName("NewSessionWizardClass");
    setWindowTitle(tr("New Session Wizard"));
    setOption(QWizard::HaveHelpButton, false);
    setOption(QWizard::NoCancelButton, false);
    setOption(QWizard::NoDefaultButton, false);
    const ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
    // Indexed like the registry; null marks a module for which this wizard made no page, and the
    // destructor relies on that.
    m_modulePages.assign(registry.Count(), nullptr);
    int other = 0;
    if (m_bothClients) {
        auto* terminal = new TerminalPage(session);
        m_first = terminal;
        AddProtocolPage(terminal);
        m_transfer = new TransferPage(session, terminal);
        SetTransferPage(m_transfer);
        // The other client's product, whose module pages are needed too. A wizard opened for
        // product 1 or the terminal client adds the transfer modules (6); any other product adds
        // the terminal ones.
        other = (productId == 1 || productId == kProductTerminalClient) ? kProductTransfer
                                                                         : kProductTerminalClient;
    } else {
        m_first = new ProtocolPage(session, productId);
        AddProtocolPage(m_first);
    }
    for (unsigned i = 0; i < registry.Count(); ++i)
        if (registry.At(i).productId == productId || registry.At(i).productId == other)
            AddModulePage(i);
    m_finish = new FinishPage(session);
    ReplaceFinishPage(m_finish);
    connect(this, &QWizard::currentIdChanged, this, &NewSessionWizard::OnCurrentIdChanged);
}

// Module pages are released here, before the base class destroys its children, because a page
// created by a module may have to be destroyed by that module. Each page leaves the wizard first,
// so that QWizard keeps no entry for a deleted page.
NewSessionWizard::~NewSessionWizard()
{
    const ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
    for (unsigned i = 0; i < m_modulePages.size() && i < registry.Count(); ++i) {
        if (!m_modulePages[i])
            continue;
        // The module's own destroyer, when it has one; the wizard's otherwise.
        removePage(m_pageOfProtocol[Key(registry.At(i).protocolName)]);
        if (registry.At(i).destroyWizardPage)
            registry.At(i).destroyWizardPage(m_modulePages[i]);
        else
            delete m_modulePages[i];
    }
}

// Creates the module's page, if it offers one, and records it under its index, its product and its
// protocol name. The name is recorded with id -1 when there is no page.
void NewSessionWizard::AddModulePage(unsigned index)
{
    const ProtocolModuleEntry& entry = GetProtocolModuleRegistry().At(index);
    std::string key = Key(entry.protocolName);
    // Only the first SSH2 entry gets a page. With both clients a second entry of that name would
    // otherwise replace the first one's id in the map.
    if (key == "SSH2" && m_pageOfProtocol.count(key))
        return;
    int id = -1;
    if (entry.createWizardPage)
        if (NewSessionWizardPage* page = entry.createWizardPage(m_session)) {
            m_modulePages[index] = page;
            m_productOfPage[page] = entry.productId;
            id = AddProtocolPage(page);
        }
    m_pageOfProtocol[key] = id;
}

// An unknown protocol and one recorded with -1 both lead to the finish page, so callers never
// receive a negative id from the map.
int NewSessionWizard::PageIdForProtocol(const VString& name) const
{
    auto found = m_pageOfProtocol.find(Key(name));
    return found == m_pageOfProtocol.end() || found->second < 0 ? GetFinishPageId() : found->second;
}

// Gives the page after a module's page; `fallback` is returned for a page that no module supplied.
// With both clients, SSH2 followed by FTP runs terminal page, SSH2 page, transfer page, FTP page,
// finish page. With one client, a module's page leads directly to the finish page.
int NewSessionWizard::NextPageAfter(const NewSessionWizardPage* page, int fallback) const
{
    auto found = m_productOfPage.find(page);
    if (found == m_productOfPage.end())
        return fallback;
    // A transfer protocol's page ends the walk; a terminal one's leads to
    // the transfer protocol when both clients are there.
    if (found->second == kProductTransfer || !m_bothClients)
        return GetFinishPageId();
    return GetTransferPageId();
}

void NewSessionWizard::OnCurrentIdChanged(int id)
{
    // QWizard reports -1 when there is no current page.
    if (id < 0)
        return;
    if (auto* shown = qobject_cast<NewSessionWizardPage*>(page(id)))
        if (shown != m_finish)
            shown->OnPageChanged();
}

int NewSessionWizard::DoModal() { return exec() == QDialog::Accepted ? kWizardFinishedResult : 2; }

// `keepWizard` is set on a cancel as well, so a caller has to look at the result before acting on
// it. The pages write to `session` as the user moves along, and nothing here restores it after a
// cancel.
int RunNewSessionWizard(SessionConfig* session, int productId, bool& keepWizard, QWidget* parent)
{
    NewSessionWizard wizard(session, productId, parent);
    int result = wizard.DoModal();
    keepWizard = wizard.KeepUsingWizard();
    return result;
}
