/*
 * Builds two modal dialogs whose constructors first create the widgets and then connect the button
 * box. The viewing dialog gets all its texts from the caller and changes nothing; its accept
 * button copies instead of closing. The import dialog reads its fields into members when OK is
 * pressed and closes with kResultOk only after every check has passed. Its caller should therefore
 * use the getters only after that result, since a failed attempt fills the members as well.
 */
#include "options/key_tools/host_key_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

#include "foundation/addresses/address_factory.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/validators.h"
#include "options/key_tools/key_tool_messages.h"

namespace SSH2 {

namespace {

// The object name identifies the label within its dialog; the parent owns the label and deletes
// it.
QLabel* NamedLabel(const char* name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Texts of files and peers never render as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The code is used twice: to find the text, and again as the last argument of the message box.
int ShowMessage(QWidget* parent, uint32_t code, unsigned type)
{
    VReportMessageParams message(code);
    return VMessageBoxQt(parent, QString::fromUtf8(message.GetTextNoNewline()), type, QString(), code);
}

}  // namespace

ViewHostKeyDialog::ViewHostKeyDialog(const char* keyText, int length, const char* sha1, const char* md5,
                                     const char* sha256, QWidget* parent)
    : VDialog(parent)
{
    // A length of 3 takes "ssh" from "ssh-rsa", while a negative length measures up to the NUL.
    // With a null text the length is ignored and the key text stays empty.
    if (keyText)
        m_keyText = QString::fromUtf8(keyText, length < 0 ? int(strlen(keyText)) : length);
    BuildForm();
    plabelHostKey->setText(m_keyText);
    plabelSHA2Fingerprint->setText(QString::fromUtf8(sha256 ? sha256 : ""));
    plabelSHA1Fingerprint->setText(QString::fromUtf8(sha1 ? sha1 : ""));
    plabelMD5Fingerprint->setText(QString::fromUtf8(md5 ? md5 : ""));
    // Null and empty are treated alike. The caption must go together with the value, otherwise
    // "MD5 hash :" would stand alone in its row.
    if (!md5 || !*md5) {
        plabelMD5Caption->hide();
        plabelMD5Fingerprint->hide();
    }
    // The accepted signal comes from the relabelled Ok button. It is connected to OnCopy and not
    // to accept, which is why the dialog remains open; Close arrives as rejected and ends it.
    connect(pbtnboxCopyClose, &QDialogButtonBox::accepted, this, &ViewHostKeyDialog::OnCopy);
    connect(pbtnboxCopyClose, &QDialogButtonBox::rejected, this, &ViewHostKeyDialog::reject);
}

void ViewHostKeyDialog::BuildForm()
{
    setObjectName("ViewHostKeyDialog");
    setWindowTitle(tr("View Host Key"));
    auto* layout = new QVBoxLayout(this);
    plabelHostKey = NamedLabel("plabelHostKey", QString(), this);
    plabelHostKey->setFrameShape(QFrame::Box);
    QFont font("Fixedsys");
    // Fixedsys is a Windows font. Where it is missing, the hint makes Qt look for another
    // typewriter-style font.
    font.setStyleHint(QFont::TypeWriter);
    plabelHostKey->setFont(font);
    plabelHostKey->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    plabelHostKey->setWordWrap(true);
    layout->addWidget(plabelHostKey);

    auto* grid = new QGridLayout();
    plabelSHA2Fingerprint = NamedLabel("plabelSHA2Fingerprint", QString(), this);
    plabelSHA1Fingerprint = NamedLabel("plabelSHA1Fingerprint", QString(), this);
    plabelMD5Fingerprint = NamedLabel("plabelMD5Fingerprint", QString(), this);
    // Unlike the other two captions, this one is kept in a member, because the constructor may
    // have to hide it.
    plabelMD5Caption = NamedLabel("label_2", tr("MD5 hash :"), this);
    grid->addWidget(NamedLabel("label", tr("SHA-2 hash :"), this), 0, 0);
    grid->addWidget(plabelSHA2Fingerprint, 0, 1);
    grid->addWidget(NamedLabel("pLabelMD5", tr("SHA-1 hash :"), this), 1, 0);
    grid->addWidget(plabelSHA1Fingerprint, 1, 1);
    grid->addWidget(plabelMD5Caption, 2, 0);
    grid->addWidget(plabelMD5Fingerprint, 2, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    pbtnboxCopyClose = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Close, this);
    pbtnboxCopyClose->setObjectName("pbtnboxCopyClose");
    pbtnboxCopyClose->setCenterButtons(true);
    // Only the text changes; the button keeps its accept role, and with it the accepted signal.
    pbtnboxCopyClose->button(QDialogButtonBox::Ok)->setText(tr("Copy Text"));
    layout->addWidget(pbtnboxCopyClose);
}

// Copies the stored text, not what is selected in the label, so the whole key is copied whatever
// the user has marked.
void ViewHostKeyDialog::OnCopy()
{
    QApplication::clipboard()->setText(m_keyText, QClipboard::Clipboard);
}

ImportHostKeyDialog::ImportHostKeyDialog(QWidget* parent) : VDialog(parent)
{
    BuildForm();
    connect(pbtnboxOkCancel, &QDialogButtonBox::accepted, this, &ImportHostKeyDialog::OnImportOK);
    connect(pbtnboxOkCancel, &QDialogButtonBox::rejected, this, &ImportHostKeyDialog::reject);
}

void ImportHostKeyDialog::BuildForm()
{
    setObjectName("ImportHostKeyDialog");
    setWindowTitle(tr("Enter SSH2 Host Information"));
    auto* outer = new QHBoxLayout(this);
    auto* fields = new QGridLayout();
    auto* instructions = NamedLabel("plabelInstructions",
                                    tr("Please enter the host information for the host key you are importing.  "
                                       "You must enter either a hostname or an IP address."),
                                    this);
    instructions->setWordWrap(true);
    instructions->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    instructions->setMinimumWidth(214);
    fields->addWidget(instructions, 0, 0, 1, 2);

    peditHostname = new QLineEdit(this);
    peditHostname->setObjectName("peditHostname");
    peditIPAddress = new QLineEdit(this);
    peditIPAddress->setObjectName("peditIPAddress");
    peditPort = new QLineEdit("0", this);
    peditPort->setObjectName("peditPort");
    peditPort->setMaximumWidth(50);
    // The validator limits typing but still lets the field be empty, so OnImportOK checks the
    // range again. The edit is its parent and deletes it.
    peditPort->setValidator(new QIntValidator(0, 65535, peditPort));
    // The table holds the edit pointers, so it can only be set up after the three edits exist.
    struct Row {
        const char* name;
        QString text;
        QLineEdit* edit;
    } rows[] = {{"plabelHostname", tr("&Hostname:"), peditHostname},
                {"plabelIPAddress", tr("&IP Address:"), peditIPAddress},
                {"plabelPort", tr("&Port:"), peditPort}};
    // Row 0 belongs to the instructions, which span both columns.
    int row = 1;
    for (const Row& r : rows) {
        QLabel* label = NamedLabel(r.name, r.text, this);
        // The buddy is what makes the "&" in the caption a shortcut to the edit; QLabel offers
        // this for plain text only.
        label->setBuddy(r.edit);
        fields->addWidget(label, row, 0);
        fields->addWidget(r.edit, row, 1, Qt::AlignLeft);
        ++row;
    }
    fields->setColumnStretch(1, 1);
    peditHostname->setMinimumWidth(160);
    peditIPAddress->setMinimumWidth(160);
    outer->addLayout(fields, 1);

    pbtnboxOkCancel = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    pbtnboxOkCancel->setObjectName("pbtnboxOkCancel");
    outer->addWidget(pbtnboxOkCancel, 0, Qt::AlignTop);
    setTabOrder(peditHostname, peditIPAddress);
    setTabOrder(peditIPAddress, peditPort);
    setTabOrder(peditPort, pbtnboxOkCancel);
}

void ImportHostKeyDialog::OnImportOK()
{
    m_address = VString(peditIPAddress->text().trimmed().toUtf8().constData());
    m_hostName = VString(peditHostname->text().trimmed().toUtf8().constData());
    // toInt gives 0 for text that is not a number, which would look like the valid "any port". The
    // check on the next line looks at the edit itself and so tells the two apart.
    m_port = peditPort->text().toInt();
    if (!ValidateUIntEdit(peditPort, 0, 65535))
        return;
    // The address is optional, but if given it must be numeric; a host name typed into this field
    // is turned down and the focus goes back to it.
    if (!m_address.IsEmpty() && !IsNumericAddress(m_address.GetString())) {
        ShowMessage(this, kMsgAddressNotNumeric, kBoxOk);
        peditIPAddress->setFocus();
        return;
    }
    // Both values were trimmed above, so a field with nothing but spaces counts as empty. One of
    // the two is enough, and giving both is allowed.
    if (m_address.IsEmpty() && m_hostName.IsEmpty()) {
        ShowMessage(this, kMsgHostOrAddressNeeded, kBoxIconWarning);
        peditHostname->setFocus();
        return;
    }
    EndDialog(kResultOk);
}

}  // namespace SSH2
