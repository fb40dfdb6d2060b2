/*
 * Asks whether an interrupted transfer should be resumed now, later or never, and whether to ask
 * again. The constructor builds the form, sizes it to the paths and sets the defaults; OnOK writes
 * the answers through the caller's pointers. The full paths are kept apart from their labels, so
 * each resize can shorten them afresh to the room available.
 */
#include "portage/dialogs/resume_prompt_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>

#include <algorithm>
#include <utility>

#include "portage/dialogs/dialog_parts.h"
#include "widgets/helpers/geometry.h"
#include "widgets/helpers/text_elide.h"

namespace {

// Used in three places that must agree: the label's indent, the initial dialog width and the room
// left for a path.
const int kIndent = 25;

QLabel* TextLabel(const char* objectName, const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(objectName);
    return label;
}

// The Ignored policy keeps a long path from forcing the dialog wide, and lets RefreshPathTexts
// change the text without changing the label's width.
QLabel* ValueLabel(const char* objectName, QWidget* parent)
{
    QLabel* label = PlainLabel(objectName, parent);
    label->setIndent(kIndent);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

}  // namespace

// Either result pointer may be null. Both are kept until OnOK, so what they point to must outlive
// the dialog.
ResumePromptDialog::ResumePromptDialog(const char* host, const char* source, const char* destination,
                                       int32_t* choice, bool* showAgain, QWidget* parent)
    : VDialog(parent), m_choice(choice), m_showAgain(showAgain), m_source(source), m_destination(destination)
{
    setObjectName("ResumePromptDialog");
    setWindowTitle("ResumePromptDialog");
    QGridLayout* grid = FormGrid(this);
    grid->addWidget(PictureLabel(":/PortageQt/Resources/Transfer_32.png", "label_2", this), 0, 0, 3, 1);
    QLabel* intro = TextLabel("label", "A file transfer with the following host was previously interrupted:", this);
    intro->setWordWrap(true);
    grid->addWidget(intro, 0, 1);
    QLabel* hostLabel = ValueLabel("plblHostAddress", this);
    hostLabel->setText(QString::fromUtf8(host ? host : ""));
    grid->addWidget(hostLabel, 1, 1);
    grid->addWidget(TextLabel("label_3", "The file was being transferred from:", this), 2, 1);
    m_sourceLabel = ValueLabel("plblSrcPath", this);
    grid->addWidget(m_sourceLabel, 3, 1);
    grid->addWidget(TextLabel("label_5", "to:", this), 4, 1);
    m_destinationLabel = ValueLabel("plblDstPath", this);
    grid->addWidget(m_destinationLabel, 5, 1);
    grid->addWidget(TextLabel("label_4", "Do you want to resume the transfer now?", this), 6, 1);
    m_now = new QRadioButton("Yes", this);
    m_now->setObjectName("pradioResumeNow");
    m_later = new QRadioButton("No, leave it for later", this);
    m_later->setObjectName("pradioResumeLater");
    auto* never = new QRadioButton("No, never resume this transfer", this);
    never->setObjectName("pradioResumeNever");
    grid->addWidget(m_now, 7, 1);
    grid->addWidget(m_later, 8, 1);
    grid->addWidget(never, 9, 1);
    m_promptAgain = new QCheckBox("Show this dialog in the future", this);
    m_promptAgain->setObjectName("pchkPromptToResume");
    grid->addWidget(m_promptAgain, 10, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setObjectName("pbtnbox");
    grid->addWidget(buttons, 11, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // The tab chain starts at the button box and then runs through the choices to the check box.
    setTabOrder(buttons, m_now);
    setTabOrder(m_now, m_later);
    setTabOrder(m_later, never);
    setTabOrder(never, m_promptAgain);
    setMinimumWidth(420);
    // Wide enough to show the paths whole where they are of ordinary length;
    // longer ones are shortened to the width.
    QFontMetrics metrics(m_sourceLabel->font());
    int widest = std::max(metrics.horizontalAdvance(QString::fromUtf8(m_source.GetString())),
                          metrics.horizontalAdvance(QString::fromUtf8(m_destination.GetString())));
    int margins = grid->contentsMargins().left() + grid->contentsMargins().right() + std::max(0, grid->horizontalSpacing());
    // With a widest path of 500 and margins of 24, the width is 500 + 25 + 40 + 24 = 589. A path
    // of 800 would need 889 and is held at 720, where it is shortened.
    resize(std::clamp(widest + kIndent + 40 + margins, 420, 720), sizeHint().height());

    // Qt delays the resize event of a hidden widget until it is shown, so the labels get their
    // first text here.
    RefreshPathTexts();
    // One radio button must start checked, because OnOK takes "neither now nor later" to mean
    // never.
    m_now->setChecked(true);
    // With no pointer to read, the box starts ticked.
    m_promptAgain->setChecked(showAgain == nullptr || *showAgain);
    connect(buttons, &QDialogButtonBox::accepted, this, &ResumePromptDialog::OnOK);
    // Rejecting, for example with Escape, bypasses OnOK and leaves the caller's values as they
    // were.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void ResumePromptDialog::OnOK()
{
    if (m_choice)
        *m_choice = m_now->isChecked() ? kResumeNow : m_later->isChecked() ? kResumeLater : kResumeNever;
    if (m_showAgain)
        *m_showAgain = m_promptAgain->isChecked();
    // The base call comes last, after the results are stored.
    VDialog::OnOK();
}

void ResumePromptDialog::resizeEvent(QResizeEvent* event)
{
    VDialog::resizeEvent(event);
    // The labels take their new widths first.
    if (layout())
        layout()->activate();
    RefreshPathTexts();
}

// Shortens from the stored full paths, not from the label's current text, so widening the dialog
// brings back the characters cut earlier.
void ResumePromptDialog::RefreshPathTexts()
{
    // The indent is not room for text.
    const std::pair<QLabel*, const VString*> paths[] = {{m_sourceLabel, &m_source},
                                                        {m_destinationLabel, &m_destination}};
    for (const auto& shown : paths) {
        QLabel* label = shown.first;
        // A label 400 wide leaves 375 for text; one narrower than the indent gives 0 instead of a
        // negative width.
        VRect room(0, 0, std::max(0, label->width() - kIndent), label->height());
        label->setText(QString::fromUtf8(ElideTextToRect(label, room, *shown.second).GetString()));
    }
}
