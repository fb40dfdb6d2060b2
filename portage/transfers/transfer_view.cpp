/*
 * Takes the callbacks of a running transfer operation and turns them into the texts, bars and
 * notices of a Qt panel. Each callback stores finished text in the base class and then calls
 * UpdateData(false), which copies the whole set of stored texts into the labels. Numbers are
 * pulled from the owner's progress object rather than passed in, while log lines, completion,
 * restart parameters and cancelling go on to the owner. The start mode decides which of the file
 * rows are visible, and a reset uses mode 0 to hide them again.
 */
#include "portage/transfers/transfer_view.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <ctime>

#include "foundation/reports/report_router.h"
#include "foundation/text/size_text.h"
#include "portage/transfers/transfer_progress.h"
#include "widgets/helpers/string_bridges.h"
#include "widgets/helpers/text_elide.h"

// A null text counts as empty, so it clears the status line.
void TransferViewBase::SetStatusText(const char* text)
{
    m_statusText = text ? text : "";
    UpdateData(false);
}

void TransferViewBase::SetStatusMessage(VReportMessageParams* message)
{
    SetStatusText(message ? message->GetOneLineText() : "");
}

void TransferViewBase::LogText(uint32_t traceLevel, const LogTextItem* items, unsigned int count,
                               uint32_t sessionId)
{
    m_owner->OnLogLine(traceLevel, items, count, sessionId);
}

// Both arguments are ignored; the call is only a signal to read the progress object again. However
// many signals arrive within one second, only the first gets through to the formatting and label
// updates.
void TransferViewBase::OnProgressChanged(int, int)
{
    uint32_t now = CurrentSecond();
    if (now == m_lastUpdateSecond)
        return;
    // Stored before the progress check, so a call that finds no progress object still uses up its
    // second.
    m_lastUpdateSecond = now;
    ITransferProgress* progress = m_owner->GetProgress();
    if (!progress)
        return;
    int style = TransferNumberStyle();
    m_elapsedText = progress->GetElapsedTimeText();
    m_throughputText.FormatMessage("%1 (Average = %2)", FormatTransferSpeed(progress->GetCurrentSpeed()).GetString(),
                                   FormatTransferSpeed(progress->GetAverageSpeed()).GetString());
    m_remainingText = progress->GetRemainingTimeText();
    VString fileSize;
    FormatByteCount(progress->GetFileSize(), fileSize, style, " bytes");
    // A relayed file has a known position, so it gets a percentage and a byte text; any other
    // method gets an estimated finish time. The branch not taken leaves its old text in place.
    // ShowControls makes the matching choice from the start mode: mode 1 shows the byte text, mode
    // 2 the estimate.
    if (progress->GetTransferMethod() == TransferOperation::kRelay) {
        SetFileProgress(progress->GetFilePercent());
        m_fileBytesText = FormatFileBytesText(*progress, style);
    } else {
        m_estimateText.FormatMessage("Estimated finish time (%1): %2", fileSize.GetString(),
                                     progress->GetFileFinishEstimateText().GetString());
    }
    uint32_t skipped = progress->GetFilesSkipped();
    // With 3 files done of 10 and 2 skipped the text is "3 of 10 files (2 skipped)"; with none
    // skipped it is "3 of 10 files".
    if (skipped)
        m_fileCountText.FormatMessage("%1!u! of %2!u! files (%3!u! skipped)", uintptr_t(progress->GetFilesDone()),
                                      uintptr_t(progress->GetFileCount()), uintptr_t(skipped));
    else
        m_fileCountText.FormatMessage("%1!u! of %2!u! files", uintptr_t(progress->GetFilesDone()),
                                      uintptr_t(progress->GetFileCount()));
    // Read once, so the bar and the percentage in the text below agree.
    int total = progress->GetTotalPercent();
    SetTotalProgress(total);
    VString totalDone, totalSize;
    FormatByteCount(progress->GetTotalBytesDone(), totalDone, style, nullptr);
    FormatByteCount(progress->GetTotalSize(), totalSize, style, " bytes");
    m_totalBytesText.FormatMessage("%1 of %2 total transferred (%3!u!%%)", totalDone.GetString(),
                                   totalSize.GetString(), uintptr_t(total));
    UpdateData(false);
}

// Moves only the elapsed time, and does so without the once-a-second check. As m_lastUpdateSecond
// is left alone, a tick never holds back the next full update.
void TransferViewBase::OnTick()
{
    if (ITransferProgress* progress = m_owner->GetProgress())
        m_elapsedText = progress->GetElapsedTimeText();
    UpdateData(false);
}

// The names are shortened here, before they are stored, so the members hold the elided text and
// not the full path.
void TransferViewBase::SetItemNames(const char* source, const char* destination)
{
    if (source)
        m_sourceText = ElideSource(VString(source));
    if (destination)
        m_destinationText = ElideDestination(VString(destination));
    UpdateData(false);
}

// -1 blanks the type and 2 means binary; every other value, 0 included, shows as ASCII.
void TransferViewBase::SetTransferType(int32_t type)
{
    if (type == -1)
        m_transferTypeText.Empty();
    else
        m_transferTypeText = type == 2 ? "Binary" : "ASCII";
    UpdateData(false);
}

// The flags are, in order, file information, file bar, byte count, external notice and concurrent
// notice. Mode 3, for example, shows the bar and the concurrent notice, and hides the names and
// byte count that would fit only a single file.
void TransferViewBase::OnTransferStarted(int mode)
{
    switch (mode) {
    case 1:
        ShowControls(true, true, true, false, false);
        break;
    case 2:
        ShowControls(true, false, false, true, false);
        break;
    case 3:
        ShowControls(false, true, false, false, true);
        break;
    default:
        ShowControls(false, false, false, false, false);
        break;
    }
}

void TransferViewBase::OnOperationComplete(TransferRequest* summary, uint32_t result, bool, uint64_t)
{
    m_owner->OnTransferComplete(summary, result);
}

TransferRestartParameters* TransferViewBase::GetRestartParameters()
{
    return m_owner->GetRestartParameters();
}

FileOperationOverrides* TransferViewBase::GetOverrides()
{
    return m_owner->GetOverrides();
}

// Goes to the report router under its topic and leaves the status line unchanged; a null message
// is dropped.
void TransferViewBase::ReportJobError(int32_t topic, VReportMessageParams* message)
{
    if (message)
        RouteReportMessage(topic, message);
}

void TransferViewBase::CancelTransfer()
{
    // Comes before the owner is called, so the button cannot be clicked again while the cancel is
    // under way.
    DisableCancel();
    m_owner->CancelOperation();
}

void TransferViewBase::Reset()
{
    m_statusText.Empty();
    m_sourceText.Empty();
    m_destinationText.Empty();
    OnTransferStarted(0);
    UpdateData(false);
}

// Virtual, so a derived class can supply another clock. The result is only compared for equality,
// so a clock that is set back or a wrapped 32-bit value still counts as a new second.
uint32_t TransferViewBase::CurrentSecond()
{
    return uint32_t(time(nullptr));
}

namespace {

QLabel* Label(const char* name, const char* text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Paths and server texts: never rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A heading across grid columns 0 to 5: the title keeps its natural width and the line, with
// stretch 1, fills the rest.
void AddSection(QGridLayout* grid, int row, const char* title, QWidget* parent)
{
    auto* box = new QHBoxLayout;
    box->addWidget(new QLabel(title, parent));
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    box->addWidget(line, 1);
    grid->addLayout(box, row, 0, 1, 6);
}

}  // namespace

// The label texts given here are placeholders; the first UpdateData replaces those of the value
// labels with the stored texts. The widgets are children of this panel, so Qt deletes them with
// it.
TransferView::TransferView(ITransferViewOwner* owner, QWidget* parent) : QWidget(parent), TransferViewBase(owner)
{
    setObjectName("TransferView");
    setWindowTitle("Transferring Files...");
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    grid->setColumnMinimumWidth(0, 12);
    AddSection(grid, 0, "File", this);

    auto* captions = new QVBoxLayout;
    auto* values = new QVBoxLayout;
    // Entries 0 to 2 are captions and 3 to 5 their values, so caption i belongs to value i + 3.
    // m_type, m_from and m_to are second pointers to the values, which lets ShowControls switch
    // all six in one loop while UpdateData reaches each value by name.
    m_fileInfo[0] = Label("plblTransferTypeLabel", "Type:", this);
    m_fileInfo[1] = Label("plblFromFileLabel", "From:", this);
    m_fileInfo[2] = Label("plblToFileLabel", "To:", this);
    m_type = m_fileInfo[3] = Label("plblTransferType", "Binary", this);
    m_from = m_fileInfo[4] = Label("plblFromFile", "Path\\FileName.Ext", this);
    m_to = m_fileInfo[5] = Label("plblToFile", "Path\\FileName.Ext", this);
    for (int i = 0; i < 3; ++i) {
        captions->addWidget(m_fileInfo[i]);
        values->addWidget(m_fileInfo[i + 3]);
    }
    auto* fileRow = new QHBoxLayout;
    fileRow->addLayout(captions);
    fileRow->addLayout(values, 1);
    m_concurrentWarning =
        Label("plblConcurrentFilesWarning", "File information not available - multiple transfers in progress.", this);
    // Shares its row with the names: no mode shows both, so the notice takes their place. The byte
    // count and the bar share their rows in the same way with the external notice and the
    // estimate.
    fileRow->addWidget(m_concurrentWarning);
    grid->addLayout(fileRow, 2, 2, 1, 4);

    AddSection(grid, 3, "File progress", this);
    auto* byteRow = new QHBoxLayout;
    byteRow->setObjectName("phlayoutFileByteCount");
    m_fileByteCount = Label("plblFileByteCount", "n of m bytes transferred", this);
    m_fileProgressWarning =
        Label("plblFileProgressWarning", "File statistics not available - external transfer in progress.", this);
    m_fileProgressWarning->setAlignment(Qt::AlignCenter);
    byteRow->addWidget(m_fileByteCount);
    byteRow->addWidget(m_fileProgressWarning);
    grid->addLayout(byteRow, 4, 2, 1, 4);
    auto* barRow = new QHBoxLayout;
    barRow->setObjectName("phlayoutFileProgress");
    m_fileBar = new QProgressBar(this);
    m_fileBar->setObjectName("pbarFileProgress");
    m_fileBar->setTextVisible(false);
    m_fileBar->setRange(0, 100);
    m_estimate = Label("plblFileProgressEstimate", "Estimate finish time (123 bytes): N/A", this);
    m_estimate->setAlignment(Qt::AlignCenter);
    barRow->addWidget(m_fileBar);
    barRow->addWidget(m_estimate);
    grid->addLayout(barRow, 5, 2, 1, 4);

    AddSection(grid, 6, "Total progress", this);
    grid->addWidget(new QLabel("Time elapsed:", this), 7, 2);
    m_elapsed = Label("plblTimeElapsed", "00000:00:00", this);
    grid->addWidget(m_elapsed, 7, 3);
    grid->addWidget(new QLabel("Time remaining:", this), 7, 4);
    m_remaining = Label("plblTimeRemaining", "00000:00:00", this);
    grid->addWidget(m_remaining, 7, 5);
    grid->addWidget(new QLabel("Throughput:", this), 8, 2);
    m_throughput = Label("plblThroughput", "3.3 KB/s", this);
    grid->addWidget(m_throughput, 8, 3, 1, 3);
    m_fileCount = Label("plblTotalFileCount", "n of m files", this);
    grid->addWidget(m_fileCount, 9, 2, 1, 4);
    m_totalBytes = Label("plblTotalByteCount", "n of m total bytes transferred", this);
    grid->addWidget(m_totalBytes, 10, 2, 1, 4);
    m_totalBar = new QProgressBar(this);
    m_totalBar->setObjectName("pbarTotalProgress");
    m_totalBar->setTextVisible(false);
    m_totalBar->setRange(0, 100);
    grid->addWidget(m_totalBar, 11, 2, 1, 4);
    AddSection(grid, 12, "Status", this);
    m_status = Label("plblStatus", "Retrieving file...", this);
    grid->addWidget(m_status, 13, 2, 1, 4);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName("pbtnbox");
    m_buttons->setCenterButtons(true);
    grid->addWidget(m_buttons, 14, 0, 1, 6);
    // Column 6 holds nothing; as the only column with a stretch factor it takes up the spare width
    // when the panel grows.
    grid->setColumnStretch(6, 1);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &TransferView::OnCancelTransfer);
}

// The base part comes to ShowControls through mode 0, which also ends the busy state that mode 3
// gives the file bar.
void TransferView::Reset()
{
    TransferViewBase::Reset();
    m_fileBar->setRange(0, 100);
    m_totalBar->setRange(0, 100);
}

// Data flows only towards the labels; they take no input, so a save request has nothing to do.
void TransferView::UpdateData(bool save)
{
    if (save)
        return;
    // The two arrays are paired by position: labels[0] is the estimate and texts[0] its text. A
    // new label needs its text at the same index, because the loop counts the labels only and
    // would read past a shorter text array.
    QLabel* labels[] = {m_estimate, m_status,    m_from,       m_to,        m_elapsed, m_remaining,
                        m_throughput, m_fileByteCount, m_totalBytes, m_fileCount, m_type};
    const VString* texts[] = {&m_estimateText,   &m_statusText,     &m_sourceText,    &m_destinationText,
                              &m_elapsedText,    &m_remainingText,  &m_throughputText, &m_fileBytesText,
                              &m_totalBytesText, &m_fileCountText,  &m_transferTypeText};
    for (size_t i = 0; i < sizeof labels / sizeof labels[0]; ++i)
        labels[i]->setText(ToQString(*texts[i]));
}

VString TransferView::ElideSource(const VString& text)
{
    return ElideTextForWidget(m_from, text);
}

VString TransferView::ElideDestination(const VString& text)
{
    return ElideTextForWidget(m_to, text);
}

// The estimate has no flag of its own and follows the external notice.
void TransferView::ShowControls(bool fileInfo, bool fileBar, bool fileBytes, bool externalNotice,
                                bool concurrentNotice)
{
    for (QLabel* label : m_fileInfo)
        label->setVisible(fileInfo);
    m_fileBar->setVisible(fileBar);
    m_fileByteCount->setVisible(fileBytes);
    m_fileProgressWarning->setVisible(externalNotice);
    m_estimate->setVisible(externalNotice);
    m_concurrentWarning->setVisible(concurrentNotice);
    // Several files at once: a busy indicator.
    m_fileBar->setRange(0, concurrentNotice ? 0 : 100);
}

void TransferView::DisableCancel()
{
    // button() returns null when the box has no such standard button.
    if (QPushButton* cancel = m_buttons->button(QDialogButtonBox::Cancel))
        cancel->setEnabled(false);
}

// QProgressBar ignores a value outside its range, so with 0 to 100 a value of 101 would leave the
// bar where it was.
void TransferView::SetFileProgress(int percent)
{
    m_fileBar->setValue(percent);
}

void TransferView::SetTotalProgress(int percent)
{
    m_totalBar->setValue(percent);
}
