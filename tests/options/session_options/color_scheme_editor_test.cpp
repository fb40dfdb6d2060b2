// The colour-scheme editor and the new-scheme name dialog, driven as a user
// drives them: rows clicked, the colour chooser answered by a script, the
// sample checked by its pixels.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QDirIterator>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "config/ini_backend.h"
#include "config/model/config_folder.h"
#include "config/model/config_library_setup.h"
#include "config/profile_store.h"
#include "widgets/environment/ui_texts.h"
#include "widgets/widget_test_support.h"
#include "options/painter/text_run_painter.h"
#include "options/screenshot_support.h"
#include "options/session_options/color_scheme_editor.h"
#include "options/session_options/new_color_scheme_dialog.h"
#include "tests/foundation/qt_test_loop.h"

namespace {

using twtest::App;

// A scheme whose eight attributes each have colours of their own.
ProfileColorScheme DistinctScheme(bool advanced)
{
    // The colours are 0x00BBGGRR. Foregrounds differ in red, from 0x10 for row 0 to 0x80 for row
    // 7; backgrounds differ in green, from 0x00F0F0F0 down to 0x00F0E9F0. A pixel's exact colour
    // therefore tells which row it belongs to and whether it is text or fill.
    ColorScheme record = NewColorScheme();
    record.advanced = advanced ? 1 : 0;
    for (int i = 0; i < 8; ++i) {
        record.foreground[i] = 0x00000010u * uint32_t(i + 1);
        record.background[i] = 0x00F0F0F0u - 0x00000100u * uint32_t(i);
    }
    ProfileColorScheme scheme(record);
    scheme.SetName("Test Scheme");
    return scheme;
}

// The sample painter's calls.
struct PainterCall {
    uint32_t foreground, background;
    unsigned style;
    QString text;
};
// RecordingPainter is a plain function with no place for a pointer to the test, so the calls are
// kept in one list shared by the tests. It must be cleared before a test counts on its contents.
std::vector<PainterCall>& Calls()
{
    static std::vector<PainterCall> calls;
    return calls;
}
// Draws nothing and notes the arguments that the style test looks at. The return value is the
// text's width, as if the run had been drawn.
int RecordingPainter(const QFontMetrics& metrics, QPainter*, uint32_t foreground, uint32_t background,
                     unsigned style, int, int, int, const QString& text)
{
    Calls().push_back({foreground, background, style, text});
    return metrics.horizontalAdvance(text);
}

// Installs a painter for one test; none afterwards.
class PainterScope {
public:
    // Clearing the list drops calls left by an earlier test. Declare the scope before the Editor,
    // so that the editor, destroyed first, never paints after its painter is gone.
    explicit PainterScope(SamplePainter painter)
    {
        ConfigLibraryProviders providers;
        providers.painter = painter;
        InitConfigLibrary(0, providers);
        Calls().clear();
    }
    // Leaves no sample painter installed, which WithoutAPainterTheNamesAreStillDrawn asserts
    // before it starts.
    ~PainterScope() { ShutdownConfigUiLibrary(); }
};

// The editor shown, with its widgets.
struct Editor {
    // The comma expression calls App() before the dialog is built, because a QWidget needs a
    // running QApplication. The default interval is in milliseconds. The widgets are looked up by
    // object name, and a renamed one would give a null pointer here.
    explicit Editor(const ProfileColorScheme& scheme, int32_t interval = 530) : dialog((App(), scheme), interval, nullptr)
    {
        dialog.show();
        twtest::UntilShown(&dialog);
        combo = dialog.findChild<QComboBox*>("pcomboAttribute");
        list = dialog.findChild<QListWidget*>("plistSamples");
        foreground = dialog.findChild<QPushButton*>("pbtnForeground");
        background = dialog.findChild<QPushButton*>("pbtnBackground");
        advanced = dialog.findChild<QCheckBox*>("pchkAdvanced");
        bold = dialog.findChild<QCheckBox*>("pchkBold");
        underline = dialog.findChild<QCheckBox*>("pchkUnderline");
        blink = dialog.findChild<QCheckBox*>("pchkBlink");
    }
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = {})
    {
        // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to
        // the list. With Qt::ControlModifier the row joins the selection; without it the row
        // replaces it.
        QRect rect = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rect.center());
    }
    // Rows come out in ascending order whatever the order of the clicks, so tests can compare with
    // a fixed list.
    std::vector<int> Selected() const
    {
        std::vector<int> rows;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->isSelected())
                rows.push_back(i);
        return rows;
    }
    // The sample list's pixels, its text in the list's own face drawn without
    // anti-aliasing: a thin face (the stand-in some desktops give for Courier
    // New) leaves hardly a pixel of the text's colour once smoothed, and the
    // rows are checked by colour. Screenshots keep the smoothed text.
    QImage Sample()
    {
        QFont font = list->font();
        // The changed font stays on the list, so two samples taken from one editor can be compared
        // pixel by pixel.
        font.setStyleStrategy(QFont::NoAntialias);
        list->setFont(font);
        list->viewport()->repaint();
        return list->viewport()->grab().toImage();
    }
    // Gives a reference to the record being edited. A test that needs the state before an edit
    // takes a copy first, as SelectionAndColours does.
    const ColorScheme& Record() const { return dialog.Scheme().GetValue(); }

    // Declared ahead of the widget pointers, which point to children of this dialog and are valid
    // only as long as it lives.
    ColorSchemesDialog dialog;
    QComboBox* combo;
    QListWidget* list;
    QPushButton* foreground;
    QPushButton* background;
    QCheckBox* advanced;
    QCheckBox* bold;
    QCheckBox* underline;
    QCheckBox* blink;
};

// The low byte is red: 0x00604020 becomes QColor(0x20, 0x40, 0x60).
QColor Rgb(uint32_t colorRef) { return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF); }

// Answers the colour chooser: records its starting colour, then picks the
// colour or cancels (an invalid colour).
class ChooserScript {
public:
    explicit ChooserScript(QColor answer)
        : watch_([this, answer](QDialog* modal) {
              auto* chooser = qobject_cast<QColorDialog*>(modal);
              if (!chooser) {
                  ADD_FAILURE() << "expected the colour chooser";
                  // An unexpected modal window is closed as well as reported; left open, it would
                  // hold up the click that opened it.
                  modal->reject();
                  return;
              }
              starts.push_back(chooser->currentColor());
              if (!answer.isValid()) {
                  chooser->reject();
                  return;
              }
              chooser->setCurrentColor(answer);
              chooser->accept();
          })
    {
    }
    // Declared before watch_, whose callback appends to it. The vector thus exists before the
    // watch starts and is destroyed after the watch has ended.
    std::vector<QColor> starts;

private:
    twtest::ModalWatch watch_;
};

TEST(ColorSchemeEditor, BasicsTitleRowsHeightAndFlags)
{
    Editor e(DistinctScheme(false));
    EXPECT_EQ(e.dialog.windowTitle(), "Color Scheme: Test Scheme");
    ASSERT_EQ(e.combo->count(), 2);
    ASSERT_EQ(e.list->count(), 2);
    EXPECT_EQ(e.combo->itemText(1), "Bold");
    EXPECT_EQ(e.list->item(0)->text(), "Normal");
    int row = e.list->sizeHintForRow(0);
    // The height is fixed for eight rows even while two are shown, so switching to advanced needs
    // no resizing. With rows of 16 and a spacing of 1 it is 8 * (16 + 2) + 4 = 148.
    EXPECT_EQ(e.list->height(), 8 * (row + 2 * e.list->spacing()) + 4);

    // Edits of the two rows shown leave the other six attributes alone.
    ProfileColorScheme before = DistinctScheme(false);
    {
        // One script answers both clicks below. Red 0x12, green 0x34 and blue 0x56 are stored with
        // red lowest, as 0x00563412.
        ChooserScript script(QColor(0x12, 0x34, 0x56));
        e.ClickRow(1);
        e.foreground->click();
        e.background->click();
    }
    EXPECT_EQ(e.Record().foreground[1], 0x00563412u);
    EXPECT_EQ(e.Record().background[1], 0x00563412u);
    for (int i = 2; i < 8; ++i) {
        EXPECT_EQ(e.Record().foreground[i], before.foreground[i]) << i;
        EXPECT_EQ(e.Record().background[i], before.background[i]) << i;
    }

    // Each effect box sets its flag to 1 and back to 0.
    struct FlagBox {
        QCheckBox* box;
        // A pointer to member lets one loop read a different flag of the record for each box.
        const uint8_t ColorScheme::*flag;
    };
    for (const FlagBox& f : {FlagBox{e.bold, &ColorScheme::overstrikeBold},
                             FlagBox{e.underline, &ColorScheme::showUnderline},
                             FlagBox{e.blink, &ColorScheme::blink}}) {
        // setChecked signals only a real change. Going off and then on guarantees at least one
        // change, whatever state the box started in.
        f.box->setChecked(false);
        EXPECT_EQ(e.Record().*f.flag, 0) << f.box->objectName().toStdString();
        f.box->setChecked(true);
        EXPECT_EQ(e.Record().*f.flag, 1) << f.box->objectName().toStdString();
    }
}

TEST(ColorSchemeEditor, AdvancedOffKeepsBoldButNotUnderline)
{
    struct Case {
        const char* name;
        int chosen;
        int after;
    };
    // Without advanced only rows 0 and 1 remain. Underline, row 2, disappears and the choice falls
    // back to Normal, row 0; Bold, row 1, still exists and stays chosen.
    for (const Case& c : {Case{"underline", 2, 0}, Case{"bold", 1, 1}}) {
        Editor e(DistinctScheme(true));
        ASSERT_EQ(e.list->count(), 8) << c.name;
        e.combo->setCurrentIndex(c.chosen);
        // Choosing in the combo box also selects the row in the list, and the two must still agree
        // after the rows have been removed.
        EXPECT_EQ(e.Selected(), std::vector<int>{c.chosen}) << c.name;
        e.advanced->setChecked(false);
        EXPECT_EQ(e.Record().advanced, 0) << c.name;
        EXPECT_EQ(e.list->count(), 2) << c.name;
        EXPECT_EQ(e.combo->currentIndex(), c.after) << c.name;
        EXPECT_EQ(e.Selected(), std::vector<int>{c.after}) << c.name;
        e.advanced->setChecked(true);
        EXPECT_EQ(e.list->count(), 8) << c.name;
    }
}

TEST(ColorSchemeEditor, SelectionAndColours)
{
    const QColor kChosen(0x20, 0x40, 0x60);
    const uint32_t kChosenRef = 0x00604020u;
    // A default-constructed QColor is invalid, which ChooserScript takes as the order to cancel.
    const QColor kCancel;
    struct Case {
        const char* name;
        std::function<void(Editor&)> prepare;   // before the chooser opens
        bool foreground;
        QColor answer;
        QColor expectedStart;
        std::vector<int> changed;   // rows whose colour becomes the answer
    };
    ProfileColorScheme base = DistinctScheme(true);
    const Case cases[] = {
        {"two rows of different foregrounds start grey",
         [](Editor& e) {
             e.ClickRow(1);
             e.ClickRow(3, Qt::ControlModifier);
         },
         true, kChosen, QColor(0xC0, 0xC0, 0xC0), {1, 3}},
        {"two rows of one background start at it",
         [](Editor& e) {
             e.ClickRow(2);
             e.ClickRow(5, Qt::ControlModifier);
         },
         false, kChosen, Rgb(base.background[2]), {2, 5}},
        {"a cancelled chooser changes nothing", [](Editor& e) { e.ClickRow(4); }, true, kCancel,
         Rgb(base.foreground[4]), {}},
        {"the starting colour again changes nothing", [](Editor& e) { e.ClickRow(4); }, true,
         Rgb(base.foreground[4]), Rgb(base.foreground[4]), {}},
        {"a new normal background sets the list's base", [](Editor& e) { e.ClickRow(0); }, false, kChosen,
         Rgb(base.background[0]), {0}},
    };
    for (const Case& c : cases) {
        // Each case works on its own copy, so the shared background set below does not leak into
        // the next one.
        ProfileColorScheme scheme = base;
        // The case is recognised by words in its name, here and again at the end of the loop, so
        // rewording a name can switch its special handling off.
        if (std::string(c.name).find("one background") != std::string::npos) {
            // Rows 2 and 5 share a background.
            scheme.background[5] = scheme.background[2];
        }
        Editor e(scheme);
        c.prepare(e);
        if (e.Selected().size() > 1) {
            // Several rows: the combo box shows none, the swatches stay.
            EXPECT_EQ(e.combo->currentIndex(), -1) << c.name;
        }
        QImage swatchBefore = (c.foreground ? e.foreground : e.background)->icon().pixmap(16, 16).toImage();
        // A copy and not a reference, since the clicks below change the record it is compared
        // with.
        ColorScheme before = e.Record();
        {
            ChooserScript script(c.answer);
            (c.foreground ? e.foreground : e.background)->click();
            ASSERT_EQ(script.starts.size(), 1u) << c.name;
            // The chooser opens at the colour the selected rows share, or at grey 0xC0C0C0 when
            // they differ. Rows 1 and 3 have foregrounds 0x20 and 0x40, so that case starts grey.
            EXPECT_EQ(script.starts[0], c.expectedStart) << c.name;
        }
        std::vector<int> rows = e.Selected();
        // A change needs a valid answer that differs from the starting colour. Row 4 starts at red
        // 0x50; answering with the same red gives false, and so does cancelling.
        bool expectChange = !c.changed.empty() || (c.answer.isValid() && c.answer != c.expectedStart);
        for (int i = 0; i < 8; ++i) {
            uint32_t now = c.foreground ? e.Record().foreground[i] : e.Record().background[i];
            uint32_t was = c.foreground ? before.foreground[i] : before.background[i];
            bool selected = std::find(rows.begin(), rows.end(), i) != rows.end();
            // Rows outside the selection must keep their old colour in each case, and selected
            // rows too when no change is expected.
            EXPECT_EQ(now, expectChange && selected ? kChosenRef : was) << c.name << " row " << i;
        }
        // Pixel (7, 7) lies well inside the black frame, so it shows the fill.
        QImage swatch = (c.foreground ? e.foreground : e.background)->icon().pixmap(16, 16).toImage();
        if (expectChange)
            EXPECT_EQ(QColor(swatch.pixel(7, 7)), kChosen) << c.name;
        else
            EXPECT_EQ(swatch, swatchBefore) << c.name;
        if (std::string(c.name).find("normal background") != std::string::npos) {
            // The list's base colour is row 0's background. Highlight has to follow it, or
            // selected rows would show a colour that is not in the scheme.
            EXPECT_EQ(e.list->palette().color(QPalette::Base), kChosen);
            EXPECT_EQ(e.list->palette().color(QPalette::Highlight), kChosen);
        }
    }
}

TEST(ColorSchemeEditor, ComboKeepsAMultipleSelectionAndEmptySpaceKeepsIt)
{
    Editor e(DistinctScheme(true));
    e.ClickRow(1);
    EXPECT_EQ(e.combo->currentIndex(), 1);
    // Taken while row 1 alone is selected, as the reference for the swatches after row 3 joins.
    QImage foreground = e.foreground->icon().pixmap(16, 16).toImage();
    QImage background = e.background->icon().pixmap(16, 16).toImage();
    e.ClickRow(3, Qt::ControlModifier);
    ASSERT_EQ(e.Selected(), (std::vector<int>{1, 3}));
    // The combo box shows none; the swatches stay row 1's.
    EXPECT_EQ(e.combo->currentIndex(), -1);
    EXPECT_EQ(e.foreground->icon().pixmap(16, 16).toImage(), foreground);
    EXPECT_EQ(e.background->icon().pixmap(16, 16).toImage(), background);
    // With several rows selected, a choice in the combo box must not collapse the selection to
    // that one row.
    e.combo->setCurrentIndex(3);
    EXPECT_EQ(e.Selected(), (std::vector<int>{1, 3}));
    // Below the last row.
    QRect last = e.list->visualItemRect(e.list->item(7));
    // Makes sure there is empty space under row 7. Without it the click below would land on a row
    // and test something else.
    ASSERT_LT(last.bottom() + 2, e.list->viewport()->height());
    QTest::mouseClick(e.list->viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 2));
    EXPECT_EQ(e.Selected(), (std::vector<int>{1, 3}));
    // A plain click on one row makes it the only one, shown in the combo box.
    e.ClickRow(6);
    EXPECT_EQ(e.Selected(), std::vector<int>{6});
    EXPECT_EQ(e.combo->currentIndex(), 6);
}

TEST(ColorSchemeEditor, SwatchIsFramedSixteenSquare)
{
    Editor e(DistinctScheme(true));
    e.ClickRow(5);
    QImage swatch = e.background->icon().pixmap(16, 16).toImage();
    ASSERT_EQ(swatch.size(), QSize(16, 16));
    QColor fill = Rgb(DistinctScheme(true).background[5]);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The frame is a 15-pixel square from 0 to 14, and the last column and row are left as
            // fill: (14, 3) is black, (15, 3) has the fill colour.
            bool frame = (x == 0 || y == 0 || x == 14 || y == 14) && x <= 14 && y <= 14;
            EXPECT_EQ(QColor(swatch.pixel(x, y)), frame ? QColor(Qt::black) : fill) << x << "," << y;
        }
}

// Pixels of the list image inside the row's rectangle that have the colour.
int CountColour(const QImage& image, const QRect& rect, QColor colour)
{
    // Counts exact matches, which is why Sample switches anti-aliasing off. QRect's bottom() and
    // right() are the last pixels inside, hence the <= in both loops. The rectangle must lie
    // within the image.
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (QColor(image.pixel(x, y)) == colour)
                ++count;
    return count;
}

TEST(ColorSchemeEditor, SampleRowsAreFilledFramedAndStyled)
{
    PainterScope painter(DrawTextRun);
    ProfileColorScheme scheme = DistinctScheme(true);
    // Blinking is off, so the text of rows 4 to 7 is present in the picture whatever the phase.
    scheme.blink = 0;
    Editor e(scheme);
    e.combo->setCurrentIndex(3);
    QImage image = e.Sample();
    for (int row = 0; row < 8; ++row) {
        QRect r = e.list->visualItemRect(e.list->item(row));
        QColor fill = Rgb(scheme.background[row]);
        // Text pixels in the row's foreground.
        EXPECT_GT(CountColour(image, r, Rgb(scheme.foreground[row])), 10) << row;
        // Row 0's fill is the list's base; row 3 has the frame.
        if (row == 0 || row == 3)
            continue;
        // The fill: 3 right of the left edge, 1 below the top, 4 less high.
        EXPECT_EQ(QColor(image.pixel(r.left() + 3, r.top() + 1)), fill) << row;
        EXPECT_EQ(QColor(image.pixel(r.left() + 3, r.bottom() - 3)), fill) << row;
        // This and the next two checks look one pixel outside the fill, where the list's base
        // shows. The base is row 0's background, which differs from the other rows' fills; row 0
        // itself could not be checked this way.
        EXPECT_NE(QColor(image.pixel(r.left() + 2, r.top() + 1)), fill) << row;
        EXPECT_NE(QColor(image.pixel(r.left() + 3, r.top())), fill) << row;
        EXPECT_NE(QColor(image.pixel(r.left() + 3, r.bottom() - 2)), fill) << row;
    }
    // The selected row's 2-pixel frame in its text colour.
    QRect r = e.list->visualItemRect(e.list->item(3));
    QColor text = Rgb(scheme.foreground[3]);
    for (QPoint p : {QPoint(r.left() + 2, r.top() + 2), QPoint(r.left() + 3, r.top() + 3),
                     QPoint(r.right() - 2, r.bottom() - 2), QPoint(r.right() - 3, r.center().y())})
        EXPECT_EQ(QColor(image.pixel(p)), text) << p.x() << "," << p.y();
    // One pixel further in than the frame's second line, so a frame three pixels thick would fail
    // here.
    EXPECT_NE(QColor(image.pixel(r.left() + 4, r.top() + 4)), text);
}

TEST(ColorSchemeEditor, ThePainterGetsTheStyleOfEachRow)
{
    PainterScope painter(RecordingPainter);
    struct Case {
        const char* name;
        bool overstrike;
        bool underline;
        int row;
        unsigned style;
    };
    // The cases show how the style adds up: overstrike gives 8 and underline gives 1, so row 3
    // with both gets 9. Row 0 gets 0 even with both flags on, because the flags count only for
    // rows that have the attribute.
    for (const Case& c : {Case{"bold underline, both on", true, true, 3, 9},
                          Case{"bold underline, overstrike off", false, true, 3, 1},
                          Case{"normal", true, true, 0, 0}, Case{"bold only", true, false, 3, 8}}) {
        ProfileColorScheme scheme = DistinctScheme(true);
        scheme.overstrikeBold = c.overstrike;
        scheme.showUnderline = c.underline;
        Editor e(scheme);
        // Showing the editor may already have painted the rows. Clearing here leaves just the
        // calls made by the sample below.
        Calls().clear();
        e.Sample();
        const PainterCall* call = nullptr;
        // Calls are matched to rows by the attribute name drawn, and the last match is kept if a
        // row was painted more than once.
        for (const PainterCall& each : Calls())
            if (each.text == SchemeAttributeName(c.row))
                call = &each;
        ASSERT_TRUE(call) << c.name;
        EXPECT_EQ(call->style, c.style) << c.name;
        // The painter receives 0x00RRGGBB and not the scheme's byte order. Row 3's foreground
        // 0x00000040 arrives as 0x00400000, and the mask drops the alpha byte of the QRgb.
        EXPECT_EQ(call->foreground, (ColorRefToQRgb(scheme.foreground[c.row]) & 0xFFFFFFu)) << c.name;
    }
}

TEST(ColorSchemeEditor, BlinkChangesOnlyTheBlinkRowsText)
{
    PainterScope painter(DrawTextRun);
    for (bool blink : {true, false}) {
        ProfileColorScheme scheme = DistinctScheme(true);
        scheme.blink = blink;
        // At 60000 ms the timer does not fire while the test is running, so the phase changes only
        // through the call below.
        Editor e(scheme, 60000);
        // The timer runs whether or not the scheme blinks.
        auto* timer = e.dialog.findChild<QTimer*>();
        ASSERT_TRUE(timer);
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 60000);
        QImage first = e.Sample();
        bool phase = e.dialog.BlinkPhase();
        // Calls the timer's slot by name. The dialog lives in this thread, so the slot has run by
        // the time the call returns.
        QMetaObject::invokeMethod(&e.dialog, "OnBlinkTimer");
        EXPECT_NE(e.dialog.BlinkPhase(), phase);
        QImage second = e.Sample();
        if (!blink) {
            // The phase has still flipped, as checked above; with the flag off it must not affect
            // the picture.
            EXPECT_EQ(first, second);
            continue;
        }
        for (int y = 0; y < first.height(); ++y)
            for (int x = 0; x < first.width(); ++x) {
                if (first.pixel(x, y) == second.pixel(x, y))
                    continue;
                QModelIndex index = e.list->indexAt(QPoint(x, y));
                ASSERT_TRUE(index.isValid()) << x << "," << y;
                // Bit 4 of the row number marks the blinking attributes: rows 4 to 7 have it, rows
                // 0 to 3 do not. A changed pixel anywhere else fails the test, as does one below
                // the last row.
                ASSERT_TRUE(index.row() & 4) << "row " << index.row() << " changed at " << x << "," << y;
            }
        for (int row = 4; row < 8; ++row) {
            QRect r = e.list->visualItemRect(e.list->item(row));
            EXPECT_GT(CountColour(first, r, Rgb(scheme.foreground[row])), 10) << row;
            // In the other phase the text is gone completely, not just dimmed, so no pixel of its
            // colour may remain.
            EXPECT_EQ(CountColour(second, r, Rgb(scheme.foreground[row])), 0) << row;
        }
    }
}

TEST(ColorSchemeEditor, TheTimerTogglesThePhaseEveryInterval)
{
    Editor e(DistinctScheme(true), 40);
    bool phase = e.dialog.BlinkPhase();
    // Two waits are needed: the first proves that the timer fires, the second that the next firing
    // switches back. Each returns as soon as its condition holds, so the 2000 ms are reached only
    // on failure.
    EXPECT_TRUE(QTest::qWaitFor([&] { return e.dialog.BlinkPhase() != phase; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return e.dialog.BlinkPhase() == phase; }, 2000));
}

TEST(ColorSchemeEditor, WithoutAPainterTheNamesAreStillDrawn)
{
    // The test means something only with no painter installed. This stops it if another test has
    // left one behind.
    ASSERT_EQ(GetSamplePainter(), nullptr);
    ProfileColorScheme scheme = DistinctScheme(true);
    Editor e(scheme);
    QImage image = e.Sample();
    for (int row = 0; row < 8; ++row) {
        QRect r = e.list->visualItemRect(e.list->item(row));
        EXPECT_GT(CountColour(image, r, Rgb(scheme.foreground[row])), 10) << row;
        EXPECT_EQ(QColor(image.pixel(r.left() + 3, r.top() + 1)), Rgb(scheme.background[row])) << row;
    }
}

TEST(ColorSchemeEditor, OkGivesTheEditCancelLeavesTheCallersScheme)
{
    App();
    // The process's store is an empty folder, which stays empty.
    twtest::ConfigFolder folder;
    // The editor would store through this factory. Pointing it at an empty folder makes any write
    // show up as a file.
    VIniFileStoreFactory* saved = SetIniFileStoreFactory(&folder.Factory());
    for (bool ok : {true, false}) {
        ProfileColorScheme scheme = DistinctScheme(true);
        // Inside the loop this name hides the factory pointer called saved above. The call after
        // the loop sees the outer one again.
        ColorScheme saved = scheme.GetSaved();
        // RunColorSchemeEditor blocks until the dialog closes, so the user's part is queued before
        // it is called. ok is captured by value because the lambda runs later.
        twtest::Later([ok] {
            auto* dialog = twtest::FindShown<ColorSchemesDialog>();
            ASSERT_TRUE(dialog);
            dialog->findChild<QCheckBox*>("pchkBold")->click();
            {
                ChooserScript script(QColor(0x01, 0x02, 0x03));
                dialog->findChild<QPushButton*>("pbtnForeground")->click();
            }
            auto* box = dialog->findChild<QDialogButtonBox*>("pbtnOkCancel");
            box->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        EXPECT_EQ(RunColorSchemeEditor(scheme, 530, nullptr), ok ? 1 : 2);
        EXPECT_STREQ(scheme.GetName().GetString(), "Test Scheme");
        EXPECT_EQ(scheme.overstrikeBold, ok ? 0 : 1) << ok;
        // The same for OK and Cancel: OK changes the scheme's current values, while its saved
        // values stay as they were until something else stores them.
        EXPECT_TRUE(scheme.GetSaved() == saved) << ok;
    }
    // Put back before the function ends, because the temporary factory belongs to folder, which is
    // destroyed on return.
    SetIniFileStoreFactory(saved);
    QDirIterator files(QString::fromStdString(folder.Path()), QDir::Files, QDirIterator::Subdirectories);
    // GoogleTest evaluates the streamed message only on failure, so next() is called only when
    // there is a file to name.
    EXPECT_FALSE(files.hasNext()) << files.next().toStdString();
}

TEST(NewColorSchemeDialog, NameAsTypedOrNothing)
{
    App();
    struct Case {
        const char* name;
        std::function<void(NewColorSchemeDialog*)> end;
        int result;
        const char* expected;
    };
    const Case cases[] = {
        {"ok keeps blanks",
         [](NewColorSchemeDialog* d) {
             d->findChild<QDialogButtonBox*>("pbtnOkCancel")->button(QDialogButtonBox::Ok)->click();
         },
         1, "  Dark \"Sea\"  "},
        {"cancel",
         [](NewColorSchemeDialog* d) {
             d->findChild<QDialogButtonBox*>("pbtnOkCancel")->button(QDialogButtonBox::Cancel)->click();
         },
         2, ""},
        {"close button", [](NewColorSchemeDialog* d) { d->close(); }, 2, ""},
    };
    for (const Case& c : cases) {
        twtest::Later([&c] {
            auto* dialog = twtest::FindShown<NewColorSchemeDialog>();
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), "New Color Scheme");
            auto* edit = dialog->findChild<QLineEdit*>("peditColorSchemeName");
            // The name is typed in the cancel cases as well, so their empty result shows that
            // typed text is discarded.
            QTest::keyClicks(edit, "  Dark \"Sea\"  ");
            c.end(dialog);
        });
        // Starts non-empty, so that a cancelled dialog has to clear the caller's string and not
        // merely leave it alone.
        VString name("left over");
        EXPECT_EQ(RunNewColorSchemeDialog(name, nullptr), c.result) << c.name;
        EXPECT_STREQ(name.GetString(), c.expected) << c.name;
    }
}

TEST(ColorSchemeName, TheStoreCannotHoldEveryName)
{
    App();
    struct Case {
        const char* name;
        bool accepted;
        uint32_t code;
        const char* text;
    };
    // Blanks around a name are accepted, but a name of nothing else counts as missing. A printable
    // illegal character is quoted as it is, a control character by its code, such as 0x0A for a
    // newline.
    const Case cases[] = {
        {"Dark Sea", true, 0, ""},
        {"  Dark Sea  ", true, 0, ""},
        {"", false, 0xE138000A, "The color scheme name must be specified."},
        {"   ", false, 0xE138000A, "The color scheme name must be specified."},
        {"Dark \"Sea\"", false, 0xE138000B, "The color scheme name contains an illegal character: ' \" '."},
        {"Dark\nSea", false, 0xE138000B, "The color scheme name contains an illegal character: ' 0x0A '."},
        {"Dark\tSea", false, 0xE138000B, "The color scheme name contains an illegal character: ' 0x09 '."},
    };
    for (const Case& c : cases) {
        // The watch must be in place before the check is called, so that a message box is seen and
        // answered with OK.
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        EXPECT_EQ(CheckColorSchemeName(c.name), c.accepted) << c.name;
        // An accepted name gets 30 ms in which an unwanted message box could still appear. After a
        // refusal it is enough to let pending events run.
        QTest::qWait(c.accepted ? 30 : 0);
        EXPECT_EQ(watch.seen().shown, !c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(watch.seen().code, c.code) << c.name;
            EXPECT_EQ(watch.seen().text.trimmed(), c.text) << c.name;
        }
    }
}

// Run in a child process on the Xvfb display by the test below.
TEST(ColorSchemeEditorScreen, DISABLED_Shots)
{
    PainterScope painter(DrawTextRun);
    {
        // In a block of its own, so that the basic editor is gone before the advanced one opens.
        Editor e(DistinctScheme(false));
        twtest::UntilShown(&e.dialog);
        twtest::SaveScreenshot(&e.dialog, "color_scheme_editor_basic");
    }
    ProfileColorScheme scheme = DistinctScheme(true);
    scheme.blink = 1;
    // The long interval keeps the timer from changing the phase between the two pictures. The slot
    // call below changes it instead, so the pictures have a known difference.
    Editor e(scheme, 60000);
    e.ClickRow(1);
    e.ClickRow(5, Qt::ControlModifier);
    // Rows 5 and 6 blink and row 1 does not, so the later picture shows both kinds within one
    // selection.
    e.ClickRow(6, Qt::ControlModifier);
    twtest::UntilShown(&e.dialog);
    twtest::SaveScreenshot(&e.dialog, "color_scheme_editor_advanced_selection");
    QMetaObject::invokeMethod(&e.dialog, "OnBlinkTimer");
    twtest::UntilShown(&e.dialog);
    twtest::SaveScreenshot(&e.dialog, "color_scheme_editor_blink_phase");
    NewColorSchemeDialog name(nullptr);
    name.show();
    QTest::keyClicks(name.findChild<QLineEdit*>("peditColorSchemeName"), "Dark Sea");
    twtest::UntilShown(&name);
    twtest::SaveScreenshot(&name, "new_color_scheme_dialog");
}

TEST(ColorSchemeEditorScreen, ScreenshotsUnderXvfb)
{
    // The filter and the picture names have to match the test above and its SaveScreenshot calls.
    twtest::RunScreenshotsUnderXvfb("ColorSchemeEditorScreen.DISABLED_Shots",
                                    {"color_scheme_editor_basic", "color_scheme_editor_advanced_selection",
                                     "color_scheme_editor_blink_phase", "new_color_scheme_dialog"});
}

}  // namespace
