/*
 * Puts the transfer-type question on screen and passes values between its widgets and the
 * question's base class. The constructor builds the widgets, calls InitChoices, copies m_binary
 * and the m_useFor flags into the buttons and boxes, and connects the signals last. A click on the
 * extension or filename box goes to the base handler, and the Show and Update overrides carry the
 * base's decisions back to the widgets. OK hands the widget states to Complete, while Cancel
 * rejects without reaching it.
 */
#include "portage/dialogs/choose_transfer_type_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "portage/dialogs/dialog_parts.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"

ChooseTransferTypeDialog::ChooseTransferTypeDialog(int32_t* type, bool* all, const wchar_t* fileName,
                                                   QWidget* parent)
    : VDialog(parent), ChooseTransferTypeDialogBase(type, all, fileName)
{
    setObjectName("ChooseTransferTypeDialog");
    setWindowTitle("Choose Transfer Type");
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    grid->addWidget(PictureLabel(":/PortageQt/Resources/FileUnknown_32.png", "label_3", this), 0, 0, 2, 1);
    QLabel* name = PlainLabel("plblFilename", this);
    name->setText(ToQStringW(m_fileName));
    grid->addWidget(name, 0, 1);
    grid->addWidget(SeparatorLine("frame", this), 1, 1);

    auto* choice = new QVBoxLayout;
    choice->setObjectName("verticalLayout_2");
    auto* please = new QLabel("Please choose a transfer type for this file.", this);
    please->setObjectName("label_2");
    m_ascii = new QRadioButton("&ASCII (text)", this);
    m_ascii->setObjectName("pradioASCII");
    m_binaryButton = new QRadioButton("&Binary (non-text)", this);
    m_binaryButton->setObjectName("pradioBinary");
    choice->addWidget(please);
    choice->addWidget(m_ascii);
    choice->addWidget(m_binaryButton);
    grid->addLayout(choice, 2, 1);

    auto* boxes = new QVBoxLayout;
    boxes->setObjectName("verticalLayout");
    boxes->setContentsMargins(0, 14, 0, 0);
    m_forFilename = new QCheckBox("Always use this transfer type for this &filename", this);
    m_forFilename->setObjectName("pchkUseForFilename");
    m_forExtension = new QCheckBox("Always use this transfer type for this file &extension", this);
    m_forExtension->setObjectName("pchkUseForExtension");
    m_forAll = new QCheckBox("&Use this type for all unknown file types in this operation", this);
    m_forAll->setObjectName("pchkUseForAll");
    boxes->addWidget(m_forFilename);
    boxes->addWidget(m_forExtension);
    boxes->addWidget(m_forAll);
    grid->addLayout(boxes, 3, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("pbtnbox");
    grid->addWidget(buttons, 4, 0, 1, 2);
    setTabOrder(m_ascii, m_binaryButton);
    setTabOrder(m_binaryButton, m_forFilename);
    setTabOrder(m_forFilename, m_forExtension);
    setTabOrder(m_forExtension, m_forAll);

    // Needs every widget above to exist: the button and box pointers have no initial value, and
    // the Show and Update overrides that the base can call use them directly. The flags copied
    // below are read after this call.
    InitChoices();
    (m_binary ? m_binaryButton : m_ascii)->setChecked(true);
    // setChecked emits toggled but not clicked, so setting a box from code does not run the
    // OnUseFor handlers, here or in the Update overrides.
    m_forAll->setChecked(m_useForAll);
    m_forExtension->setChecked(m_useForExtension);
    m_forFilename->setChecked(m_useForFilename);
    connect(m_forExtension, &QCheckBox::clicked, this, &ChooseTransferTypeDialog::OnUseForExtension);
    connect(m_forFilename, &QCheckBox::clicked, this, &ChooseTransferTypeDialog::OnUseForFilename);
    connect(buttons, &QDialogButtonBox::accepted, this, &ChooseTransferTypeDialog::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void ChooseTransferTypeDialog::OnUseForExtension()
{
    // The qualified name picks the base version; a plain call would come straight back to this
    // slot.
    ChooseTransferTypeDialogBase::OnUseForExtension();
}

void ChooseTransferTypeDialog::OnUseForFilename()
{
    ChooseTransferTypeDialogBase::OnUseForFilename();
}

void ChooseTransferTypeDialog::OnOK()
{
    // Only the ASCII button is asked. The two radio buttons share a parent and so exclude each
    // other, and the constructor checked one of them, so false here means binary.
    Complete(m_ascii->isChecked(), m_forAll->isChecked(), m_forExtension->isChecked(), m_forFilename->isChecked());
}

void ChooseTransferTypeDialog::ShowUseForExtension(bool visible)
{
    // Hiding a box leaves its check mark as it was, and OnOK reads the mark of a hidden box too.
    m_forExtension->setVisible(visible);
}

void ChooseTransferTypeDialog::ShowUseForFilename(bool visible)
{
    m_forFilename->setVisible(visible);
}

void ChooseTransferTypeDialog::UpdateUseForExtension()
{
    m_forExtension->setChecked(m_useForExtension);
}

void ChooseTransferTypeDialog::UpdateUseForFilename()
{
    m_forFilename->setChecked(m_useForFilename);
}

void ChooseTransferTypeDialog::ShowWarning(VReportMessageParams& message)
{
    VReportMessageBoxNoParent(message, 0x30, nullptr);
}
