#include "halyard/mainframe/find_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>

#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/result_codes.h"

namespace Halyard {

namespace {

const uint32_t kMessageEndOfBuffer = 0x6133001F;

QString Tr(const char* text) { return QCoreApplication::translate("VFindDialog", text); }

}  // namespace

FindDialogBase::Controls FindDialogBase::ControlsOf(uint32_t options)
{
    return Controls{(options & kFindOptionWholeWord) != 0, (options & kFindOptionMatchCase) != 0,
                    (options & kFindOptionDown) != 0};
}

uint32_t FindDialogBase::OptionsOf(const Controls& controls)
{
    return (controls.down ? kFindOptionDown : 0) | (controls.wholeWord ? kFindOptionWholeWord : 0) |
           (controls.matchCase ? kFindOptionMatchCase : 0);
}

VFindDialog::VFindDialog(const std::wstring& text, uint32_t options, IFindDialogSink* sink, QWidget* parent)
    : QDialog(parent), m_sink(sink)
{
    setObjectName("VFindDialog");
    setWindowTitle(Tr("Find"));
    auto* grid = new QGridLayout(this);
    auto* label = new QLabel(Tr("Fi&nd what:"), this);
    label->setObjectName("plblFindWhat");
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("peditFind");
    label->setBuddy(m_edit);
    m_findNext = new QPushButton(Tr("&Find Next"), this);
    m_findNext->setObjectName("pbtnFindNext");
    m_findNext->setDefault(true);
    auto* cancel = new QPushButton(Tr("Cancel"), this);
    cancel->setObjectName("pbtnCancel");
    m_wholeWord = new QCheckBox(Tr("Match &whole word only"), this);
    m_wholeWord->setObjectName("pchkWholeWord");
    m_matchCase = new QCheckBox(Tr("Match &case"), this);
    m_matchCase->setObjectName("pchkMatchCase");
    auto* direction = new QGroupBox(Tr("Direction"), this);
    direction->setObjectName("pgrpDirection");
    auto* directionLayout = new QHBoxLayout(direction);
    m_up = new QRadioButton(Tr("&Up"), direction);
    m_up->setObjectName("pradioUp");
    m_down = new QRadioButton(Tr("&Down"), direction);
    m_down->setObjectName("pradioDown");
    directionLayout->addWidget(m_up);
    directionLayout->addWidget(m_down);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_edit, 0, 1, 1, 2);
    grid->addWidget(m_findNext, 0, 3);
    grid->addWidget(m_wholeWord, 1, 0, 1, 2);
    grid->addWidget(direction, 1, 2, 2, 1);
    grid->addWidget(cancel, 1, 3);
    grid->addWidget(m_matchCase, 2, 0);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 2);
    setTabOrder(m_edit, m_wholeWord);
    setTabOrder(m_wholeWord, m_matchCase);
    setTabOrder(m_matchCase, m_up);
    setTabOrder(m_up, m_down);
    setTabOrder(m_down, m_findNext);
    setTabOrder(m_findNext, cancel);

    setModal(false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_edit->setText(QString::fromStdWString(text));
    FindDialogBase::Controls controls = FindDialogBase::ControlsOf(options);
    m_wholeWord->setChecked(controls.wholeWord);
    m_matchCase->setChecked(controls.matchCase);
    (controls.down ? m_down : m_up)->setChecked(true);
    m_findNext->setEnabled(FindDialogBase::CanFindNext(m_edit->text()));
    m_findNext->setShortcut(QKeySequence::FindNext);
    m_edit->selectAll();
    connect(m_edit, &QLineEdit::textChanged, this, &VFindDialog::OnTextChanged);
    connect(m_findNext, &QPushButton::clicked, this, &VFindDialog::OnFindNext);
    connect(cancel, &QPushButton::clicked, this, &VFindDialog::reject);
}

std::wstring VFindDialog::GetFindText() const { return m_edit->text().toStdWString(); }

uint32_t VFindDialog::GetOptions() const
{
    return FindDialogBase::OptionsOf({m_wholeWord->isChecked(), m_matchCase->isChecked(), m_down->isChecked()});
}

void VFindDialog::ShowAt(int x, int y, bool activate)
{
    if (x != -1 || y != -1)
        move(x, y);
    show();
    if (activate) {
        activateWindow();
        m_edit->setFocus();
    }
}

void VFindDialog::ShowEndOfBuffer(QWidget* parent)
{
    VReportMessageParams message(kMessageEndOfBuffer);
    VReportMessageBox(parent, message, kBoxOk | kBoxIconInformation, nullptr);
}

void VFindDialog::OnTextChanged(const QString& szText) { m_findNext->setEnabled(FindDialogBase::CanFindNext(szText)); }

void VFindDialog::OnFindNext()
{
    if (m_sink)
        m_sink->OnFindNext();
}

void VFindDialog::reject()
{
    if (m_sink)
        m_sink->OnFindDialogClosing();
    m_sink = nullptr;
    QDialog::reject();
    deleteLater();
}

bool VFindDialog::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && m_sink)
        m_sink->OnFindDialogActivation();
    return QDialog::event(event);
}

void VFindDialog::showEvent(QShowEvent* event)
{
    setFocus();
    QDialog::showEvent(event);
}

}  // namespace Halyard
