#include "options/session_options/log_file_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/path_variables.h"
#include "foundation/files/paths.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/istring.h"
#include "widgets/choosers/browse.h"
#include "widgets/choosers/file_dialog.h"
#include "widgets/choosers/file_filters.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/result_codes.h"
#include "widgets/helpers/string_bridges.h"
#include "options/session_options/page_widgets.h"

namespace {

const uint32_t kMessageMidnightNeedsDay = 0xE1380012u;
const uint32_t kTextSelectLogFile = 0x613800DDu;
const uint32_t kTextLogSuffix = 0x613800DEu;
const int kCustomLineLength = 256;
const char kDefaultLogFile[] = "session.log";

VString TextOf(const QLineEdit* edit)
{
    VString text;
    VStringFromQString(text, edit->text());
    return text;
}

}  // namespace

SessionLogFilePage::SessionLogFilePage(SessionConfig* session) : SessionLogFilePageBase(session)
{
    setWindowTitle(tr("Log File:Log File"));
    setObjectName("SessionLogFilePage");
    BuildForm();

    LogFileValues values = ReadStoredValues();
    logFile_->setText(ToQString(values.name));
    prompt_->setChecked(values.prompt);
    start_->setChecked(values.startOnConnect);
    rawLog_->setChecked(values.rawLog);
    (values.append ? append_ : overwrite_)->setChecked(true);
    midnight_->setChecked(values.newAtMidnight);
    uponConnect_->setText(ToQString(values.uponConnect));
    uponDisconnect_->setText(ToQString(values.uponDisconnect));
    eachLine_->setText(ToQString(values.eachLine));
    onlyCustom_->setChecked(values.onlyCustom);

    OnCheckRawLog();
    OnCustomLogChanged();
    connect(browse_, &QToolButton::clicked, this, &SessionLogFilePage::OnBrowseLog);
    connect(rawLog_, &QCheckBox::clicked, this, &SessionLogFilePage::OnCheckRawLog);
    for (QLineEdit* edit : {uponConnect_, uponDisconnect_, eachLine_})
        connect(edit, &QLineEdit::textEdited, this, &SessionLogFilePage::OnCustomLogChanged);
}

SessionLogFilePage::~SessionLogFilePage() = default;

void SessionLogFilePage::BuildForm()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* nameGroup = NamedWidget<QGroupBox>("pgrpLogFileName", this);
    nameGroup->setTitle(tr("&Log file name"));
    auto* nameRow = new QHBoxLayout(nameGroup);
    logFile_ = NamedWidget<QLineEdit>("peditLogFile", nameGroup);
    browse_ = NamedWidget<QToolButton>("pbtnBrowse", nameGroup);
    browse_->setText("...");
    nameRow->addWidget(logFile_);
    nameRow->addWidget(browse_);

    auto* options = NamedWidget<QGroupBox>("pgrpOptions", this);
    options->setTitle(tr("Options"));
    auto* optionGrid = new QGridLayout(options);
    prompt_ = TextWidget<QCheckBox>("&Prompt for filename", "pchkPrompt", options);
    start_ = TextWidget<QCheckBox>("&Start log upon connect", "pchkStart", options);
    rawLog_ = TextWidget<QCheckBox>("&Raw log", "pchkRawLog", options);
    overwrite_ = TextWidget<QRadioButton>("&Overwrite file", "pradioOverwrite", options);
    append_ = TextWidget<QRadioButton>("&Append to file", "pradioAppend", options);
    midnight_ = NamedWidget<QCheckBox>("pchkMidnightNewLog", options);
    midnight_->setText(tr("Start &new log at midnight (must use %D in log file name)"));
    optionGrid->addWidget(prompt_, 0, 0);
    optionGrid->addWidget(start_, 1, 0);
    optionGrid->addWidget(rawLog_, 2, 0);
    optionGrid->addWidget(overwrite_, 0, 1);
    optionGrid->addWidget(append_, 1, 1);
    optionGrid->addWidget(midnight_, 3, 0, 1, 2);

    auto* custom = NamedWidget<QGroupBox>("pgrpCustomLogData", this);
    custom->setTitle(tr("Custom log data"));
    auto* customGrid = new QGridLayout(custom);
    uponConnect_ = NamedWidget<QLineEdit>("peditUponConnect", custom);
    uponDisconnect_ = NamedWidget<QLineEdit>("peditUponDisconnect", custom);
    eachLine_ = NamedWidget<QLineEdit>("peditEachLine", custom);
    connectLabel_ = BuddyLabel("&Upon connect:", "plblConnect", uponConnect_, custom);
    disconnectLabel_ = BuddyLabel("Upon &disconnect:", "plblDisconnect", uponDisconnect_, custom);
    eachLineLabel_ = BuddyLabel("On &each line:", "plblEachLine", eachLine_, custom);
    QLabel* labels[] = {connectLabel_, disconnectLabel_, eachLineLabel_};
    QLineEdit* edits[] = {uponConnect_, uponDisconnect_, eachLine_};
    for (int row = 0; row < 3; ++row) {
        edits[row]->setMaxLength(kCustomLineLength);
        customGrid->addWidget(labels[row], row, 0);
        customGrid->addWidget(edits[row], row, 1);
    }
    onlyCustom_ = TextWidget<QCheckBox>("Lo&g only custom data", "pchkOnlyCustom", custom);
    customGrid->addWidget(onlyCustom_, 3, 0, 1, 2);

    auto* codes = NamedWidget<QGroupBox>("pgrpSubstitutions", this);
    codes->setTitle(tr("Substitutions"));
    auto* codeGrid = new QGridLayout(codes);
    const char* texts[2][3] = {{"%H - hostname", "%M - 2-digit month", "%h - 2-digit hour"},
                               {"%S - session name", "%D - 2-digit day", "%m - 2-digit minute"}};
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            codeGrid->addWidget(new QLabel(tr(texts[row][col]), codes), row, col);

    column->addWidget(nameGroup);
    column->addWidget(options);
    column->addWidget(custom);
    column->addWidget(codes);
    column->addStretch();

    QWidget* order[] = {logFile_,   browse_,    prompt_,      start_,          rawLog_,   midnight_,
                        overwrite_, append_,    uponConnect_, uponDisconnect_, eachLine_, onlyCustom_};
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i)
        setTabOrder(order[i - 1], order[i]);
}

LogFileValues SessionLogFilePage::ReadControls() const
{
    LogFileValues values;
    values.name = TextOf(logFile_);
    values.prompt = prompt_->isChecked();
    values.startOnConnect = start_->isChecked();
    values.rawLog = rawLog_->isChecked();
    values.append = append_->isChecked();
    values.newAtMidnight = midnight_->isChecked();
    values.uponConnect = TextOf(uponConnect_);
    values.uponDisconnect = TextOf(uponDisconnect_);
    values.eachLine = TextOf(eachLine_);
    values.onlyCustom = onlyCustom_->isChecked();
    return values;
}

void SessionLogFilePage::OnCheckRawLog()
{
    bool enabled = !rawLog_->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(connectLabel_), static_cast<QWidget*>(uponConnect_),
                       static_cast<QWidget*>(disconnectLabel_), static_cast<QWidget*>(uponDisconnect_),
                       static_cast<QWidget*>(eachLineLabel_), static_cast<QWidget*>(eachLine_)})
        w->setEnabled(enabled);
    OnCustomLogChanged();
}

void SessionLogFilePage::OnCustomLogChanged()
{
    onlyCustom_->setEnabled(
        RefreshCustomLines(TextOf(uponConnect_), TextOf(uponDisconnect_), TextOf(eachLine_), rawLog_->isChecked()));
}

// An empty name opens in the user's data folder on "session.log".
void SessionLogFilePage::OnBrowseLog()
{
    std::string title = MessageLine(kTextSelectLogFile).toStdString();
    std::string suffix = MessageLine(kTextLogSuffix).toStdString();
    VString filters = GetSessionLogFileFilters();
    if (!logFile_->text().isEmpty()) {
        BrowseForFileToEdit(logFile_, false, kDefaultLogFile, title.c_str(), nullptr, suffix.c_str(), 0,
                            filters.GetString(), this);
        return;
    }
    VStringI folder;
    GetUserDataPathVariable(&folder);
    VString initial = folder.IsEmpty() ? VString() : CombinePath(folder, VString(kDefaultLogFile));
    VFileDialog dialog(false, kDefaultLogFile, title.c_str(), nullptr, suffix.c_str(), initial.GetString(), 0,
                       filters.GetString(), this);
    if (dialog.DoModal() == 1)
        logFile_->setText(ToQString(dialog.GetPathName()));
}

bool SessionLogFilePage::UpdateData()
{
    LogFileValues values = ReadControls();
    if (!MeetsMidnightRule(values)) {
        VReportMessageParams message(kMessageMidnightNeedsDay);
        VReportMessageBoxNoParent(message, kBoxOk | kBoxIconWarning, nullptr);
        logFile_->setFocus();
        return false;
    }
    StoreValues(values);
    return true;
}
