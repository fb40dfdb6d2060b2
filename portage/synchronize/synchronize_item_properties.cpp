/*
 * Turns one compared item into the texts of a read-only properties page. The dialog first reduces
 * the item to two plain side records, source and target, and the page's base class formats these
 * into text members. A side with a session id is described from values the comparison already
 * holds, a side with id 0 by looking at the disk again. The page then copies the members into
 * labels it finds by object name, so the labels must be built before the page is filled.
 */
#include "portage/synchronize/synchronize_item_properties.h"

#include <sys/stat.h>

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>

#include "config/model/file_types.h"
#include "config/model/session_config.h"
#include "engine/base/app_services.h"
#include "engine/records/file_attributes.h"
#include "engine/session/session.h"
#include "engine/session/session_cache.h"
#include "engine/synchronize/comparison_cache.h"
#include "engine/synchronize/synchronize_decisions.h"
#include "foundation/base/small_utils.h"
#include "widgets/widgets/icon_manager.h"

namespace {

const unsigned kLongDate = 2;

// Formats in this machine's time zone. The result is empty when the time cannot be split into
// calendar fields or the text does not fit the 128 bytes, as strftime then returns 0.
VString LongDate(time_t seconds)
{
    char buffer[128];
    struct tm local;
    if (!localtime_r(&seconds, &local) || !strftime(buffer, sizeof buffer, "%A, %B %d, %Y %H:%M:%S", &local))
        return VString();
    return buffer;
}

// "/srv/www/index.html" gives "index.html", a path without a slash comes back whole, and one
// ending in a slash gives an empty text.
VString LastPart(const VString& path)
{
    std::string text = path.GetString();
    size_t slash = text.find_last_of('/');
    return slash == std::string::npos ? path : VString(text.substr(slash + 1).c_str());
}

// Takes what follows the last dot: "backup.tar.gz" gives "gz", ".profile" gives "profile",
// "README" and "notes." give an empty text. Pass a bare name, as a dot in a directory name would
// count too.
VString Extension(const VString& name)
{
    std::string text = name.GetString();
    size_t dot = text.rfind('.');
    return dot == std::string::npos ? VString() : VString(text.substr(dot + 1).c_str());
}

}  // namespace

VString SynchronizeFilePropertiesPageBase::SizeText(uint64_t size)
{
    QLocale locale;
    if (size < 1024)
        return VString(QString("%1 bytes").arg(size).toUtf8().constData());
    const char* units[] = {" KB", " MB", " GB", " TB"};
    double value = double(size) / 1024;
    int unit = 0;
    // 1536 becomes 1.5 and stays in KB; 1048576 becomes 1024, is divided once more and gives "1.0
    // MB". The limit of 3 keeps the index inside the four units, so larger values stay in TB.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    QString shortForm = QString::number(value, 'f', 1) + units[unit];
    return VString(QString("%1 (%2 bytes)").arg(shortForm, locale.toString(qulonglong(size))).toUtf8().constData());
}

void SynchronizeFilePropertiesPageBase::FillSide(const SynchronizeSideInfo& side, VString& host, VString& path,
                                                 VString& size, VString& date, VString& extension)
{
    VUnknownPointer<Session> session;
    if (side.sessionId)
        session = VUnknownPointer<Session>(GetSessionCache()->Find(side.sessionId));
    if (session && session->GetConfig())
        host = (std::string(session->GetConfig()->GetSessionName().GetString()) + " [" +
                session->GetHostName().GetString() + "]")
                   .c_str();
    else
        host = "<local>";
    if (side.path.IsEmpty())
        return;
    // The first side that has a path sets the name. The source is filled first, so the target's
    // name shows only when the source has no entry.
    if (name.IsEmpty())
        name = LastPart(side.path);
    if (extension.IsEmpty())
        extension = Extension(LastPart(side.path));
    path = side.path;
    if (session) {
        size = SizeText(side.knownSize);
        // In the server's time zone unless the global option asks for local
        // time; empty when the time cannot be converted.
        if (!session->FormatFileTime(side.modified, kLongDate, date))
            date = "";
        return;
    }
    // The local side as it is on disk now.
    struct stat st;
    // stat follows symbolic links, so size and date are those of the file linked to. When it
    // fails, the location is blanked and size and date are left untouched, while the name found
    // above stays.
    if (stat(side.path.GetString(), &st) != 0) {
        path = "";
        return;
    }
    size = SizeText(uint64_t(st.st_size));
    date = LongDate(st.st_mtime);
}

void SynchronizeFilePropertiesPageBase::Fill(const SynchronizeSideInfo& source, const SynchronizeSideInfo& target)
{
    // FillSide sets the name only while it is empty, so a name left from an earlier call would
    // otherwise survive.
    name = "";
    VString extension;
    FillSide(source, sourceHost, sourcePath, sourceSize, sourceDate, extension);
    FillSide(target, targetHost, targetPath, targetSize, targetDate, extension);
    QIcon icon;
    if (!extension.IsEmpty()) {
        // The type is looked up by the whole name, with "File" as fallback when there is no
        // application, no type manager or no match. The lookup is skipped when neither side yields
        // an extension.
        VFileTypeManager* types = GetApp() ? GetApp()->GetFileTypeManager() : nullptr;
        const VFileTypeDefinition* found = types ? types->FindForFileName(name.GetString()) : nullptr;
        type = found ? found->GetName() : VString("File");
    }
    if (icon.isNull())
        VIconManager::CreateStockIcon(10, icon);
    SetTypeIcon(icon, !icon.isNull());
    ShowTexts();
}

// Builds a grid with captions in column 0 and values in column 1. The object names given here are
// the keys Value searches for, and its callers dereference the result directly, so a label renamed
// here must be renamed in ShowTexts or SetTypeIcon as well.
SynchronizeFilePropertiesPage::SynchronizeFilePropertiesPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("SynchronizeFilePropertiesPage");
    setWindowTitle(tr("General"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout");
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto line = [&](const char* name, int row) {
        auto* frame = new QFrame(this);
        frame->setObjectName(name);
        frame->setFrameShape(QFrame::HLine);
        frame->setFrameShadow(QFrame::Raised);
        grid->addWidget(frame, row, 0, 1, 2);
    };
    auto caption = [&](const char* name, const char* text, int row, bool indent) {
        auto* label = new QLabel(tr(text), this);
        label->setObjectName(name);
        if (indent)
            label->setIndent(20);
        grid->addWidget(label, row, 0);
    };
    auto value = [&](const char* name, int row, bool selectable) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        // Without this QLabel would detect the format itself and could render a file name that
        // looks like HTML as markup.
        label->setTextFormat(Qt::PlainText);
        if (selectable) {
            label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
            label->setCursor(Qt::IBeamCursor);
        }
        grid->addWidget(label, row, 1);
    };
    auto* icon = new QLabel(this);
    icon->setObjectName("plblFileTypeIcon");
    grid->addWidget(icon, 0, 0);
    value("plblFilename", 0, true);
    line("frame", 1);
    caption("label_2", "Type:", 2, false);
    value("plblFileType", 2, true);
    line("frame_2", 3);
    caption("label_3", "Source:", 4, false);
    caption("label_4", "Host:", 5, true);
    value("plblSourceHost", 5, true);
    caption("label_5", "Location:", 6, true);
    value("plblSourceFilePath", 6, true);
    caption("label_6", "Size:", 7, true);
    value("plblSourceFileSize", 7, false);
    caption("label_7", "Date:", 8, true);
    value("plblSourceTimeModified", 8, true);
    line("frame_3", 9);
    caption("label_14", "Target:", 10, false);
    caption("label_9", "Host:", 11, true);
    value("plblTargetHost", 11, true);
    caption("label_11", "Location:", 12, true);
    value("plblTargetFilePath", 12, true);
    caption("label_12", "Size:", 13, true);
    value("plblTargetFileSize", 13, false);
    caption("label_10", "Date:", 14, true);
    value("plblTargetTimeModified", 14, true);
    grid->setColumnStretch(1, 1);
    // Row 15 holds no widget; it takes the spare height so that the rows above stay together at
    // the top.
    grid->setRowStretch(15, 1);
}

QLabel* SynchronizeFilePropertiesPage::Value(const char* name)
{
    return findChild<QLabel*>(name);
}

void SynchronizeFilePropertiesPage::SetTypeIcon(const QIcon& icon, bool available)
{
    QLabel* label = Value("plblFileTypeIcon");
    if (available)
        label->setPixmap(icon.pixmap(32, 32));
    label->setVisible(available);
}

void SynchronizeFilePropertiesPage::ShowTexts()
{
    const std::pair<const char*, const VString*> texts[] = {
        {"plblFileType", &type},
        {"plblFilename", &name},
        {"plblSourceHost", &sourceHost},
        {"plblSourceFilePath", &sourcePath},
        {"plblSourceFileSize", &sourceSize},
        {"plblSourceTimeModified", &sourceDate},
        {"plblTargetHost", &targetHost},
        {"plblTargetFilePath", &targetPath},
        {"plblTargetFileSize", &targetSize},
        {"plblTargetTimeModified", &targetDate},
    };
    for (const auto& text : texts)
        Value(text.first)->setText(QString::fromUtf8(text.second->GetString()));
}

// Both records keep their defaults when there is no item or it belongs to no comparison; the page
// then shows two local sides without a location.
void SynchronizePropertiesDialog::SidesOf(ComparisonItem* item, SynchronizeSideInfo& source,
                                          SynchronizeSideInfo& target)
{
    Comparison* comparison = item ? item->GetComparison() : nullptr;
    if (!comparison)
        return;
    VString sourcePath, targetPath;
    GetItemFullPaths(item, sourcePath, targetPath);
    struct Side {
        SynchronizeSideInfo& info;
        FileAttributes* attributes;
        uint32_t session;
        const VString& path;
        uint64_t known;
    } sides[2] = {
        {source, item->GetSourceAttributes(), comparison->GetSourceSessionId(), sourcePath, item->sourceSize},
        {target, item->GetTargetAttributes(), comparison->GetTargetSessionId(), targetPath, item->targetSize},
    };
    for (Side& side : sides) {
        // A local side is a session of the cache too; only remote ones name a host.
        VUnknownPointer<Session> session(side.session ? GetSessionCache()->Find(side.session) : nullptr);
        bool remote = session && session->GetConfig() && !session->GetHostName().IsEmpty();
        // An id of 0 makes FillSide read the side from disk, so it is given to a session without a
        // configuration or host name as well as to a missing one.
        side.info.sessionId = remote ? side.session : 0;
        // No attributes means that the side has no entry. The path stays empty, while the id set
        // above still lets the page name the host.
        if (!side.attributes)
            continue;
        side.info.path = side.path;
        // The size stored in the item wins; 0 counts as not known. With 0 in the item and 2048 in
        // the attributes, 2048 is kept.
        side.info.knownSize = side.known ? side.known : side.attributes->GetSize();
        side.info.modified = *side.attributes->GetModificationTime();
    }
}

SynchronizePropertiesDialog::SynchronizePropertiesDialog(ComparisonItem* item, const QString& title, QWidget* parent)
    : VDialog(parent)
{
    setObjectName("SynchronizePropertiesDialog");
    setWindowTitle(title);
    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout");
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("ptab");
    m_page = new SynchronizeFilePropertiesPage(tabs);
    tabs->addTab(m_page, tr("General"));
    grid->addWidget(tabs, 0, 0);
    auto* box = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply | QDialogButtonBox::Help, this);
    box->setObjectName("pbtnbox");
    box->button(QDialogButtonBox::Apply)->setEnabled(false);
    grid->addWidget(box, 1, 0);
    connect(box, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    SynchronizeSideInfo source, target;
    // The item is read only here, while the dialog is built. The page keeps formatted texts and no
    // pointer to the item, so later changes to it do not appear.
    SidesOf(item, source, target);
    m_page->Fill(source, target);
}
