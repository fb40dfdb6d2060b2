// Crash files left at the last run: found at start-up and offered for
// reporting from a second copy of the program, which packs the chosen cores
// into an archive on the desktop and prepares a mail to the maker.
#pragma once

#include <QDialog>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <ctime>
#include <functional>

#include "foundation/text/vstring.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

extern const char kCrashReportArgument[];   // "--run-crash-report-dialog"

// What the reporter reaches outside the process; tests replace them.
struct CrashReporterHooks {
    std::function<QString()> ownProgram;
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
    // Only "mailto:" links reach it.
    std::function<bool(const QUrl& link)> openMail;
    QString tarProgram = "tar";
};
CrashReporterHooks& GetCrashReporterHooks();

// Receives every crash file of a look at the crash folder.
class ICrashCollector {
public:
    virtual void SetCrashFolder(const VString& folder) = 0;
    virtual void CollectCrash(const char* name, time_t crashTime, int64_t size) = 0;

protected:
    ~ICrashCollector() = default;
};

// False means the program ends now (it was the dialog's own copy).
bool StartCrashReporter(int argc, char** argv);
// Exactly the one argument "--run-crash-report-dialog".
bool IsCrashReportRun(int argc, char** argv);
// Whether a crash file is newer than the last look; a collector hears of
// every crash file and the look is recorded.
bool CheckForNewCrashes(ICrashCollector* collector);
bool HaveNewCrashes();

class VCrashReporterDialog : public QDialog, public ICrashCollector {
    Q_OBJECT
public:
    explicit VCrashReporterDialog(QWidget* parent = nullptr);
    ~VCrashReporterDialog() override;

    bool HasCrashes() const;
    const VString& ArchivePath() const { return m_archivePath; }

    void SetCrashFolder(const VString& folder) override { m_crashFolder = folder; }
    void CollectCrash(const char* name, time_t crashTime, int64_t size) override;

public slots:
    void OnOK();
    void OnNotNow();
    void OnProcessStateChange(QProcess::ProcessState state);
    void OnTimer();

private:
    bool StartArchive(const QStringList& cores);
    void OnArchiveFinished();
    void BuildReport();
    bool KillArchiver();
    QString ApplicationName() const;

    QTreeWidget* m_list;
    QLabel* m_label;
    QProgressBar* m_progress;
    QCheckBox* m_delete;
    QDialogButtonBox* m_buttons;
    QPushButton* m_report;
    QPushButton* m_notNow;
    QPushButton* m_cancel;
    QString m_labelTemplate;
    QTimer m_timer;
    QProcess m_archiver;
    bool m_archiverRan = false;
    VString m_crashFolder;
    VString m_archivePath;
};
