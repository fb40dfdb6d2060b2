/*
 * Settles where personal data is kept and moves it when the split from the configuration is
 * switched on or off. SettlePersonalDataFolder returns the stored folder or asks until it has one,
 * and cancelling switches the split off. ApplyPersonalDataRequests looks at two stored requests,
 * migration before merge. Either one asks the user first, then walks the "Sessions" tree in a
 * worker behind a progress window, and its request is cleared only when that run reports success,
 * so a postponed request remains.
 */
#include "options/setup/personal_data_folders.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/ini_backend.h"
#include "config/profile_key.h"
#include "config/profile_key_iterator.h"
#include "config/profile_store.h"
#include "foundation/files/directory.h"
#include "foundation/files/folder_compare.h"
#include "foundation/files/path_macros.h"
#include "foundation/files/paths.h"
#include "foundation/files/vfile.h"
#include "foundation/text/string_array.h"
#include "widgets/choosers/browse.h"
#include "widgets/choosers/folder_checks.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"
#include "options/passphrase/passphrase_runners.h"
#include "options/setup/config_folders.h"

namespace {

const uint32_t kMessageSelectPersonalFolder = 0x61380105u;
const uint32_t kMessagePersonalFolderExplanation = 0x61380106u;
const uint32_t kMessageMergeRequested = 0x61380107u;
const uint32_t kMessageMigrateRequested = 0x61380108u;
const uint32_t kMessageContinueOrPostpone = 0x61380109u;
const uint32_t kMessageContinue = 0x6138010Au;
const uint32_t kMessagePostpone = 0x6138010Bu;
const uint32_t kMessageMigrating = 0x6138010Cu;
const uint32_t kMessageMerging = 0x6138010Du;

// A subkey of this name is left out of the listings, so the jobs treat it neither as a session nor
// as a folder to enter.
const char kFolderData[] = "__FolderData__";

QString Text(uint32_t code)
{
    return QString::fromStdString(GetMessageText(code));
}

// Uses the form of the expansion that takes no error object, so a macro that fails is not reported
// from here.
VString Expanded(const QString& text)
{
    VString raw;
    AssignVStringFromQString(raw, text);
    return ExpandPathMacros(raw, nullptr, nullptr, nullptr, 0);
}

// The presence of the value decides, not its content: `marker` is read and then ignored. A key
// without it is taken for a folder.
bool IsSession(VProfileKey& key)
{
    DWORD marker = 0;
    return key.QueryDword("Is Session", marker);
}

// Named first: the job rewrites the keys the listing walks.
VStringArray SubKeyNames(VProfileKey& key)
{
    VStringArray names;
    VProfileKeyIterator children(key, false);
    VString name;
    while (children.NextName(name))
        if (name != kFolderData)
            names.Add(name);
    return names;
}

}  // namespace

VReportMessageParams PersonalDataProgressText(bool merge)
{
    VReportMessageParams text(merge ? kMessageMerging : kMessageMigrating);
    text.AddArgument(GetApplicationName());
    return text;
}

PersonalDataFolderDialog::PersonalDataFolderDialog(const VString& proposed, const QIcon& icon, QWidget* parent)
    : VDialog(parent)
{
    setObjectName("PersonalDataFolderDialog");
    setWindowTitle(QString::fromUtf8(GetApplicationName()));
    setWindowIcon(icon);
    auto* layout = new QGridLayout(this);
    icon_ = new QLabel(this);
    icon_->setObjectName("plabelIcon");
    icon_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    icon_->setPixmap(style()->standardIcon(QStyle::SP_DirIcon).pixmap(32, 32));
    explanation_ = new QLabel(this);
    explanation_->setObjectName("plabelExplanationText");
    // Plain text keeps Qt from guessing that the message is rich text and reading markup into it.
    explanation_->setTextFormat(Qt::PlainText);
    explanation_->setWordWrap(true);
    explanation_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    explanation_->setMinimumWidth(360);
    VReportMessageParams explanation(kMessagePersonalFolderExplanation);
    explanation.AddArgument(GetApplicationName());
    // The second argument is a single character, turned into UTF-8 because the message takes char
    // strings. The order of the two arguments has to match the message text.
    explanation.AddArgument(QString(QChar(TrademarkSuffix(GetApplicationName()))).toUtf8().constData());
    explanation_->setText(QString::fromUtf8(explanation.GetTextNoNewline()));
    directory_ = new QLineEdit(this);
    directory_->setObjectName("peditDirectory");
    directory_->setText(ToQString(ExpandPathMacros(proposed, nullptr, nullptr, nullptr, 0)));
    browse_ = new QToolButton(this);
    browse_->setObjectName("pbtnBrowse");
    browse_->setText("...");
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->setObjectName("pbtnOkCancel");
    layout->addWidget(icon_, 0, 0, 2, 1);
    layout->addWidget(explanation_, 0, 1, 1, 2);
    layout->addWidget(directory_, 1, 1);
    layout->addWidget(browse_, 1, 2);
    layout->addWidget(buttons_, 2, 0, 1, 3);
    connect(browse_, &QToolButton::clicked, this, &PersonalDataFolderDialog::OnBrowse);
    // OK leads to the accept below, which closes the dialog only when the folder passes its check.
    connect(buttons_, &QDialogButtonBox::accepted, this, &PersonalDataFolderDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &PersonalDataFolderDialog::reject);
}

// The result is already expanded, so what SettlePersonalDataFolder stores is the plain path and
// not the macros the user typed.
VString PersonalDataFolderDialog::GetDirectory() const
{
    return Expanded(directory_->text());
}

void PersonalDataFolderDialog::OnBrowse()
{
    VString folder;
    AssignVStringFromQString(folder, directory_->text());
    std::string prompt = GetMessageText(kMessageSelectPersonalFolder);
    // Cancelling the chooser leaves the typed text as it was.
    if (BrowseForFolder(this, prompt.c_str(), folder))
        directory_->setText(ToQString(ExpandPathMacros(folder, nullptr, nullptr, nullptr, 0)));
}

void PersonalDataFolderDialog::accept()
{
    VString folder = GetDirectory();
    // It will hold passwords: what is made here is the user's alone.
    VFilePermissions privateFolder(0700);
    // The folder is made before the check, so that a new path can pass as writable. A folder that
    // already exists keeps its permissions, and an empty path creates nothing but still goes to
    // the check.
    if (!folder.IsEmpty() && !VPathStatus(folder.GetString()).Exists())
        CreateDirectoryTree(folder, &privateFolder);
    VReportMessageParams errors;
    if (ValidateWritableFolder(folder, errors)) {
        done(1);
        return;
    }
    // On failure the dialog stays open with the text kept and the focus back on the path, so the
    // user can correct it.
    VReportMessageBoxNoParent(errors, kBoxIconWarning, nullptr);
    directory_->setFocus();
}

MergeMigratePersonalDataDialog::MergeMigratePersonalDataDialog(bool merge) : VDialog(nullptr)
{
    setObjectName("MergeMigratePersonalDataDialog");
    auto* layout = new QGridLayout(this);
    auto* icon = new QLabel(this);
    icon->setObjectName("plblIcon");
    icon->setMinimumHeight(65);
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto* request = new QLabel(Text(merge ? kMessageMergeRequested : kMessageMigrateRequested), this);
    request->setObjectName("plblMergeMigrateText");
    request->setMinimumSize(400, 50);
    request->setWordWrap(true);
    request->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* advice = new QLabel(Text(kMessageContinueOrPostpone), this);
    advice->setObjectName("plblText");
    advice->setWordWrap(true);
    auto* continueButton = new QPushButton(Text(kMessageContinue), this);
    continueButton->setObjectName("pbtnContinue");
    continueButton->setDefault(true);
    auto* postpone = new QPushButton(Text(kMessagePostpone), this);
    postpone->setObjectName("pbtnPostpone");
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(continueButton);
    buttons->addWidget(postpone);
    layout->addWidget(icon, 0, 0, 2, 1);
    layout->addWidget(request, 0, 1);
    layout->addWidget(advice, 1, 1);
    layout->addLayout(buttons, 2, 0, 1, 2);
    // The two results differ only for the caller: 1 is the one that
    // RunMergeMigratePersonalDataDialog takes as consent.
    connect(continueButton, &QPushButton::clicked, this, [this] { done(1); });
    connect(postpone, &QPushButton::clicked, this, [this] { done(2); });
}

bool RunMergeMigratePersonalDataDialog(bool merge)
{
    MergeMigratePersonalDataDialog dialog(merge);
    // Anything but 1 counts as a postponement, so closing the window without choosing a button
    // does not start the job.
    return dialog.DoModal() == 1;
}

VString SettlePersonalDataFolder(const VString& configFolder, const QIcon& icon)
{
    // An empty result means that personal data is not kept apart; callers have to tell it from a
    // real folder.
    if (!ReadStorePersonalDataSeparately(GetApplicationName()))
        return VString();
    bool usedDefault = false;
    VString folder = ReadPersonalDataPath(GetApplicationName(), configFolder, usedDefault);
    // A path that did not come from the default is taken without a question. The dialog appears
    // only for the default, which then is its first proposal.
    if (!usedDefault)
        return folder;
    for (;;) {
        PersonalDataFolderDialog dialog(folder, icon, nullptr);
        if (dialog.DoModal() != 1) {
            // Cancelling also changes the stored setting, so the next call returns at the first
            // test and does not ask again.
            SetStorePersonalDataSeparately(false, true);
            return VString();
        }
        folder = dialog.GetDirectory();
        SetPersonalDataPath(folder.GetString(), true);
        // An empty answer goes round again and is itself the next proposal.
        if (!folder.IsEmpty())
            return folder;
    }
}

// Walks depth first: with "Work/web01" the key "Work" has no session mark and is entered, then
// "web01" has it and is flushed. No value is changed here; writing the session out again is the
// whole migration step. Read-only sessions are passed over.
void MigratePersonalDataJob(VProfileKey& sessions)
{
    // The names are complete before the first Flush, so rewriting keys cannot disturb the
    // iteration.
    VStringArray names = SubKeyNames(sessions);
    for (unsigned i = 0; i < names.GetCount(); ++i) {
        VProfileKey child(sessions, names[i].GetString(), 0);
        if (!IsSession(child))
            MigratePersonalDataJob(child);
        else if (child.IsWritable())
            child.Flush();
    }
}

void MergePersonalDataJob(VProfileKey& sessions, const VString& configSessions, const VString& personalSessions,
                          VReportMessageParams& error)
{
    // Compared before anything in this folder or below it is merged, so a mismatch leaves this
    // whole branch as it was.
    if (!CompareFolderTrees(configSessions, personalSessions)) {
        error = VReportMessageParams(kMessagePersonalDataMismatch);
        return;
    }
    VStringArray names = SubKeyNames(sessions);
    for (unsigned i = 0; i < names.GetCount(); ++i) {
        VProfileKey child(sessions, names[i].GetString(), 0);
        // The key and both paths go down together: entering "Work" adds "Work" to each path, so
        // all three keep naming the same folder. Changing one without the others would pair a
        // session with another's data.
        if (!IsSession(child))
            MergePersonalDataJob(child, CombinePath(configSessions, names[i]), CombinePath(personalSessions, names[i]),
                                 error);
        else if (child.IsWritable())
            child.MergePersonalData(CombinePath(personalSessions, names[i]).GetString());
    }
}

void MigratePersonalData()
{
    // Postponing returns before the request is cleared, so ApplyPersonalDataRequests finds it
    // again on its next call.
    if (!RunMergeMigratePersonalDataDialog(false))
        return;
    VReportMessageParams text = PersonalDataProgressText(false);
    // The worker touches the store only; the per-user settings are the
    // main thread's.
    bool ran = RunWithProgressWindow(text, [] {
        // The worker opens a store of its own instead of sharing one with the main thread.
        VProfileStore store(nullptr);
        if (store.GetRootKey()) {
            VProfileKey sessions(*store.GetRootKey(), "Sessions", 0);
            MigratePersonalDataJob(sessions);
        }
    });
    // Cleared on this thread after the worker has ended; a run that did not succeed keeps the
    // request.
    if (ran)
        SetDoPersonalDataMigration(false, true);
}

bool ApplyPersonalDataRequests(const VString& configFolder)
{
    // Migration comes first and ends the call, so a merge requested at the same time waits for the
    // next one.
    if (ReadDoPersonalDataMigration(GetApplicationName())) {
        MigratePersonalData();
        return false;
    }
    if (!ReadDoPersonalDataMerge(GetApplicationName()))
        return false;
    // The split is off by now: the folder is the one it used.
    bool usedDefault = false;
    // Whether the path is the default does not matter here; the flag is only there because the
    // call needs it.
    MergePersonalData(ReadPersonalDataPath(GetApplicationName(), configFolder, usedDefault));
    // True says that a merge was requested, not that it was done: the user may have postponed it
    // inside the call.
    return true;
}

void MergePersonalData(const VString& personalFolder)
{
    if (!RunMergeMigratePersonalDataDialog(true))
        return;
    // The folder the store works on; a folder named on the command line is
    // not in "Config Path".
    VIniFileStoreFactory* factory = GetIniFileStoreFactory();
    // Without a factory, or with one whose main folder is empty, the stored configuration path is
    // used, with its macros expanded.
    VString configFolder = factory && !factory->GetMainFolder().IsEmpty()
                               ? factory->GetMainFolder()
                               : ExpandPathMacros(ReadConfigPath(GetApplicationName()), nullptr, nullptr, nullptr, 0);
    VString personal = ExpandPathMacros(personalFolder, nullptr, nullptr, nullptr, 0);
    VReportMessageParams error;
    VReportMessageParams text = PersonalDataProgressText(true);
    // The job captures locals by reference, so they have to outlive it; `error` is written by the
    // worker and read only after RunWithProgressWindow has returned.
    bool ran = RunWithProgressWindow(text, [&] {
        VProfileStore store(nullptr);
        if (store.GetRootKey()) {
            VProfileKey sessions(*store.GetRootKey(), "Sessions", 0);
            MergePersonalDataJob(sessions, CombinePath(configFolder, VString("Sessions")),
                                 CombinePath(personal, VString("Sessions")), error);
        }
    });
    if (ran)
        SetDoPersonalDataMerge(false, true);
    // A mismatch is shown only now, on the main thread, because the job just records it.
    if (error.GetCode() != 0)
        VReportMessageBoxNoParent(error, 0, nullptr);
}
