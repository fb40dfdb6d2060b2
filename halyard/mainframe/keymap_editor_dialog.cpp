#include "halyard/mainframe/keymap_editor_dialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/keys/keymap_functions.h"
#include "foundation/base/platform_utils.h"
#include "foundation/reports/report_message.h"
#include "widgets/choosers/file_dialog.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/result_codes.h"
#include "options/keymaps/keymap_editor_plugin.h"

namespace Halyard {

namespace {

const uint32_t kTitleLoad = 0x61000162;
const uint32_t kTitleSaveAs = 0x61000161;
const uint32_t kMessageUnableToSave = 0xE1000061;
const uint32_t kMessageSaveChanges = 0x61000062;
const uint32_t kWarningComments = 0xA137000E;
const char kFilters[] = "Keymap Files (*.key)|*.key|All Files (*.*)|*.*||";

// The wait cursor for the length of one file operation.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QString Tr(const char* text) { return QCoreApplication::translate("KeymapEditorDialog", text); }

}  // namespace

KeymapEditorDialogBase::KeymapEditorDialogBase(const char* keymapName, const char* fileName)
    : m_keymap(std::make_unique<Keymap>()), m_fileName(fileName ? fileName : "")
{
    if (keymapName && VString(keymapName) == "Custom" && !m_fileName.IsEmpty()) {
        VReportMessageParams report;
        if (!m_keymap->Load(m_fileName.GetString(), report) || report.GetCode() != 0) {
            m_loadFailure = report.GetCode();
            VReportMessageBoxNoParent(report, kBoxOk, nullptr);
        }
    }
    GetUserDataFolder(m_folder);
}

void KeymapEditorDialogBase::Open()
{
    VString path;
    if (!ChooseFile(true, kTitleLoad, m_fileName, &path))
        return;
    VReportMessageParams report;
    bool loaded;
    {
        WaitCursor wait;
        loaded = m_keymap->Load(path.GetString(), report);
    }
    if (loaded) {
        m_fileName = path;
        UpdateControls();
        if (m_keymap->HasComments())
            Ask(kWarningComments, VString(), kBoxOk);
    }
    if (report.GetCode() != 0)
        VReportMessageBox(nullptr, report, kBoxOk, nullptr);
}

bool KeymapEditorDialogBase::Write(const VString& path)
{
    WaitCursor wait;
    if (!m_keymap->Save(path.GetString()))
        return false;
    m_savedFileName = path;
    return true;
}

void KeymapEditorDialogBase::Save()
{
    if (m_fileName.IsEmpty()) {
        SaveAs();
        return;
    }
    if (Write(m_fileName)) {
        m_modified = false;
        return;
    }
    if (Ask(kMessageUnableToSave, m_fileName, kBoxOkCancel | kBoxIconWarning) == kResultOk)
        SaveAs();
}

void KeymapEditorDialogBase::SaveAs()
{
    if (m_fileName.IsEmpty())
        m_fileName = "untitled.key";
    for (;;) {
        VString path;
        if (!ChooseFile(false, kTitleSaveAs, m_fileName, &path))
            return;
        m_fileName = path;
        if (Write(path)) {
            m_modified = false;
            return;
        }
        if (Ask(kMessageUnableToSave, path, kBoxOkCancel | kBoxIconWarning) != kResultOk)
            return;
    }
}

bool KeymapEditorDialogBase::QueryClose()
{
    if (!m_modified)
        return true;
    if (m_fileName.IsEmpty()) {
        SaveAs();
        return false;
    }
    switch (Ask(kMessageSaveChanges, m_fileName, kBoxYesNoCancel | kBoxIconQuestion)) {
    case kResultYes:
        Save();
        return true;
    case kResultNo:
        return true;
    default:
        return false;
    }
}

KeymapEditorDialog::KeymapEditorDialog(const char* keymapName, const char* fileName, QWidget* parent)
    : QDialog(parent), KeymapEditorDialogBase(keymapName, fileName)
{
    setObjectName("KeymapEditorDialog");
    setWindowTitle(Tr("Keymap Editor"));
    resize(289, 146);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* group = new QGroupBox(Tr("Keymap file"), this);
    group->setObjectName("pgrpKeymap");
    auto* groupGrid = new QGridLayout(group);
    groupGrid->setSpacing(6);
    groupGrid->setContentsMargins(11, 11, 11, 11);
    m_edit = new QLineEdit(group);
    m_edit->setObjectName("peditFilename");
    m_edit->setEnabled(false);
    // Room for a usual path; a longer one scrolls to its file name.
    m_edit->setMinimumWidth(380);
    groupGrid->addWidget(m_edit, 0, 0);
    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const char* text, QWidget* owner) {
        auto* made = new QPushButton(Tr(text), owner);
        made->setObjectName(name);
        made->setAutoDefault(false);
        return made;
    };
    QPushButton* save = button("pbtnSave", "&Save", group);
    QPushButton* saveAs = button("pbtnSaveAs", "Save &As...", group);
    QPushButton* load = button("pbtnLoad", "&Load...", group);
    buttons->addWidget(save);
    buttons->addWidget(saveAs);
    buttons->addWidget(load);
    buttons->addStretch();
    groupGrid->addLayout(buttons, 1, 0);
    grid->addWidget(group, 0, 0, 1, 2);
    auto* plugins = new QVBoxLayout;
    plugins->setObjectName("playoutPlugins");
    plugins->setSpacing(6);
    m_panel = CreateKeymapEditorPlugin(true, keymapName, &GetKeymap(), this);
    plugins->addWidget(m_panel->GetWidget());
    grid->addLayout(plugins, 1, 0, 1, 2);
    QPushButton* close = button("pbtnClose", "Close", this);
    grid->addWidget(close, 2, 1);
    grid->setColumnStretch(0, 1);
    UpdateControls();
    connect(save, &QPushButton::clicked, this, &KeymapEditorDialog::OnSave);
    connect(saveAs, &QPushButton::clicked, this, &KeymapEditorDialog::OnSaveAs);
    connect(load, &QPushButton::clicked, this, &KeymapEditorDialog::OnOpen);
    connect(close, &QPushButton::clicked, this, &KeymapEditorDialog::OnClose);
    m_panel->ConnectModified(this, [this](bool modified) { OnUpdateKeymapModified(modified); });
}

void KeymapEditorDialog::OnOpen() { Open(); }

void KeymapEditorDialog::OnSave()
{
    Save();
    m_edit->setText(QString::fromUtf8(GetFileName().GetString()));
}

void KeymapEditorDialog::OnSaveAs()
{
    SaveAs();
    m_edit->setText(QString::fromUtf8(GetFileName().GetString()));
}

void KeymapEditorDialog::OnClose()
{
    if (QueryClose()) {
        done(kResultOk);
        return;
    }
    // A close that ran Save As keeps the editor open: the field names the file written.
    m_edit->setText(QString::fromUtf8(GetFileName().GetString()));
}

void KeymapEditorDialog::UpdateControls()
{
    m_edit->setText(QString::fromUtf8(GetFileName().GetString()));
    if (m_panel)
        m_panel->RefreshMappedKeys(0);
}

bool KeymapEditorDialog::ChooseFile(bool open, uint32_t title, const VString& initial, VString* path)
{
    VString titleText(MakeReportMessage(title).GetOneLineTextTrimmed());
    VFileDialog chooser(open, "key", titleText.GetString(), nullptr, "key", initial.GetString(), 0, kFilters, this);
    VString folder;
    if (GetUserDataFolder(folder))
        chooser.SetInitialDirectory(folder.GetString());
    if (chooser.DoModal() != kResultOk)
        return false;
    *path = chooser.GetPathName();
    return true;
}

int KeymapEditorDialog::Ask(uint32_t code, const VString& argument, unsigned type)
{
    VReportMessageParams message(code);
    if (!argument.IsEmpty())
        message.AddArgument(argument.GetString());
    return VReportMessageBox(this, message, type, nullptr);
}

}  // namespace Halyard
