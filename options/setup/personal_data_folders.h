// The personal values of the sessions (user names, passwords, login
// scripts) kept in a folder apart from the configuration: the question for
// that folder at start-up, and the move out of the configuration folder or
// back into it that the user asked for at the last run.
#pragma once

#include <QIcon>

#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class QLabel;
class QLineEdit;
class QToolButton;
class QDialogButtonBox;
class QPushButton;
class VProfileKey;

const uint32_t kMessagePersonalDataMismatch = 0xE1380025u;

// Asks for the personal-data folder; OK only on a folder that can be made
// and written.
class PersonalDataFolderDialog : public VDialog {
    Q_OBJECT
public:
    PersonalDataFolderDialog(const VString& proposed, const QIcon& icon, QWidget* parent);
    // The edit's text, expanded.
    VString GetDirectory() const;

public slots:
    void OnBrowse();
    void accept() override;

private:
    QLabel* icon_;
    QLabel* explanation_;
    QLineEdit* directory_;
    QToolButton* browse_;
    QDialogButtonBox* buttons_;
};

// Continue (1) or Postpone (2) before a merge or a migration.
class MergeMigratePersonalDataDialog : public VDialog {
    Q_OBJECT
public:
    explicit MergeMigratePersonalDataDialog(bool merge);
};

bool RunMergeMigratePersonalDataDialog(bool merge);

// The personal-data folder of this start, unexpanded, empty when the split
// is off. With no folder stored yet the dialog asks until it has one (stored
// for both clients); Cancel turns the split off for both.
VString SettlePersonalDataFolder(const VString& configFolder, const QIcon& icon);

// After the question, behind a progress window; the request flag is cleared
// for both clients once the job ran. Postpone keeps it, and so does a job
// that could not be started.
void MigratePersonalData();
// Start-up's step after the passphrase: the move the user asked for at the
// last run, each behind its question. True when values may have come back
// into the configuration (the global options are stale).
bool ApplyPersonalDataRequests(const VString& configFolder);
// The progress window's text of either job.
VReportMessageParams PersonalDataProgressText(bool merge);
void MergePersonalData(const VString& personalFolder);

// The jobs, on the store's "Sessions" key. The migration rewrites every
// writable session so that its personal values go to the personal file.
void MigratePersonalDataJob(VProfileKey& sessions);
// The merge takes each session's personal file from the same place under
// `personalSessions` and removes it once merged. A level whose folders do
// not correspond to each other is left as it is, with 0xE1380025 in `error`.
void MergePersonalDataJob(VProfileKey& sessions, const VString& configSessions, const VString& personalSessions,
                          VReportMessageParams& error);
