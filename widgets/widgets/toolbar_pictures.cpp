/*
 * Finds an icon for an action: existing resource files first, then a picture drawn here, then one
 * of the style's standard icons. ActionPicture tries the files and passes the first name to
 * ToolbarPicture, which strips it to a bare name and looks it up in two tables. A drawn entry
 * holds a paint function, which Draw runs once for each pixmap size. The paint functions work in
 * grid units on a painter fresh for that size, and later shapes cover earlier ones, so the order
 * of the calls is part of the picture.
 */
#include "widgets/widgets/toolbar_pictures.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegularExpression>
#include <QStyle>

#include <cmath>
#include <initializer_list>

namespace {

// Drawn on a 32 by 32 grid and scaled to each size.
using Painter = void (*)(QPainter&);

const QColor kInk(55, 60, 70);
const QColor kBlue(40, 110, 200);
const QColor kGreen(40, 150, 70);
const QColor kRed(205, 50, 40);
const QColor kGold(230, 170, 30);
const QColor kPaper(250, 250, 245);

// The width is in grid units and scales with the picture: 2 becomes 1 pixel at size 16 and 3 at
// size 48.
QPen Ink(qreal width = 2, const QColor& color = kInk)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPolygonF Poly(std::initializer_list<QPointF> points)
{
    return QPolygonF(QVector<QPointF>(points));
}

// Leaves its thin grey pen and the paper brush set, so a caller that goes on drawing must choose
// its own.
void Page(QPainter& p, const QRectF& r)
{
    p.setPen(Ink());
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setPen(Ink(1.5, QColor(150, 155, 165)));
    for (qreal y = r.top() + 5; y < r.bottom() - 3; y += 4)
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

void Bolt(QPainter& p, qreal scale, QPointF at)
{
    p.save();
    // Moved before scaled, so that `at` counts in the caller's units, not in the bolt's.
    p.translate(at);
    p.scale(scale, scale);
    QPolygonF bolt = Poly({{18, 1}, {5, 18}, {14, 18}, {10, 31}, {27, 11}, {17, 11}, {22, 1}});
    // Divided by the scale to undo it: at 0.45 the pen is about 4.4 wide and still draws an
    // outline of 2 units.
    p.setPen(Ink(2 / scale));
    p.setBrush(kGold);
    p.drawPolygon(bolt);
    p.restore();
}

void QuickConnect(QPainter& p)
{
    Bolt(p, 1, {0, 0});
}

void Disconnect(QPainter& p)
{
    // Two cable ends pulled apart.
    p.setPen(Ink(3));
    p.drawLine(QPointF(1, 16), QPointF(6, 16));
    p.drawLine(QPointF(26, 16), QPointF(31, 16));
    p.setPen(Ink());
    p.setBrush(QColor(120, 125, 135));
    // The cables run one unit into the plugs, which are painted over their ends.
    p.drawRoundedRect(QRectF(5, 10, 7, 12), 2, 2);
    p.drawRoundedRect(QRectF(20, 10, 7, 12), 2, 2);
    p.drawLine(QPointF(12, 13), QPointF(15, 13));
    p.drawLine(QPointF(12, 19), QPointF(15, 19));
    p.setPen(Ink(2.5, kRed));
    p.drawLine(QPointF(13, 3), QPointF(19, 9));
    p.drawLine(QPointF(19, 3), QPointF(13, 9));
}

void Connect(QPainter& p)
{
    // The two cable ends joined.
    p.setPen(Ink(3));
    p.drawLine(QPointF(1, 16), QPointF(8, 16));
    p.drawLine(QPointF(24, 16), QPointF(31, 16));
    p.setPen(Ink());
    p.setBrush(kGreen);
    p.drawRoundedRect(QRectF(7, 9, 9, 14), 2, 2);
    p.drawRoundedRect(QRectF(16, 9, 9, 14), 2, 2);
}

// `y` is the height of the shaft; the head reaches 6 units to either side of it, and its tip lies
// at x = 29 or 3.
void Arrow(QPainter& p, qreal y, bool right, const QColor& color)
{
    p.setPen(Ink(3, color));
    p.setBrush(color);
    p.drawLine(QPointF(5, y), QPointF(27, y));
    QPolygonF head = right ? Poly({{29, y}, {21, y - 6}, {21, y + 6}}) : Poly({{3, y}, {11, y - 6}, {11, y + 6}});
    p.setPen(Ink(1.5, color));
    p.drawPolygon(head);
}

void Synchronize(QPainter& p)
{
    Arrow(p, 10, true, kBlue);
    Arrow(p, 22, false, kGreen);
}

void QuickSynchronize(QPainter& p)
{
    Synchronize(p);
    Bolt(p, 0.45, {17, 17});
}

void Gear(QPainter& p, QPointF centre, qreal outer)
{
    QPainterPath teeth;
    const int points = 8 * 4;   // eight teeth, each two points out and two in
    for (int i = 0; i < points; ++i) {
        // The 32 points are 11.25 degrees apart, and the half step sets the first at 5.625. Points
        // 0 and 1 lie on the outer radius, 2 and 3 on the inner: 14 and 10.08 for an outer of 14.
        // Then the next tooth begins, 45 degrees on.
        qreal angle = (i + 0.5) * 2 * 3.14159265 / points;
        qreal radius = (i % 4 < 2) ? outer : outer * 0.72;
        QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        if (i == 0)
            teeth.moveTo(point);
        else
            teeth.lineTo(point);
    }
    teeth.closeSubpath();
    p.setPen(Ink());
    p.setBrush(QColor(150, 155, 165));
    p.drawPath(teeth);
    // The hub is a disc in the paper colour, not a hole, so what lies below does not show through.
    p.setBrush(kPaper);
    p.drawEllipse(centre, outer * 0.3, outer * 0.3);
}

void Tools(QPainter& p)
{
    Gear(p, {16, 16}, 14);
}

void SessionOptions(QPainter& p)
{
    Page(p, QRectF(3, 2, 20, 27));
    Gear(p, {22, 22}, 9);
}

void Lock(QPainter& p)
{
    p.setPen(Ink(3));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: from three o'clock over the top to nine. The arc ends
    // at y = 11, where the two straight legs go on; the body, painted later, hides their feet.
    p.drawArc(QRectF(9, 3, 14, 16), 0, 180 * 16);
    p.drawLine(QPointF(9, 11), QPointF(9, 15));
    p.drawLine(QPointF(23, 11), QPointF(23, 15));
    p.setPen(Ink());
    p.setBrush(kGold);
    p.drawRoundedRect(QRectF(5, 14, 22, 16), 2, 2);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(16, 21), 2, 2);
    p.drawLine(QPointF(16, 22), QPointF(16, 26));
}

void Key(QPainter& p)
{
    p.setPen(Ink());
    p.setBrush(kGold);
    p.drawEllipse(QRectF(2, 4, 14, 14));
    p.setBrush(kPaper);
    p.drawEllipse(QRectF(6, 8, 5, 5));
    p.setPen(Ink(3.5));
    p.drawLine(QPointF(14, 15), QPointF(28, 29));
    p.setPen(Ink(3));
    p.drawLine(QPointF(22, 23), QPointF(26, 19));
    p.drawLine(QPointF(26, 27), QPointF(29, 24));
}

void Terminal(QPainter& p)
{
    p.setPen(Ink());
    p.setBrush(QColor(30, 34, 40));
    p.drawRoundedRect(QRectF(2, 4, 28, 24), 3, 3);
    p.setPen(Ink(2.5, QColor(90, 220, 110)));
    p.drawPolyline(Poly({{7, 11}, {12, 16}, {7, 21}}));
    p.drawLine(QPointF(15, 22), QPointF(23, 22));
}

void Cut(QPainter& p)
{
    p.setPen(Ink(2.5));
    p.drawLine(QPointF(10, 2), QPointF(21, 21));
    p.drawLine(QPointF(22, 2), QPointF(11, 21));
    p.setPen(Ink(2.5, kRed));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(3, 20, 9, 9));
    p.drawEllipse(QRectF(20, 20, 9, 9));
}

void Copy(QPainter& p)
{
    Page(p, QRectF(3, 2, 17, 21));
    // Drawn second, so it covers the corner of the first page.
    Page(p, QRectF(12, 9, 17, 21));
}

void Paste(QPainter& p)
{
    p.setPen(Ink());
    p.setBrush(QColor(190, 140, 80));
    p.drawRoundedRect(QRectF(3, 4, 20, 26), 2, 2);
    p.setBrush(QColor(150, 155, 165));
    p.drawRoundedRect(QRectF(8, 1, 10, 6), 1.5, 1.5);
    Page(p, QRectF(13, 11, 16, 19));
}

void Printer(QPainter& p)
{
    Page(p, QRectF(9, 2, 14, 12));
    p.setPen(Ink());
    p.setBrush(QColor(150, 155, 165));
    p.drawRoundedRect(QRectF(2, 12, 28, 12), 2, 2);
    // The sheet coming out lies over the body and is the area, x 8 to 24 and y 20 to 30, on which
    // PrintScreen and PrintSelection paint their marks.
    p.setBrush(kPaper);
    p.drawRect(QRectF(8, 20, 16, 10));
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(25, 16), 1.5, 1.5);
}

void PrintScreen(QPainter& p)
{
    Printer(p);
    p.setPen(Ink(1.5, kBlue));
    p.setBrush(QColor(30, 34, 40));
    p.drawRect(QRectF(11, 22, 10, 6));
}

void PrintSelection(QPainter& p)
{
    Printer(p);
    p.setPen(Ink(1.5, kBlue));
    p.setBrush(QColor(170, 200, 240));
    p.drawRect(QRectF(10, 23, 12, 4));
}

void Find(QPainter& p)
{
    p.setPen(Ink(2.5));
    p.setBrush(QColor(200, 225, 250));
    p.drawEllipse(QRectF(3, 3, 18, 18));
    // The lens has its centre at 12 and a radius of 9, so its rim crosses the diagonal at about
    // 18.4, just before the handle's start at 19.
    p.setPen(Ink(5));
    p.drawLine(QPointF(19, 19), QPointF(28, 28));
}

void NewTab(QPainter& p)
{
    p.setPen(Ink());
    p.setBrush(kPaper);
    p.drawPolygon(Poly({{2, 29}, {2, 6}, {5, 3}, {15, 3}, {18, 9}, {30, 9}, {30, 29}}));
    p.setPen(Ink(3, kGreen));
    p.drawLine(QPointF(16, 14), QPointF(16, 25));
    p.drawLine(QPointF(10.5, 19.5), QPointF(21.5, 19.5));
}

void Keyboard(QPainter& p)
{
    p.setPen(Ink());
    p.setBrush(QColor(150, 155, 165));
    p.drawRoundedRect(QRectF(1, 8, 30, 17), 2, 2);
    p.setBrush(kPaper);
    p.setPen(Ink(1));
    // The sixth key ends at x = 28; the long key below takes the place of a third row, 10.5 + 2 *
    // 4.5 = 19.5.
    for (int row = 0; row < 2; ++row)
        for (int key = 0; key < 6; ++key)
            p.drawRect(QRectF(3.5 + key * 4.3, 10.5 + row * 4.5, 3, 3));
    p.drawRect(QRectF(8, 19.5, 16, 3));
}

void Portage(QPainter& p)
{
    // A folder with a file going up and one coming down.
    p.setPen(Ink());
    p.setBrush(kGold);
    p.drawPolygon(Poly({{2, 29}, {2, 8}, {11, 8}, {14, 11}, {30, 11}, {30, 29}}));
    p.setPen(Ink(2.5, kBlue));
    p.drawLine(QPointF(11, 26), QPointF(11, 15));
    p.drawPolyline(Poly({{7, 19}, {11, 15}, {15, 19}}));
    p.setPen(Ink(2.5, kGreen));
    p.drawLine(QPointF(21, 15), QPointF(21, 26));
    p.drawPolyline(Poly({{17, 22}, {21, 26}, {25, 22}}));
}

// The tabs' status pictures: connected, disconnected, new input, inactivity.
void Tick(QPainter& p)
{
    // No outline, so the disc measures exactly 28 units, as in Cross and Info.
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(Ink(4.5, Qt::white));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(Poly({{9, 16.5}, {14, 21.5}, {23, 11}}));
}

void Cross(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(Ink(4.5, Qt::white));
    p.drawLine(QPointF(10.5, 10.5), QPointF(21.5, 21.5));
    p.drawLine(QPointF(21.5, 10.5), QPointF(10.5, 21.5));
}

void Info(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 9.5), 2.5, 2.5);
    p.drawRoundedRect(QRectF(13.5, 14, 5, 12), 1.5, 1.5);
}

void Clock(QPainter& p)
{
    p.setPen(Ink(2.5));
    p.setBrush(kPaper);
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setPen(Ink(3));
    // The long hand points up and the short one to the lower right, about four o'clock.
    p.drawLine(QPointF(16, 16), QPointF(16, 8));
    p.drawLine(QPointF(16, 16), QPointF(22, 19));
}

struct Drawn {
    const char* name;
    Painter paint;
};

// Names must stand here as ToolbarPicture leaves them, without hyphen, size or extension; case
// does not matter. This table is searched before kStandard, so a name in both would be drawn.
const Drawn kDrawn[] = {
    {"Connect", Connect},
    {"QuickConnect", QuickConnect},
    {"Disconnect", Disconnect},
    {"Synchronize", Synchronize},
    {"QuickSynchronize", QuickSynchronize},
    {"Tools", Tools},
    {"GlobalOptions", Tools},
    {"SessionOptions", SessionOptions},
    {"UsePgpForAllTransfers", Lock},
    {"PublicKeyAssistant", Key},
    {"Halyard", Terminal},
    {"Cut", Cut},
    {"Copy", Copy},
    {"Paste", Paste},
    {"Print", Printer},
    {"PrintScreen", PrintScreen},
    {"PrintSelection", PrintSelection},
    {"Find", Find},
    {"NewTab", NewTab},
    {"KeymapEditor", Keyboard},
    {"PublicKey", Key},
    {"Options", Tools},
    {"Portage", Portage},
    {"ok", Tick},
    {"cancel", Cross},
    {"info", Info},
    {"clock", Clock},
    {"lock", Lock},
};

struct Standard {
    const char* name;
    QStyle::StandardPixmap pixmap;
};

const Standard kStandard[] = {
    {"SessionManager", QStyle::SP_DirIcon},
    {"OpenURL", QStyle::SP_DirLinkIcon},
    {"Reconnect", QStyle::SP_BrowserReload},
    {"Refresh", QStyle::SP_BrowserReload},
    {"Stop", QStyle::SP_BrowserStop},
    {"Delete", QStyle::SP_TrashIcon},
    {"Properties", QStyle::SP_FileDialogInfoView},
    {"EditSession", QStyle::SP_FileDialogInfoView},
    {"FolderTree", QStyle::SP_DirOpenIcon},
    {"CDUp", QStyle::SP_FileDialogToParent},
    {"Log", QStyle::SP_FileDialogDetailedView},
    {"Download", QStyle::SP_ArrowDown},
    {"Upload", QStyle::SP_ArrowUp},
    {"Help", QStyle::SP_DialogHelpButton},
    // The questions' pictures beside their texts.
    {"FileUnknown", QStyle::SP_FileIcon},
    {"ReplaceFile", QStyle::SP_MessageBoxQuestion},
    {"Transfer", QStyle::SP_ArrowRight},
};

QIcon Draw(Painter paint)
{
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        // A new pixmap has undefined contents, so it is cleared before the first stroke.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 32.0, size / 32.0);
        paint(painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon ToolbarPicture(const QString& file, const QStyle* style)
{
    // "Reconnect_24.png" becomes "Reconnect" and "print-screen.png" becomes "printscreen". The
    // size goes only together with an extension: "Reconnect_24" alone stays as it is and matches
    // nothing.
    static const QRegularExpression suffix("(_\\d+)?\\.\\w+$");
    QString name = QString(file).remove(suffix).remove('-');
    for (const Drawn& drawn : kDrawn)
        if (name.compare(QLatin1String(drawn.name), Qt::CaseInsensitive) == 0)
            return Draw(drawn.paint);
    // These icons come from the style, so with a null style the names here end in the null icon;
    // the drawn ones need none.
    for (const Standard& standard : kStandard)
        if (name.compare(QLatin1String(standard.name), Qt::CaseInsensitive) == 0 && style)
            return style->standardIcon(standard.pixmap);
    return QIcon();
}

QIcon ActionPicture(const QString& prefix, const char* files, const QStyle* style)
{
    QIcon icon;
    if (files == nullptr)
        return icon;
    // Empty pieces are dropped but spaces are kept, so the list must have none around its commas.
    QStringList names = QString::fromLatin1(files).split(',', Qt::SkipEmptyParts);
    // Checked first because an icon loads its files on demand: a missing one could make it
    // non-null and bar the fallback below.
    for (const QString& file : names)
        if (QFile::exists(prefix + file))
            icon.addFile(prefix + file);
    if (icon.isNull() && !names.isEmpty())
        icon = ToolbarPicture(names.front(), style);
    return icon;
}
