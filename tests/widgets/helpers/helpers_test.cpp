/*
 * Checks the small widget helpers one group at a time: text shortening, input validators, font
 * records, combo filling, rectangles and margins, the shared printer, port and string conversion,
 * shortcuts and core file set-up. Tests that build widgets call twtest::App() first, because Qt
 * widgets need a live application object. Input checks on a line edit go through RunValidator,
 * which watches for the message box and returns what was seen as a Refusal. Margin rules run
 * against LetterMargins, whose page figures are fixed. The printer and core file tests touch
 * process-wide state, and the latter puts back the limit and folder it found.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QShortcut>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSpinBox>
#include <QVBoxLayout>

#include <sys/resource.h>

#include <string>
#include <vector>

#include "foundation/base/platform_utils.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/istring.h"
#include "support/temp_dir.h"
#include "foundation/text/string_array.h"
#include "widgets/helpers/action_shortcut.h"
#include "widgets/helpers/combo_helpers.h"
#include "config/model/core_files.h"
#include "widgets/helpers/font_conversion.h"
#include "widgets/helpers/geometry.h"
#include "widgets/helpers/margin_validator.h"
#include "widgets/helpers/port_text.h"
#include "widgets/helpers/shared_printer.h"
#include "widgets/helpers/string_bridges.h"
#include "widgets/helpers/text_elide.h"
#include "widgets/helpers/validators.h"
#include "widget_test_support.h"

namespace {

TEST(ElideText, ShortensThePathStepByStepAsTheFieldNarrows)
{
    twtest::App();
    QLabel label;
    const char* path = "/home/user/projects/site/docs/readme.txt";
    EXPECT_EQ(ElideTextForWidget(&label, VString("fits")), "fits") << "wide enough";
    // Longest first. The first directory stays while those after it give way from the left: user,
    // then projects, site and docs. After that home goes, then the leading slash, and last the
    // dots.
    const std::vector<std::string> steps = {
        "/home/.../projects/site/docs/readme.txt",
        "/home/.../site/docs/readme.txt",
        "/home/.../docs/readme.txt",
        "/home/.../readme.txt",
        "/.../readme.txt",
        ".../readme.txt",
        "readme.txt",
    };
    for (const std::string& step : steps) {
        int width = MeasureTextWidth(&label, VString(step.c_str()));
        // The rectangle is exactly as wide as the expected text, so a text that just fills it
        // counts as fitting, and the test holds for whatever font the label has.
        EXPECT_EQ(ElideTextToRect(&label, VRect(0, 0, width, 20), VString(path)), step.c_str()) << width;
    }
    // Narrower than the last component: that component, too wide.
    EXPECT_EQ(ElideTextToRect(&label, VRect(0, 0, 1, 20), VString(path)), "readme.txt");
    // The whole text fits exactly: unchanged.
    int whole = MeasureTextWidth(&label, VString(path));
    EXPECT_EQ(ElideTextToRect(&label, VRect(0, 0, whole, 20), VString(path)), path);
}

TEST(ElideText, NetworkPathKeepsTheDriveWithItsServer)
{
    twtest::App();
    QLabel label;
    const char* path = "\\\\server\\c:\\one\\two\\three\\file.txt";
    // The server and its drive act as one root and survive every step here. The middle goes first
    // (two), then three, and one is given up last.
    const char* steps[] = {
        "\\\\server\\c:\\one\\...\\three\\file.txt",
        "\\\\server\\c:\\one\\...\\file.txt",
        "\\\\server\\c:\\...\\file.txt",
    };
    for (const char* step : steps) {
        int width = MeasureTextWidth(&label, VString(step));
        EXPECT_EQ(ElideTextToRect(&label, VRect(0, 0, width, 20), VString(path)), step);
    }
}

// The message a validator shows, and whether it left the text selected.
struct Refusal {
    bool shown = false;
    QString text;
    bool selected = false;
};

// Runs one check on a line edit and reports how it refused. The watch has to exist before the
// check runs, since the message box opens and closes inside that call.
template <class Check>
Refusal RunValidator(QLineEdit* edit, Check check, bool expected)
{
    twtest::MessageBoxWatch watch(QMessageBox::Ok);
    // Starts with nothing selected, so a selection found afterwards was made by the check.
    edit->deselect();
    bool ok = check();
    EXPECT_EQ(ok, expected) << edit->text().toStdString();
    Refusal r;
    r.shown = watch.seen().shown;
    r.text = watch.seen().text.trimmed();
    r.selected = edit->hasSelectedText();
    return r;
}

TEST(Validators, PortEdit)
{
    twtest::App();
    QWidget page;
    auto* edit = new QLineEdit(&page);
    // 0 and 65536 lie just outside the range, 65535 on its upper edge. An empty field has its own
    // message and leaves nothing selected; the other refusals select the text so that typing
    // replaces it. A service name such as ssh is refused here, although PortFromServiceText takes
    // it.
    struct Case {
        const char* text;
        bool ok;
        const char* message;
        bool selected;
    } cases[] = {
        {"", false, "Enter a positive integer.", false},
        {"0", false, "Please enter an integer between 1 and 65535.", true},
        {"65536", false, "Please enter an integer between 1 and 65535.", true},
        {"ssh", false, "Please enter an integer between 1 and 65535.", true},
        {"22", true, "", false},
        {"65535", true, "", false},
    };
    for (const Case& c : cases) {
        edit->setText(c.text);
        // 7 is none of the accepted values, so a validator that returned true without storing the
        // port would fail the comparison below.
        uint16_t port = 7;
        Refusal r = RunValidator(edit, [&] { return ValidatePortEdit(edit, port); }, c.ok);
        EXPECT_EQ(r.shown, !c.ok) << c.text;
        EXPECT_EQ(r.text, c.message) << c.text;
        EXPECT_EQ(r.selected, c.selected) << c.text;
        if (c.ok) {
            EXPECT_EQ(port, QString(c.text).toUShort()) << c.text;
        }
    }
}

TEST(Validators, IntAndUnsignedEditsAndSpinBox)
{
    twtest::App();
    QWidget page;
    auto* edit = new QLineEdit(&page);
    edit->setText("letters");   // reads as 0
    Refusal r = RunValidator(edit, [&] { return ValidateIntEdit(edit, 0, 100); }, true);
    EXPECT_FALSE(r.shown);
    // Empty text is refused even though 0 is in range, while the letters above, which read as 0,
    // pass.
    edit->setText("");
    r = RunValidator(edit, [&] { return ValidateIntEdit(edit, 0, 100); }, false);
    EXPECT_EQ(r.text, "Please enter an integer between 0 and 100.");
    edit->setText("-5");
    // A range wholly below zero works too: -5 lies between -10 and -1.
    r = RunValidator(edit, [&] { return ValidateIntEdit(edit, -10, -1, 0xE133000D, 3); }, true);
    edit->setText("4000000000");
    r = RunValidator(edit, [&] { return ValidateUIntEdit(edit, 1, 3000000000u); }, false);
    EXPECT_EQ(r.text, "Please enter an integer between 1 and -1294967296.");
    EXPECT_TRUE(r.selected);
    auto* spin = new QSpinBox(&page);
    spin->setRange(0, 500);
    spin->setValue(300);
    // RunValidator takes a line edit, so the spin box needs a watch of its own. The box itself
    // allows 300, as its range ends at 500; the narrower range given to the validator is what
    // refuses it.
    twtest::MessageBoxWatch watch(QMessageBox::Ok);
    EXPECT_FALSE(ValidateSpinBoxRange(spin, 1, 255));
    EXPECT_EQ(watch.seen().text.trimmed(), "Please enter an integer between 1 and 255.");
}

TEST(FontConversion, PointsTenthsAndWeights)
{
    twtest::App();
    QFont ten("DejaVu Sans Mono");
    ten.setPointSize(10);
    VLogFont record("x");
    QFontToLogFont(record, ten);
    // The record counts in tenths of a point, so 10 points become 100. Going back, 120 gives 12
    // points.
    EXPECT_EQ(record.size, 100);
    // -13 agrees with ten points at 96 dots per inch: 10 * 96 / 72 = 13.3 pixels, stored as a
    // negative height.
    EXPECT_EQ(record.lfHeight, -13);
    EXPECT_GT(record.lfWidth, 0);
    EXPECT_EQ(record.lfWeight, 400) << "the toolkit's normal weight is the record's 400";
    EXPECT_EQ(record.lfCharSet, 0);
    EXPECT_STREQ(record.lfFaceName, "DejaVu Sans Mono");

    // Record weights against toolkit weights. 0 gives the normal weight, and 750 gives plain Bold.
    // 450 is not snapped to a named weight: 54 lies between QFont::Normal and QFont::DemiBold.
    struct Case {
        int weight;
        int expected;
    } weights[] = {{700, QFont::Bold},  {750, QFont::Bold},       {400, QFont::Normal}, {0, QFont::Normal},
                 {300, QFont::Light}, {600, QFont::DemiBold},  {450, 54},            {900, QFont::Black}};
    for (const Case& c : weights) {
        VLogFont stored("DejaVu Sans Mono");
        stored.size = 120;
        stored.lfWeight = c.weight;
        stored.lfItalic = 1;
        QFont font = LogFontToQFont(stored);
        EXPECT_EQ(font.weight(), c.expected) << c.weight;
        EXPECT_EQ(font.pointSize(), 12);
        EXPECT_TRUE(font.italic());
        EXPECT_EQ(font.styleHint(), QFont::TypeWriter);
        EXPECT_EQ(font.stretch(), 100);
    }
}

TEST(FontConversion, DefaultHookGivesTheStartUpFace)
{
    VStringI face;
    int pixels = 0;
    // The hook is a function pointer, so a null one must end the test here rather than be called.
    // Face and pixel size come back through the two arguments.
    ASSERT_NE(DefaultFontHook, nullptr);
    DefaultFontHook(&face, &pixels);
    EXPECT_EQ(face, "DejaVu Sans Mono");
    EXPECT_EQ(pixels, 16);
}

TEST(ComboHelpers, TriStateAndFill)
{
    twtest::App();
    // States 1 and 2 swap places in the combo, and the mapping back swaps them again. Any other
    // value tried falls to the row of state 2: state 7 gives row 1, and row 3 gives state 2.
    const int toCombo[][2] = {{0, 0}, {1, 2}, {2, 1}, {7, 1}, {-1, 1}};
    for (const auto& c : toCombo)
        EXPECT_EQ(TriStateToComboIndex(c[0]), c[1]) << c[0];
    const int toState[][2] = {{0, 0}, {1, 2}, {2, 1}, {-1, 2}, {3, 2}};
    for (const auto& c : toState)
        EXPECT_EQ(ComboIndexToTriState(c[0]), c[1]) << c[0];

    const char* items[] = {"Alpha", "beta", "Beta", "beta"};
    VStringArray strings(items, 4);
    QComboBox combo;
    // With case respected, "beta" matches entries 1 and 3 but not "Beta" at 2. The last match
    // wins, hence index 3.
    FillComboFromStringArray(&combo, strings, VString("beta"), true);
    EXPECT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.currentIndex(), 3);
    QComboBox caseless;
    FillComboFromStringArray(&caseless, strings, VString("ALPHA"), false);
    EXPECT_EQ(caseless.currentIndex(), 0);
    QComboBox none;
    none.addItem("x");
    // Filling appends and does not clear: "x" plus four strings makes five. Without a match the
    // current entry stays where it was, at 0.
    FillComboFromStringArray(&none, strings, VString("gamma"), true);
    EXPECT_EQ(none.count(), 5);
    EXPECT_EQ(none.currentIndex(), 0);
}

TEST(Geometry, RectsQuadsAndMargins)
{
    VRect rect(QRect(10, 20, 30, 40));
    // The right edge is left plus width, 10 + 30 = 40, whereas QRect::right() would give 39. Keep
    // this in mind when mixing the two types.
    EXPECT_EQ(rect.Right(), 40);
    EXPECT_EQ(rect.Bottom(), 60);
    EXPECT_EQ(rect.Width(), 30);
    EXPECT_EQ(rect.ToQRect(), QRect(10, 20, 30, 40));
    VRect reversed(5, 8, 1, 2);
    reversed.Normalize();
    EXPECT_EQ(reversed.Left(), 1);
    EXPECT_EQ(reversed.Bottom(), 8);

    VIntQuad quad;
    quad.Set(1, 2, 3, -4);
    // The text form runs backwards, from the fourth value to the first, and FromString reads it in
    // that same order.
    EXPECT_EQ(quad.ToString(), "-4, 3, 2, 1");
    VIntQuad back;
    back.FromString(quad.ToString());
    EXPECT_EQ(back.first, 1);
    EXPECT_EQ(back.fourth, -4);
    VIntQuad partial;
    partial.Set(9, 9, 9, 9);
    // The first number in the text goes to the fourth value. "x" is no number and the rest is
    // missing, so those values become 0 instead of keeping their 9.
    partial.FromString(VString("7,x"));
    EXPECT_EQ(partial.fourth, 7);
    EXPECT_EQ(partial.third, 0);
    EXPECT_EQ(partial.first, 0);

    VMarginData m = MarginDataFromQRectF(QRectF(1, 2, 3, 4));
    EXPECT_DOUBLE_EQ(m.right, 4);
    EXPECT_DOUBLE_EQ(m.bottom, 6);
    EXPECT_EQ(MarginDataToQRectF(m), QRectF(1, 2, 3, 4));
    // Edges come as left, top, right, bottom, here reversed on both axes. Normalizing swaps each
    // pair, so the width is 5 - 1 = 4 and the height 6 - 2 = 4.
    VMarginData swapped = MarginDataFromEdges(5, 6, 1, 2);
    NormalizeMarginData(swapped);
    EXPECT_DOUBLE_EQ(MarginDataWidth(swapped), 4);
    EXPECT_DOUBLE_EQ(MarginDataHeight(swapped), 4);
}

// A page of 8.5 x 11 inches whose printer needs a quarter inch all round.
class LetterMargins : public VValidateMarginsBase {
protected:
    // Refuses 0, which lets the test see SetMargins fail without touching the margins.
    bool BeginValidation(int value) override { return value != 0; }
    void LoadPageMetrics() override
    {
        paperWidth_ = 8.5;
        paperHeight_ = 11;
        minLeft_ = 0.25;
        minTop_ = 0.25;
        // Right and bottom limits are positions from the left and top edges, not margin widths:
        // 8.5 - 0.25 = 8.25 and 11 - 0.25 = 10.75.
        rightLimit_ = 8.25;
        bottomLimit_ = 10.75;
    }
};

TEST(MarginValidator, MinimumsAndOverlap)
{
    twtest::App();
    LetterMargins v;
    EXPECT_FALSE(v.SetMargins(VMarginData(1, 1, 1, 1), 0));
    ASSERT_TRUE(v.SetMargins(VMarginData(0.1, 1, 1, 1), 1));
    double corrected = 0;
    // 0.1 is below the minimum of 0.25, so the check fails and hands back the minimum as the
    // corrected value.
    EXPECT_FALSE(v.ValidateMargin(kMarginLeft, corrected));
    EXPECT_DOUBLE_EQ(corrected, 0.25);
    EXPECT_EQ(v.GetErrorText(), "The minimum left margin is 0.25");
    EXPECT_TRUE(v.ValidateMargin(kMarginRight, corrected));
    // A check that passes clears the message of the one that failed before it.
    EXPECT_EQ(v.GetErrorText(), "");
    EXPECT_TRUE(v.ValidateAll());
    // Left and right margins of 5 need 10 inches on paper 8.5 wide. Each keeps its own minimum, so
    // it takes the check of all four together to find the overlap.
    ASSERT_TRUE(v.SetMargins(VMarginData(5, 5, 1, 1), 1));
    EXPECT_FALSE(v.ValidateAll());
    EXPECT_EQ(v.GetErrorText(), "Margins are either off the page or overlap");

    VMarginData parsed;
    // The texts come in the order left, right, top, bottom. One that is no number reads as 0.
    ParseMarginTexts(parsed, "0.5", "x", "1", "");
    EXPECT_DOUBLE_EQ(parsed.left, 0.5);
    EXPECT_DOUBLE_EQ(parsed.right, 0);
    EXPECT_DOUBLE_EQ(parsed.top, 1);
}

TEST(SharedPrinter, WritesPdfWhereNoPrinterExistsAndGivesAPage)
{
    twtest::App();
    std::shared_ptr<QPrinter> printer = SharedPrinter();
    ASSERT_NE(printer, nullptr);
    EXPECT_TRUE(HasSharedPrinter());
    EXPECT_EQ(printer, SharedPrinter());
    // The output format is checked just on machines without a printer, since elsewhere it depends
    // on what is installed.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        EXPECT_EQ(printer->outputFormat(), QPrinter::PdfFormat);
    }
    // A replacement leaves the held one working.
    ReplaceSharedPrinter(MakeDefaultPrinter());
    // `printer` still owns the first object, so the replacement cannot have the same address and
    // the comparison means what it says.
    EXPECT_NE(printer, SharedPrinter());
    EXPECT_TRUE(printer->isValid());
    VValidateMargins margins;
    ASSERT_TRUE(margins.SetMargins(VMarginData(1, 1, 1, 1), 1));
    EXPECT_TRUE(margins.ValidateAll()) << margins.GetErrorText();
}

TEST(PortText, SplitAndServiceNames)
{
    VString text("8080:host:22");
    // The argument is changed as well: the piece before the first separator is returned and the
    // text keeps what follows it, later colons included.
    EXPECT_EQ(SplitAtFirst(text, ":"), "8080");
    EXPECT_EQ(text, "host:22");
    VString whole("nothing");
    // Without a separator the whole text is returned and the argument stays as it was, so a loop
    // that splits until the text is empty would not end.
    EXPECT_EQ(SplitAtFirst(whole, ":"), "nothing");
    EXPECT_EQ(whole, "nothing");

    // Leading digits count and the rest is ignored. A text without them is taken as a service
    // name, and 0 means that no port was found.
    EXPECT_EQ(PortFromServiceText(VString("22abc")), 22u);
    EXPECT_EQ(PortFromServiceText(VString("ssh")), 22u);
    EXPECT_EQ(PortFromServiceText(VString("no-such-service")), 0u);
    EXPECT_EQ(PortFromServiceText(VString("")), 0u);
}

TEST(StringBridges, RoundTripsAndKinds)
{
    twtest::App();
    VString secure;
    VStringFromQString(secure, "hunter2", kStringSecure);
    EXPECT_TRUE(secure.IsSecure());
    EXPECT_EQ(secure, "hunter2");
    EXPECT_EQ(ToQString(VString("plain")), "plain");
    VUnicodeString wide;
    VUnicodeStringFromQString(wide, QString::fromUcs4(U"\U0001F600x"));
    // The emoji lies above U+FFFF and takes two units in a QString, three with the x. The wide
    // string counts it as one character, so the length is 2.
    EXPECT_EQ(wide.GetLength(), 2);
    EXPECT_EQ(ToQStringW(wide), QString::fromUcs4(U"\U0001F600x"));
}

// Stored texts are UTF-8 whatever the locale says.
TEST(StringBridges, Utf8BothWaysWhateverTheLocale)
{
    twtest::App();
    // The euro sign takes three bytes and the accented e two. The space after \xAC is needed: a
    // hex escape runs on through hex digits, so it would swallow the letters of "caf".
    const QString euro = QString::fromUtf8("prix \xE2\x82\xAC caf\xC3\xA9");
    VString stored = QStringToUtf8(euro);
    EXPECT_STREQ(stored.GetString(), "prix \xE2\x82\xAC caf\xC3\xA9");
    EXPECT_EQ(Utf8ToQString(stored), euro);
    EXPECT_TRUE(Utf8ToQString(VString()).isEmpty());
    VString password = QStringToUtf8("hunter2", kStringSecure);
    EXPECT_TRUE(password.IsSecure());
    EXPECT_FALSE(QStringToUtf8("x").IsSecure());
}

TEST(ActionShortcut, WorksInsideTheReceiverOnly)
{
    twtest::App();
    QWidget receiver;
    QAction action("Delete");
    action.setShortcut(QKeySequence("Ctrl+K"));
    QShortcut* shortcut = nullptr;
    // The shortcut takes its key from the action and becomes a child of the receiver. Both the
    // action and the shortcut end up calling the same slot.
    ASSERT_TRUE(ConnectActionAndShortcut(&receiver, &action, &QWidget::hide, &shortcut));
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->parent(), &receiver);
    EXPECT_EQ(shortcut->key(), QKeySequence("Ctrl+K"));
    EXPECT_EQ(shortcut->context(), Qt::WidgetShortcut);
    receiver.show();
    // Emitting the signal stands in for the key press, which with Qt::WidgetShortcut would need
    // the receiver itself to have the focus.
    emit shortcut->activated();
    EXPECT_FALSE(receiver.isVisible());
    // Shown again, so that the second hide can be told from the first.
    receiver.show();
    action.trigger();
    EXPECT_FALSE(receiver.isVisible());

    QWidget other;
    // Without an action the call fails and leaves no shortcut behind on the receiver.
    EXPECT_FALSE(ConnectActionAndShortcut(&other, static_cast<QAction*>(nullptr), &QWidget::hide));
    EXPECT_TRUE(other.findChildren<QShortcut*>().isEmpty());
}

TEST(CoreFiles, OnlyWhenAskedAndReportedWhenTheFolderFails)
{
    VReportMessageParams report;
    // With 0, or with -1 set explicitly, the call succeeds and reports nothing. A -1 that was not
    // explicit does go on to the folder, as the table below shows.
    EXPECT_TRUE(SetUpCoreFiles(0, true, report));
    EXPECT_TRUE(SetUpCoreFiles(-1, true, report));
    EXPECT_TRUE(SetUpCoreFiles(0, false, report));
    EXPECT_EQ(report.GetCode(), 0u);

    // The crash folder lies below a file: it cannot be made.
    twtest::TempDir dir("cores");
    std::string file = dir.Write("file", "x");
    VString saved;
    bool hadFolder = GetApplicationDataFolder(saved);
    SetApplicationDataFolder(VString(file.c_str()));
    struct rlimit limit;
    // The core limit belongs to the whole process. It is kept here and put back at the end, so
    // that a change made by SetUpCoreFiles does not reach later tests.
    getrlimit(RLIMIT_CORE, &limit);
    struct Case {
        int32_t setting;
        bool explicitSetting;
        uint32_t code;
        unsigned arguments;
    } cases[] = {{1, true, 0xE133001D, 1}, {-1, false, 0xE133001E, 2}};
    for (const Case& c : cases) {
        VReportMessageParams failed;
        EXPECT_FALSE(SetUpCoreFiles(c.setting, c.explicitSetting, failed));
        EXPECT_EQ(failed.GetCode(), c.code);
        // Stops here on a wrong count, because the next line reads the first argument, which holds
        // the folder that could not be made.
        ASSERT_EQ(failed.GetArguments().GetCount(), c.arguments);
        EXPECT_EQ(failed.GetArguments().GetAt(0), (file + "/Cores").c_str());
    }
    setrlimit(RLIMIT_CORE, &limit);
    SetApplicationDataFolder(hadFolder ? saved : VString());
}

}  // namespace
