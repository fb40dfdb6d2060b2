/*
 * Finds crash files, offers them in a dialog and packs the checked ones with an external tar. A
 * normal start only looks, and launches a second copy of the program when something is new; that
 * copy lists the files while the dialog is being constructed. From there OnOK starts the archiver,
 * and its state changes drive the rest: failure rejects the dialog, success leads to optional
 * deletion, the mail question and acceptance. The collected folder, the archive path and the list
 * items' data are the state these steps share.
 */
#include "widgets/crash/crash_reporter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QSystemSemaphore>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/base/platform_utils.h"
#include "foundation/reports/report_message.h"
#include "foundation/time/time_functions.h"
#include "widgets/dialogs/message_box.h"

const char kCrashReportArgument[] = "--run-crash-report-dialog";

namespace {

const char kLastCrashCheck[] = "LastCrashCheck";
const char kSupportAddress[] = "support@tarnwick.example";
const uint32_t kRemoveOlderArchives = 0xE1330036;
const uint32_t kCollectedQuestion = 0x61330019;
const uint32_t kMailBody = 0x6133001A;
const int kArchiveNames = 10;

QString LoginName()
{
    // getlogin may return null, for instance without a controlling terminal; the name is then
    // empty rather than a null pointer passed on.
    const char* login = getlogin();
    return QString::fromLocal8Bit(login ? login : "");
}

// Serialises each look at the crash folder across the user's programs.
class CrashSemaphore {
public:
    // The initial count of 1 makes the semaphore a mutex: one holder at a time among programs
    // using the same key, and the rest wait in the constructor.
    CrashSemaphore() : m_semaphore("Tarnwick; Crash Reporter Semaphore " + LoginName(), 1) { m_semaphore.acquire(); }
    ~CrashSemaphore() { m_semaphore.release(); }

private:
    QSystemSemaphore m_semaphore;
};

// Only regular files count: no links (their targets may lie anywhere), no
// FIFOs or devices (opening those could block or act).
bool RegularFileAt(const QString& path, struct stat* info)
{
    return lstat(path.toLocal8Bit().constData(), info) == 0 && S_ISREG(info->st_mode);
}

}  // namespace

// Returns a reference to one static object, so a replaced hook stays in force for later calls
// throughout the process.
CrashReporterHooks& GetCrashReporterHooks()
{
    static CrashReporterHooks hooks{
        [] { return QCoreApplication::applicationFilePath(); },
        [](const QString& program, const QStringList& arguments) { return QProcess::startDetached(program, arguments); },
        [](const QUrl& link) { return QDesktopServices::openUrl(link); },
        "tar"};
    return hooks;
}

// Without a collector this is a pure query: the look is not recorded, so the dialog's copy still
// finds the same crashes new. With one, all regular files are handed over, old ones included, and
// the time is stored. A folder that can't be opened returns false and records nothing.
bool CheckForNewCrashes(ICrashCollector* collector)
{
    VString folder;
    GetCoreDumpFolder(folder);
    if (collector)
        collector->SetCrashFolder(folder);
    DIR* dir = opendir(folder.GetString());
    if (!dir)
        return false;
    QSettings settings;
    QVariant stored = settings.value(kLastCrashCheck);
    // Taken before the scan and stored after it, so a crash file written meanwhile with a later
    // time still counts as new at the next look.
    time_t now = time(nullptr);
    time_t threshold = stored.isValid() ? time_t(stored.toDateTime().toSecsSinceEpoch()) : 0;
    // A look in the future means the clock went back: count every crash.
    if (threshold > now)
        threshold = 0;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        // O_NOFOLLOW makes a link fail to open, and O_NONBLOCK keeps a FIFO without a writer from
        // hanging start-up. Checking the descriptor with fstat then judges the very file opened,
        // even if the name is replaced in between.
        int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info;
        bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        close(fd);
        if (!regular)
            continue;
        // Strictly newer: with a last look at second 1000, a file of 1000 is old and one of 1001
        // is new. The loop goes on after a hit because the collector needs the remaining files.
        if (info.st_mtime > threshold)
            found = true;
        if (collector)
            collector->CollectCrash(entry->d_name, info.st_mtime, int64_t(info.st_size));
    }
    closedir(dir);
    if (collector)
        settings.setValue(kLastCrashCheck, QDateTime::fromSecsSinceEpoch(now));
    return found;
}

bool HaveNewCrashes()
{
    return CheckForNewCrashes(nullptr);
}

bool IsCrashReportRun(int argc, char** argv)
{
    return argc == 2 && argv && argv[1] && strcmp(argv[1], kCrashReportArgument) == 0;
}

bool StartCrashReporter(int argc, char** argv)
{
    if (IsCrashReportRun(argc, argv)) {
        // The dialog outlives the inner block on purpose: its constructor does the look under the
        // semaphore, while exec runs after the release, so an open dialog does not hold up other
        // programs starting.
        std::unique_ptr<VCrashReporterDialog> dialog;
        {
            CrashSemaphore look;
            dialog = std::make_unique<VCrashReporterDialog>();
        }
        if (dialog->HasCrashes())
            dialog->exec();
        return false;
    }
    // Held until return, so the copy started here waits for this look to end before doing its own.
    CrashSemaphore look;
    if (HaveNewCrashes()) {
        CrashReporterHooks& hooks = GetCrashReporterHooks();
        hooks.startDetached(hooks.ownProgram(), QStringList{kCrashReportArgument});
    }
    return true;
}

VCrashReporterDialog::VCrashReporterDialog(QWidget* parent)
    : QDialog(parent), m_list(new QTreeWidget), m_label(new QLabel), m_progress(new QProgressBar),
      m_delete(new QCheckBox(tr("&Delete crash information"))), m_buttons(new QDialogButtonBox)
{
    setObjectName("VCrashReporterDialogClass");
    setWindowTitle(tr("Report Crashes to Tarnwick Software, Inc."));
    resize(633, 372);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName("verticalLayout");
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    m_list->setObjectName("ptreeCrashes");
    m_list->setHeaderLabels({tr("Crash Time"), tr("Version"), tr("Revision"), tr("Core"), tr("Core Size")});
    m_list->setRootIsDecorated(false);
    // The short columns take their header's width, so the list fits without a scroll bar.
    for (int column = 1; column < 4; ++column)
        m_list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    layout->addWidget(m_list);
    auto* row = new QHBoxLayout;
    row->setObjectName("horizontalLayout");
    row->setSpacing(6);
    m_label->setObjectName("plblProgress");
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(tr("Packaging crash information (%1 KB archived):"));
    m_progress->setObjectName("pProgressBar");
    // Minimum and maximum both 0 make Qt show a busy bar, as tar's total is not known.
    m_progress->setMaximum(0);
    m_progress->setValue(-1);
    row->addWidget(m_label);
    row->addWidget(m_progress);
    row->addStretch();
    layout->addLayout(row);
    m_delete->setObjectName("pchkDeleteCrashInfo");
    layout->addWidget(m_delete);
    m_buttons->setObjectName("pbtnBox");
    layout->addWidget(m_buttons);
    // Keeps the text with its "%1" intact; OnTimer fills in a fresh copy at each tick.
    m_labelTemplate = m_label->text();

    // Calls back into SetCrashFolder and CollectCrash, so the list must already exist. The result
    // is ignored, since HasCrashes goes by the list and not by what is new.
    CheckForNewCrashes(this);

    m_report = m_buttons->addButton(tr("Report"), QDialogButtonBox::AcceptRole);
    m_notNow = m_buttons->addButton(tr("Not Now"), QDialogButtonBox::RejectRole);
    // Cancel has the reject role too, so it ends in OnNotNow like "Not Now"; there the archiver's
    // state tells the two cases apart.
    m_cancel = m_buttons->addButton(QDialogButtonBox::Cancel);
    m_cancel->hide();
    m_progress->hide();
    m_label->hide();
    connect(m_buttons, &QDialogButtonBox::accepted, this, &VCrashReporterDialog::OnOK);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &VCrashReporterDialog::OnNotNow);
    connect(&m_archiver, &QProcess::stateChanged, this, &VCrashReporterDialog::OnProcessStateChange);
    connect(&m_timer, &QTimer::timeout, this, &VCrashReporterDialog::OnTimer);
}

// Only an archive still being written is removed; a finished one stays on the desktop.
VCrashReporterDialog::~VCrashReporterDialog()
{
    if (KillArchiver())
        unlink(m_archivePath.GetString());
}

bool VCrashReporterDialog::HasCrashes() const
{
    return m_list->topLevelItemCount() > 0;
}

QString VCrashReporterDialog::ApplicationName() const
{
    return QCoreApplication::applicationName();
}

// The look has just found each file regular, with its size: no second stat.
void VCrashReporterDialog::CollectCrash(const char* name, time_t crashTime, int64_t size)
{
    auto* item = new QTreeWidgetItem(m_list);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(0, Qt::Checked);
    item->setText(0, QString::fromLocal8Bit(FormatLocalTime(VTimeValue(int32_t(crashTime)), "%c").GetString()));
    // The file name is stored twice: column 0 is what BuildReport deletes, column 3 what OnOK
    // archives.
    item->setData(0, Qt::UserRole, QString::fromLocal8Bit(name));
    item->setText(3, tr("Y"));
    item->setData(3, Qt::UserRole, QString::fromLocal8Bit(name));
    // Rounds up, so 1 byte shows as 1 KB and 1025 bytes as 2 KB.
    item->setText(4, tr("%1 KB").arg((size + 1023) / 1024));
    // The new item is already counted here, so the second, fourth and so on get the tint.
    if (m_list->topLevelItemCount() % 2 == 0)
        for (int column = 0; column < 5; ++column)
            item->setBackground(column, QColor(240, 240, 255));
    int wanted = m_list->fontMetrics().horizontalAdvance(item->text(0)) + 40;
    if (m_list->columnWidth(0) < wanted)
        m_list->setColumnWidth(0, wanted);
}

void VCrashReporterDialog::OnOK()
{
    QStringList cores;
    bool any = false;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (item->checkState(0) != Qt::Checked)
            continue;
        any = true;
        QString core = item->data(3, Qt::UserRole).toString();
        if (!core.isEmpty())
            cores.append(core);
    }
    // With nothing checked the dialog closes without reaching BuildReport, so no file is deleted
    // even if the delete box is ticked.
    if (!any) {
        reject();
        return;
    }
    // With no free archive name the user was told; the dialog stays as it was.
    if (!StartArchive(cores))
        return;
    m_label->show();
    m_progress->show();
    m_report->hide();
    m_notNow->hide();
    m_cancel->show();
    // Called once by hand so that the label shows a size at once instead of its raw "%1" until the
    // first tick.
    OnTimer();
    m_timer.start(100);
}

bool VCrashReporterDialog::StartArchive(const QStringList& cores)
{
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    for (int n = 0; n < kArchiveNames && m_archivePath.IsEmpty(); ++n) {
        QString name = QString("%1/%2_Crash_report%3.tar.bz2").arg(desktop, ApplicationName()).arg(n);
        // O_EXCL claims the name in one step: an existing file or link makes the open fail and the
        // next number, 0 to 9, is tried. Any other failure, such as a missing desktop folder, also
        // uses up the numbers and ends in the same message. Mode 0600 keeps the archive private,
        // as cores can contain whatever the program had in memory.
        int fd = ::open(name.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            m_archivePath = VString(name.toLocal8Bit().constData());
        }
    }
    if (m_archivePath.IsEmpty()) {
        VReportMessageParams message = MakeReportMessage(kRemoveOlderArchives);
        message.AddArgument(QString("%1_Crash_report*.tar.bz2").arg(ApplicationName()).toLocal8Bit().constData());
        VMessageBox(nullptr, message.GetOneLineTextTrimmed(), 0, nullptr);
        return false;
    }
    // Names after "--" are never options; no "-h", so links are not followed.
    QStringList arguments{"--bzip2", "-cvf", QString::fromLocal8Bit(m_archivePath.GetString()), "-C",
                          QString::fromLocal8Bit(m_crashFolder.GetString()), "--"};
    QString folder = QString::fromLocal8Bit(m_crashFolder.GetString());
    struct stat info;
    // Files may have vanished or been replaced since the list was filled. A missing name would
    // make tar exit with an error, and the whole report would be rejected. "-C" lets the names
    // stay relative to the crash folder.
    for (const QString& core : cores)
        if (RegularFileAt(folder + "/" + core, &info))
            arguments.append(core);
    // Must precede start, which triggers the state changes that set and read this flag.
    m_archiverRan = false;
    m_archiver.start(GetCrashReporterHooks().tarProgram, arguments);
    return true;
}

void VCrashReporterDialog::OnTimer()
{
    struct stat info;
    if (!m_archivePath.IsEmpty() && stat(m_archivePath.GetString(), &info) == 0)
        m_label->setText(m_labelTemplate.arg(int64_t(info.st_size) / 1024));
}

void VCrashReporterDialog::OnProcessStateChange(QProcess::ProcessState state)
{
    // A tar that never ran goes from starting straight to not running.
    if (state == QProcess::Running)
        m_archiverRan = true;
    if (state != QProcess::NotRunning)
        return;
    m_timer.stop();
    if (!m_archiverRan || m_archiver.exitStatus() != QProcess::NormalExit || m_archiver.exitCode() != 0) {
        reject();
        return;
    }
    OnArchiveFinished();
}

void VCrashReporterDialog::OnArchiveFinished()
{
    // Runs only after tar has succeeded and before the question, so checked files are deleted
    // whether or not a mail is wanted.
    BuildReport();
    QString archive = QString::fromLocal8Bit(m_archivePath.GetString());
    VReportMessageParams question = MakeReportMessage(kCollectedQuestion);
    question.AddArgument(m_archivePath.GetString());
    QMessageBox box(QMessageBox::Question, tr("Crash information collected"), QString::fromUtf8(question.GetText()),
                    QMessageBox::Yes | QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    if (box.exec() == QMessageBox::Yes) {
        VReportMessageParams body = MakeReportMessage(kMailBody);
        body.AddFormattedArgument("%1!d!", int32_t(QFileInfo(archive).size() / 1024));
        body.AddArgument(ApplicationName().toUtf8().constData());
        // The three-argument arg fills all markers in one pass, so sequences such as "%20" in the
        // encoded subject are not mistaken for markers.
        QString link = QString("mailto:%1?subject=%2&body=%3")
                           .arg(kSupportAddress,
                                QString::fromLatin1(QUrl::toPercentEncoding(ApplicationName() + " crash")),
                                QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(body.GetOneLineText()))));
        QUrl url(link, QUrl::StrictMode);
        if (url.isValid() && url.scheme() == "mailto")
            GetCrashReporterHooks().openMail(url);
    }
    accept();
}

// Does nothing unless the delete box is ticked; then it removes the checked crash files, leaving
// the list itself unchanged.
void VCrashReporterDialog::BuildReport()
{
    if (!m_delete->isChecked())
        return;
    QString folder = QString::fromLocal8Bit(m_crashFolder.GetString());
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (item->checkState(0) != Qt::Checked)
            continue;
        // The entry itself, and only a regular file inside the crash folder.
        QString path = folder + "/" + item->data(0, Qt::UserRole).toString();
        struct stat info;
        if (RegularFileAt(path, &info))
            unlink(path.toLocal8Bit().constData());
    }
}

// Returns true if tar was still running, which tells callers that the archive is incomplete and
// has to go.
bool VCrashReporterDialog::KillArchiver()
{
    if (m_archiver.state() == QProcess::NotRunning)
        return false;
    // Signals are blocked so that the kill does not reach OnProcessStateChange, which would reject
    // the dialog as well. The wait is limited to five seconds.
    m_archiver.blockSignals(true);
    m_archiver.kill();
    m_archiver.waitForFinished(5000);
    m_archiver.blockSignals(false);
    return true;
}

// Also serves Cancel. While tar runs, the partial archive is removed and the crash files stay;
// otherwise the delete box is honoured even though nothing was reported.
void VCrashReporterDialog::OnNotNow()
{
    m_timer.stop();
    if (KillArchiver())
        unlink(m_archivePath.GetString());
    else
        BuildReport();
    reject();
}
