/*
 * Describes the selected remote items and lets the user edit their mode bits through check boxes
 * or an octal field. The base class holds the data and reaches the controls through virtual calls;
 * the derived class builds the Qt form and carries data both ways in ExchangeData. A user edit
 * pulls the controls into the data, recomputes the permission and mask words, and pushes the
 * result back, while a flag keeps that push from counting as another edit. The mask says which
 * bits are decided, so a mixed selection can leave some of them open.
 */
#include "portage/dialogs/remote_properties_page.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>

#include <string>

#include "config/folder_utils.h"
#include "config/model/file_types.h"
#include "engine/base/app_services.h"
#include "engine/records/file_attributes.h"
#include "engine/session/session.h"
#include "foundation/base/small_utils.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/size_text.h"
#include "foundation/time/time_functions.h"
#include "portage/dialogs/dialog_parts.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/widgets/icon_manager.h"

namespace {

const int kFolderStockIcon = 7;

QString Tr(const char* text)
{
    return QCoreApplication::translate("RemotePropertiesPage", text);
}

// Local 8-bit is the encoding ExchangeData assumes when it turns these texts back into QString, so
// both conversions must change together.
VString TrV(const char* text)
{
    return VString(Tr(text).toLocal8Bit().constData());
}

struct BoxForm {
    const char* name;
    const char* caption;
};
// The index is the box number, shared with kBoxBits and with firstBox in BuildForm; reordering one
// means reordering all three.
const BoxForm kBoxForms[RemotePropertiesPageBase::kBoxCount] = {
    {"pchkOwnerReadable", "Readable"},  {"pchkOwnerWritable", "Writable"},  {"pchkOwnerExecutable", "Executable"},
    {"pchkGroupReadable", "Readable"},  {"pchkGroupWritable", "Writable"},  {"pchkGroupExecutable", "Executable"},
    {"pchkWorldReadable", "Readable"},  {"pchkWorldWritable", "Writable"},  {"pchkWorldExecutable", "Executable"},
    {"pchkSetUserID", "Set-User-ID"},   {"pchkSetGroupID", "Set-Group-ID"}, {"pchkSticky", "Sticky"},
};

}  // namespace

const uint32_t RemotePropertiesPageBase::kBoxBits[kBoxCount] = {0400, 0200, 0100, 040,   020,   010,
                                                               04,   02,   01,   04000, 02000, 01000};

// Loading is left to the derived constructor, because LoadSelection calls pure virtual methods
// that need the finished controls. The selection is kept by reference and must outlive the page.
RemotePropertiesPageBase::RemotePropertiesPageBase(Session* session, const VArray<FileAttributes*>& selection)
    : m_session(session), m_selection(selection)
{
}

// 1023 gives "1023 bytes"; from 1024 on, the exact count follows the rounded one in parentheses.
VString RemotePropertiesPageBase::FormatSize(uint64_t size)
{
    VString text;
    if (size < 1024) {
        text.FormatMessage(TrV("%1 bytes").GetString(), std::to_string(size).c_str());
        return text;
    }
    VString unit, grouped;
    FormatSizeText(size, unit, false, false);
    FormatGroupedNumber(size, grouped);
    text.FormatMessage(TrV("%1 (%2 bytes)").GetString(), unit.GetString(), grouped.GetString());
    return text;
}

// Fills texts, permissions and mask from the selection, then pushes them to the controls. An empty
// selection returns early and leaves both words at 0.
void RemotePropertiesPageBase::LoadSelection()
{
    unsigned int n = m_selection.GetCount();
    if (n == 0)
        return;
    const FileAttributes* first = m_selection[0];
    // The first item supplies the starting bits even where others differ, so m_permissions means
    // something only under m_mask.
    m_permissions = first->GetMode() & kAllBits;
    m_mask = kAllBits;
    if (n == 1) {
        QIcon icon;
        if (first->IsDirectory()) {
            m_texts[kType] = TrV("Directory");
            VIconManager::CreateStockIcon(kFolderStockIcon, icon);
            SetFileIcon(&icon, true);
        } else {
            VFileTypeManager* types = GetApp() ? GetApp()->GetFileTypeManager() : nullptr;
            const VFileTypeDefinition* type = types ? types->FindForFileName(first->GetName()) : nullptr;
            if (type) {
                m_texts[kType] = type->GetName();
                int index = types->IndexOf(type);
                VIconManager icons(types);
                // The icon label is shown only if the type has an index, the icon could be created
                // and it is not null; otherwise it is hidden.
                bool shown = index >= 0 && icons.CreateFileTypeIcon(index, icon) && !icon.isNull();
                SetFileIcon(shown ? &icon : nullptr, shown);
            } else {
                m_texts[kType] = TrV("File");
                SetFileIcon(nullptr, false);
            }
            m_texts[kSize] = FormatSize(first->GetSize());
        }
        m_texts[kName] = first->GetName();
        m_texts[kLocation] = first->GetParentPath();
        uint64_t time = *first->GetModificationTime();
        // The long date and the time with seconds.
        const uint32_t kLongDateFlags = 2;
        // Without a session, or when the session cannot format the time, the general formatter
        // supplies the text.
        if (!m_session || !m_session->FormatFileTime(time, kLongDateFlags, m_texts[kDate]))
            FormatFileTimeText(UInt64ToFileTime(time), 0, m_texts[kDate]);
        m_texts[kOwner] = first->GetOwner();
        m_texts[kGroup] = first->GetGroup();
    } else {
        // A bit on which some item differs from the first leaves the mask for good. Modes 0644 and
        // 0755 differ in 0111, so the mask becomes 07666 and the three Executable boxes of owner,
        // group and other start undecided.
        for (unsigned int i = 1; i < n; i++)
            m_mask &= ~((m_selection[i]->GetMode() ^ first->GetMode()) & kAllBits);
        m_texts[kName] = TrV("Multiple file selection");
        m_texts[kLocation] = first->GetParentPath();
        VString none = TrV("<not available>");
        m_texts[kType] = m_texts[kSize] = m_texts[kDate] = m_texts[kOwner] = m_texts[kGroup] = none;
        SetFileIcon(nullptr, false);
    }
    // Boxes with an undecided bit keep a third state, so the user can return to "leave as it is".
    // The others offer just on and off.
    for (int box = 0; box < kBoxCount; box++)
        SetCheckBoxTristate(box, (m_mask & kBoxBits[box]) == 0);
    UpdateCheckStates();
    UpdateOctalText();
    ExchangeData(false);
}

void RemotePropertiesPageBase::UpdateCheckStates()
{
    // State 2 means undecided and wins over whatever m_permissions holds for that bit; 1 is set
    // and 0 is clear.
    for (int box = 0; box < kBoxCount; box++)
        m_checks[box] = (m_mask & kBoxBits[box]) ? ((m_permissions & kBoxBits[box]) ? 1 : 0) : 2;
}

void RemotePropertiesPageBase::UpdateOctalText()
{
    // A number can be shown only when all twelve bits are decided; 0755 then reads "755". With any
    // bit open the field is emptied, as no single number would be true. The cast matches the "l"
    // in the format.
    if (m_mask == kAllBits)
        m_texts[kOctal].FormatMessage("%1!lo!", (unsigned long)m_permissions);
    else
        m_texts[kOctal].Empty();
}

// Rebuilds both words from nothing, so a bit whose box is undecided ends up 0 in each.
void RemotePropertiesPageBase::PermissionsFromBoxes()
{
    ExchangeData(true);
    m_permissions = 0;
    m_mask = 0;
    for (int box = 0; box < kBoxCount; box++) {
        if (m_checks[box] == 2)
            continue;
        // An unchecked box still enters the mask: it means "clear this bit", whereas state 2 means
        // "do not touch it".
        m_mask |= kBoxBits[box];
        if (m_checks[box] == 1)
            m_permissions |= kBoxBits[box];
    }
    UpdateOctalText();
    ExchangeData(false);
}

// An accepted number decides all twelve bits at once, including those that differed between the
// items. m_texts[kOctal] is not reformatted then, so the field keeps what was typed, leading zeros
// included.
bool RemotePropertiesPageBase::PermissionsFromOctal()
{
    ExchangeData(true);
    uint32_t value = 0;
    VReportMessageParams errors;
    bool parsed = ParseOctalNumber(m_texts[kOctal], kAllBits, value, errors);
    if (parsed) {
        m_permissions = value;
        m_mask = kAllBits;
        UpdateCheckStates();
    } else {
        VReportMessageBoxNoParent(errors, 0x30, nullptr);
        // The two words are still those from before the edit, so the field returns to their octal
        // form, or to empty if some bit is undecided.
        UpdateOctalText();
    }
    ExchangeData(false);
    return parsed;
}

// ExchangeData refreshes only texts and check states; the two words are already current because
// each edit updates them. Both pointers are written without a test, so neither may be null.
void RemotePropertiesPageBase::SaveResult(uint32_t* permissions, uint32_t* mask)
{
    ExchangeData(true);
    *permissions = m_permissions;
    *mask = m_mask;
}

RemotePropertiesPage::RemotePropertiesPage(bool folder, Session* session, const VArray<FileAttributes*>& selection,
                                           QWidget* parent)
    : QWidget(parent), RemotePropertiesPageBase(session, selection)
{
    // The order matters: LoadSelection writes into controls made by BuildForm, and the signals are
    // connected last so that loading does not run the handlers.
    BuildForm();
    LoadSelection();
    if (folder) {
        m_sizeLabel->hide();
        m_values[kSize]->hide();
        m_dateLabel->setText(Tr("Created:"));
    } else {
        m_timeSeparator->hide();
        m_dateLabel->setText(Tr("Date:"));
    }
    // textEdited fires for typing but not for setText, while stateChanged also fires for changes
    // made in code; the boxes therefore depend on m_updating.
    connect(m_octal, &QLineEdit::textEdited, this, &RemotePropertiesPage::OnChangePermissions);
    for (QCheckBox* box : m_boxes)
        connect(box, &QCheckBox::stateChanged, this, &RemotePropertiesPage::OnPermissionsCheckBox);
}

void RemotePropertiesPage::BuildForm()
{
    setObjectName("RemotePropertiesPage");
    QGridLayout* grid = FormGrid(this);
    auto caption = [this](const char* text) {
        auto* label = new QLabel(Tr(text), this);
        return label;
    };
    // Registers the label under its text index, which is how ExchangeData finds it. Every index
    // below kOctal needs one label.
    auto value = [this](Text which, const char* name) {
        QLabel* label = PlainLabel(name, this);
        label->setText("TextLabel");
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_values[which] = label;
        return label;
    };
    m_icon = new QLabel(this);
    m_icon->setObjectName("plblFileTypeIcon");
    m_icon->setFixedSize(32, 32);
    grid->addWidget(m_icon, 0, 0);
    grid->addWidget(value(kName, "plblFilename"), 0, 1, 1, 3);
    // The rows under the name: separator lines where the caption is null.
    struct Row {
        const char* caption;
        const char* captionName;
        Text text;
        const char* valueName;
    };
    // Separator rows carry kName only to fill the field; the name itself stands in grid row 0
    // beside the icon.
    const Row rows[] = {
        {nullptr, "line", kName, nullptr},
        {"Type:", "label", kType, "plblFileType"},
        {"Location:", "label_2", kLocation, "plblFilePath"},
        {"Size:", "plblFileSizeLabel", kSize, "plblFileSize"},
        {nullptr, "plineTimeSeparator", kName, nullptr},
        {"Date:", "plblTimeModifiedLabel", kDate, "plblTimeModified"},
        {nullptr, "line_2", kName, nullptr},
        {"Owner:", "label_3", kOwner, "plblOwner"},
        {"Group:", "label_4", kGroup, "plblGroup"},
        {nullptr, "line_3", kName, nullptr},
    };
    // The ten table rows take grid rows 1 to 10. The octal row at 11, the boxes at 12 to 15 and
    // the stretch at 16 are fixed numbers, so a row added to the table must move them too.
    int at = 1;
    for (const Row& row : rows) {
        if (!row.caption) {
            QFrame* line = SeparatorLine(row.captionName, this);
            // Wrapping one side in std::string compares characters; two plain pointers would
            // compare addresses.
            if (row.captionName == std::string("plineTimeSeparator"))
                m_timeSeparator = line;
            grid->addWidget(line, at++, 0, 1, 4);
            continue;
        }
        QLabel* label = caption(row.caption);
        label->setObjectName(row.captionName);
        // These two captions are kept because the constructor hides or rewords them.
        if (row.text == kSize)
            m_sizeLabel = label;
        else if (row.text == kDate)
            m_dateLabel = label;
        grid->addWidget(label, at, 0);
        grid->addWidget(value(row.text, row.valueName), at++, 1, 1, 3);
    }

    auto* octalRow = new QHBoxLayout;
    QLabel* attributes = caption("Attributes:");
    m_octal = new QLineEdit(this);
    m_octal->setObjectName("peditPermissionsEdit");
    attributes->setBuddy(m_octal);
    octalRow->addWidget(attributes);
    octalRow->addSpacerItem(new QSpacerItem(10, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
    octalRow->addWidget(m_octal);
    octalRow->addSpacerItem(new QSpacerItem(40, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    grid->addLayout(octalRow, 11, 0, 1, 4);

    // Rows of boxes: the special bits first, then owner, group, other.
    const char* rowCaptions[] = {"Executable:", "Owner:", "Group:", "Other:"};
    // The first box number of each displayed row: row 0 starts at box 9, the special bits, and row
    // 1 at box 0, the owner's.
    const int firstBox[] = {9, 0, 3, 6};
    QWidget* previous = m_octal;
    for (int row = 0; row < 4; row++) {
        QLabel* label = caption(rowCaptions[row]);
        label->setIndent(10);
        grid->addWidget(label, 12 + row, 0);
        for (int column = 0; column < 3; column++) {
            int box = firstBox[row] + column;
            auto* check = new QCheckBox(Tr(kBoxForms[box].caption), this);
            check->setObjectName(kBoxForms[box].name);
            m_boxes[box] = check;
            grid->addWidget(check, 12 + row, 1 + column);
            setTabOrder(previous, check);
            previous = check;
        }
        label->setBuddy(m_boxes[firstBox[row]]);
    }
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 16, 0);
    grid->setColumnStretch(3, 1);
}

void RemotePropertiesPage::SetCheckBoxTristate(int box, bool tristate)
{
    m_boxes[box]->setTristate(tristate);
}

// A null icon leaves the old pixmap in place, so callers pass show as false with it.
void RemotePropertiesPage::SetFileIcon(const QIcon* icon, bool show)
{
    if (icon && !icon->isNull())
        m_icon->setPixmap(icon->pixmap(32, 32, QIcon::Normal, QIcon::Off));
    m_icon->setVisible(show);
}

// Saving reads the octal field and the boxes; loading writes every control. m_updating is set
// throughout, since setCheckState emits stateChanged and would otherwise re-enter
// PermissionsFromBoxes with half the boxes updated.
void RemotePropertiesPage::ExchangeData(bool save)
{
    m_updating = true;
    if (save) {
        m_texts[kOctal] = m_octal->text().toLocal8Bit().constData();
        for (int box = 0; box < kBoxCount; box++) {
            Qt::CheckState state = m_boxes[box]->checkState();
            m_checks[box] = state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
        }
    } else {
        for (int i = 0; i < kOctal; i++)
            m_values[i]->setText(QString::fromLocal8Bit(m_texts[i].GetString()));
        QString octal = QString::fromLocal8Bit(m_texts[kOctal].GetString());
        // setText moves the cursor to the end, which would disturb typing in the middle of the
        // number, so equal text is left alone.
        if (m_octal->text() != octal)
            m_octal->setText(octal);
        for (int box = 0; box < kBoxCount; box++)
            m_boxes[box]->setCheckState(m_checks[box] == 1   ? Qt::Checked
                                        : m_checks[box] == 2 ? Qt::PartiallyChecked
                                                             : Qt::Unchecked);
    }
    // The flag is cleared, not restored, so one exchange must not run inside another.
    m_updating = false;
}

void RemotePropertiesPage::OnChangePermissions()
{
    if (!m_updating)
        PermissionsFromOctal();
}

void RemotePropertiesPage::OnPermissionsCheckBox()
{
    if (!m_updating)
        PermissionsFromBoxes();
}
