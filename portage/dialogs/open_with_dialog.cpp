#include "portage/dialogs/open_with_dialog.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "config/model/file_types.h"
#include "config/model/global_config.h"
#include "engine/base/app_services.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/find_data.h"
#include "foundation/reports/report_message.h"
#include "portage/dialogs/dialog_parts.h"
#include "widgets/choosers/file_dialog.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/dialogs/message_box.h"
#include "options/helpers/command_line.h"

namespace {

const uint32_t kMsgFileTypeNotAdded = 0xE1050039u;
const char kProgramTitleOption[] = "Open With Program Title";
const char kTransferTypeOption[] = "Open With Transfer Type";
const int kAscii = 1;
const int kBinary = 2;
const int kAsciiAllowed = 2;
const int kBinaryAllowed = 8;

std::string g_programFolder = "/usr/bin";

GlobalConfig* Global()
{
    return GetApp() ? GetApp()->GetGlobalConfig() : nullptr;
}

}  // namespace

bool GetProgramList(const char* folder, std::set<std::string>& out)
{
    DIR* dir = opendir(folder);
    if (!dir)
        return false;
    while (struct dirent* entry = readdir(dir)) {
        std::string path = std::string(folder) + "/" + entry->d_name;
        struct stat info {};
        if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode) || !(info.st_mode & 0111))
            continue;
        out.insert(OpenWithDialogBase::OpenCommandFor(VString(path.c_str())).GetString());
    }
    closedir(dir);
    return true;
}

void OpenWithDialogBase::SetProgramFolder(const char* folder)
{
    g_programFolder = folder ? folder : "/usr/bin";
}

const char* OpenWithDialogBase::GetProgramFolder()
{
    return g_programFolder.c_str();
}

VString OpenWithDialogBase::OpenCommandFor(const VString& programPath)
{
    if (strchr(programPath.GetString(), ' ') == nullptr)
        return programPath;
    VString quoted("\"");
    quoted += programPath;
    quoted += '"';
    return quoted;
}

OpenWithDialogBase::OpenWithDialogBase(VString* programPath, const wchar_t* fileName, int32_t* transferType,
                                       int32_t allowedTypes, QWidget* parent)
    : VDialog(parent), m_allowedTypes(allowedTypes), m_programPath(programPath), m_transferType(transferType),
      m_fileName(fileName ? fileName : L"")
{
}

VUnicodeString OpenWithDialogBase::GetExtension() const
{
    const wchar_t* name = m_fileName.GetString() ? m_fileName.GetString() : L"";
    const wchar_t* dot = wcsrchr(name, L'.');
    return VUnicodeString(dot ? dot + 1 : L"");
}

void OpenWithDialogBase::AddProgram(const std::string& text)
{
    VString program(text.c_str());
    if (!StripCommandArguments(program) || program.IsEmpty())
        return;
    program = ExpandEnvironmentVariables(program);
    const char* slash = strrchr(program.GetString(), '/');
    QString name = QString::fromLocal8Bit(slash ? slash + 1 : program.GetString());
    if (FindListItem(name) >= 0)
        return;
    VFindData found;
    if (!GetFindDataForPath(program.GetString(), found, false))
        return;
    InsertListItem(GetListItemCount(), name, program);
}

void OpenWithDialogBase::Prepare()
{
    BeginWaitCursor();
    InsertListColumn(tr("Program Name"), (GetListWidth() - 1) * 7 / 8);
    std::set<std::string> programs;
    GetProgramList(g_programFolder.c_str(), programs);
    for (const std::string& program : programs)
        AddProgram(program);

    GlobalConfig* global = Global();
    VString title = global ? global->GetText(kProgramTitleOption) : VString();
    if (title.IsEmpty())
        title = "Notepad";
    int found = FindListItem(QString::fromLocal8Bit(title.GetString()));
    if (found >= 0) {
        int n = GetListItemCount();
        int half = GetListCountPerPage() / 2;
        SelectListItem(found, half > 0 ? found + std::min(half - 1, n - found - 1) : found);
    } else {
        SelectListItem(0, 0);
    }

    if (m_transferType) {
        int32_t type = global ? global->GetNumber(kTransferTypeOption) : kAscii;
        if (type != kAscii && type != kBinary)
            type = kAscii;
        if (!(m_allowedTypes & kAsciiAllowed)) {
            EnableASCIIButton(false);
            type = kBinary;
        }
        if (!(m_allowedTypes & kBinaryAllowed)) {
            EnableBinaryButton(false);
            type = kAscii;
        }
        *m_transferType = type;
        CheckTransferTypeButton(type == kAscii);
    }
    bool hasExtension = !GetExtension().IsEmpty();
    ShowUseForExtension(hasExtension);
    ShowUseForFilename(!hasExtension);
    EndWaitCursor();
}

void OpenWithDialogBase::OnOther()
{
    VFileDialog chooser(true, nullptr, tr("Open With...").toUtf8().constData(), nullptr, nullptr, nullptr, 0, "",
                        this);
    if (chooser.DoModal() != 1)
        return;
    int index = InsertListItem(GetListItemCount(), QString::fromLocal8Bit(chooser.GetFileTitle().GetString()),
                               chooser.GetPathName());
    SelectListItem(index, index);
}

void OpenWithDialogBase::OnUseForExtension()
{
    m_useForFilename = false;
    UpdateUseForFilename();
}

void OpenWithDialogBase::OnUseForFilename()
{
    m_useForExtension = false;
    UpdateUseForExtension();
}

void OpenWithDialogBase::OnOK()
{
    UpdateFlags(true);
    QString name;
    int index = GetSelectedListItem(name);
    if (index < 0)
        return;
    *m_programPath = GetListItemData(index);
    GlobalConfig* global = Global();
    if (m_transferType) {
        *m_transferType = IsASCIIChecked() ? kAscii : kBinary;
        if (global)
            global->SetNumber(kTransferTypeOption, *m_transferType);
    }
    VFileTypeManager* types = GetApp() ? GetApp()->GetFileTypeManager() : nullptr;
    if ((m_useForExtension || m_useForFilename) && types) {
        VString command = OpenCommandFor(*m_programPath);
        const VFileTypeDefinition* existing = types->FindForFileName(m_fileName.GetString());
        bool changeInPlace = false;
        if (existing) {
            VReportMessageParams question(kMsgChangeAssociation);
            if (VMessageBoxNoParent(question.GetText(), 0x24, nullptr) != 6)
                return;
            changeInPlace = (m_useForExtension && existing->m_extensions.GetCount() == 1 &&
                             existing->m_fileNames.GetCount() == 0) ||
                            (m_useForFilename && existing->m_fileNames.GetCount() == 1 &&
                             existing->m_extensions.GetCount() == 0);
        }
        if (changeInPlace) {
            int at = types->IndexOf(existing);
            types->SetOpenCommand(at, command.GetString());
            if (m_transferType)
                types->SetTransferType(at, *m_transferType);
        } else {
            int type = m_transferType ? *m_transferType : 0;
            VReportMessageParams failure;
            if (types->AddForFileName(m_fileName.GetString(), m_useForExtension, &type, command.GetString(),
                                      failure) < 0) {
                VReportMessageParams report(kMsgFileTypeNotAdded);
                report.AddArgument(failure.GetOneLineText());
                VReportMessageBoxNoParent(report, 0x30, nullptr);
            }
        }
    }
    if (global)
        global->SetText(kProgramTitleOption, name.toLocal8Bit().constData());
    VDialog::OnOK();
}

OpenWithDialog::OpenWithDialog(VString* programPath, const wchar_t* fileName, int32_t* transferType,
                               int32_t allowedTypes, QWidget* parent)
    : OpenWithDialogBase(programPath, fileName, transferType, allowedTypes, parent)
{
    setObjectName("OpenWithDialog");
    setWindowTitle(tr("Open With"));
    QGridLayout* grid = FormGrid(this);
    auto* intro = new QLabel(tr("Click the program you want to use to open the file.  If the program you want is "
                                "not in the list, click Other."),
                             this);
    intro->setWordWrap(true);
    grid->addWidget(intro, 0, 0);
    auto* caption = new QLabel(tr("&Choose the program you want to use:"), this);
    grid->addWidget(caption, 1, 0);
    m_list = new QTreeWidget(this);
    m_list->setObjectName("ptreeProgramList");
    m_list->setColumnCount(1);
    m_list->setRootIsDecorated(false);
    caption->setBuddy(m_list);
    grid->addWidget(m_list, 2, 0);
    m_forFilename = new QCheckBox(tr("Always use this program to open this &filename"), this);
    m_forFilename->setObjectName("pchkUseForFilename");
    grid->addWidget(m_forFilename, 3, 0);
    m_forExtension = new QCheckBox(tr("Always &use this program to open this file extension"), this);
    m_forExtension->setObjectName("pchkUseForExtension");
    grid->addWidget(m_forExtension, 4, 0);
    auto* typeRow = new QHBoxLayout;
    typeRow->setSpacing(6);
    m_typeLabel = new QLabel(tr("Transfer ty&pe:"), this);
    m_typeLabel->setObjectName("plblTransferType");
    m_ascii = new QRadioButton(tr("&ASCII"), this);
    m_ascii->setObjectName("pradioASCII");
    m_binary = new QRadioButton(tr("&Binary"), this);
    m_binary->setObjectName("pradioBinary");
    m_typeLabel->setBuddy(m_ascii);
    typeRow->addWidget(m_typeLabel);
    typeRow->addWidget(m_ascii);
    typeRow->addWidget(m_binary);
    typeRow->addStretch(1);
    grid->addLayout(typeRow, 5, 0);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("pbtnbox");
    QPushButton* other = buttons->button(QDialogButtonBox::Open);
    other->setText(tr("Other..."));
    grid->addWidget(buttons, 6, 0);
    setTabOrder(m_list, m_forFilename);
    setTabOrder(m_forFilename, m_forExtension);
    setTabOrder(m_forExtension, m_ascii);
    setTabOrder(m_ascii, m_binary);
    if (!transferType) {
        m_typeLabel->hide();
        m_ascii->hide();
        m_binary->hide();
    }
    resize(420, 420);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &OpenWithDialog::OnDblClkProgramList);
    connect(m_forExtension, &QCheckBox::clicked, this, [this] { OnUseForExtension(); });
    connect(m_forFilename, &QCheckBox::clicked, this, [this] { OnUseForFilename(); });
    connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, [this] { OnOK(); });
    connect(other, &QPushButton::clicked, this, [this] { OnOther(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void OpenWithDialog::showEvent(QShowEvent* event)
{
    OpenWithDialogBase::showEvent(event);
    m_list->clear();
    Prepare();
}

void OpenWithDialog::OnDblClkProgramList(QTreeWidgetItem*, int)
{
    OnOK();
}

int OpenWithDialog::GetListWidth() const
{
    return m_list->width();
}

void OpenWithDialog::InsertListColumn(const QString& text, int width)
{
    m_list->setHeaderLabel(text);
    m_list->setColumnWidth(0, width);
}

int OpenWithDialog::GetListItemCount() const
{
    return m_list->topLevelItemCount();
}

int OpenWithDialog::GetListCountPerPage() const
{
    QTreeWidgetItem* top = m_list->itemAt(0, 0);
    int rowHeight = top ? m_list->visualItemRect(top).height() : 0;
    if (rowHeight <= 0)
        return 5;
    return (m_list->height() - m_list->header()->height()) / rowHeight;
}

void OpenWithDialog::SelectListItem(int index, int scrollIndex)
{
    m_list->setFocus();
    if (QTreeWidgetItem* item = m_list->topLevelItem(index))
        m_list->setCurrentItem(item);
    if (QTreeWidgetItem* item = m_list->topLevelItem(scrollIndex))
        m_list->scrollToItem(item);
}

int OpenWithDialog::InsertListItem(int index, const QString& name, const VString& path)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, name);
    QString file = QString::fromLocal8Bit(path.GetString());
    item->setIcon(0, QFileIconProvider().icon(QFileInfo(file)));
    item->setData(0, Qt::UserRole, file);
    m_list->insertTopLevelItem(index, item);
    return m_list->indexOfTopLevelItem(item);
}

VString OpenWithDialog::GetListItemData(int index) const
{
    QTreeWidgetItem* item = m_list->topLevelItem(index);
    return VString(item ? item->data(0, Qt::UserRole).toString().toLocal8Bit().constData() : "");
}

int OpenWithDialog::GetSelectedListItem(QString& name) const
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return -1;
    name = item->text(0);
    return m_list->indexOfTopLevelItem(item);
}

void OpenWithDialog::EnableASCIIButton(bool enable)
{
    m_ascii->setEnabled(enable);
}

void OpenWithDialog::EnableBinaryButton(bool enable)
{
    m_binary->setEnabled(enable);
}

void OpenWithDialog::CheckTransferTypeButton(bool ascii)
{
    (ascii ? m_ascii : m_binary)->setChecked(true);
}

void OpenWithDialog::ShowUseForExtension(bool show)
{
    m_forExtension->setVisible(show);
}

void OpenWithDialog::ShowUseForFilename(bool show)
{
    m_forFilename->setVisible(show);
}

void OpenWithDialog::UpdateUseForExtension()
{
    m_forExtension->setChecked(m_useForExtension);
}

void OpenWithDialog::UpdateUseForFilename()
{
    m_forFilename->setChecked(m_useForFilename);
}

bool OpenWithDialog::IsASCIIChecked() const
{
    return m_ascii->isChecked();
}

void OpenWithDialog::UpdateFlags(bool)
{
    m_useForExtension = m_forExtension->isChecked();
    m_useForFilename = m_forFilename->isChecked();
}

int OpenWithDialog::FindListItem(const QString& text) const
{
    for (int i = 0; i < m_list->topLevelItemCount(); i++)
        if (m_list->topLevelItem(i)->text(0).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
