// The session's Window and Text Appearance page, driven as a user drives
// it: schemes created, fonts and colours answered by scripts, keyword
// lists made, edited and deleted through their dialog, and the keys and
// store files read back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "config/model/keyword_lists.h"
#include "widgets/environment/ui_texts.h"
#include "widgets/helpers/font_conversion.h"
#include "options/dialogs/choosers.h"
#include "options/screenshot_support.h"
#include "options/session_options/keyword_list_dialog.h"
#include "options/session_options/new_color_scheme_dialog.h"
#include "options/session_options/session_appearance_page.h"
#include "options/session_options/session_options_support.h"
#include "tests/foundation/qt_test_loop.h"

namespace {

using twtest::SessionOptionsBed;

// Registered during static initialisation because gtest accepts environments only before the tests
// start; gtest deletes the object.
const auto* g_registry = ::testing::AddGlobalTestEnvironment(new twtest::BothClientsRegistry);

// findChild searches the whole tree below the page and needs both the object name and the type to
// match. A miss is reported with the control's name, but the test is not stopped and the caller
// receives null.
template <class W>
W* Find(QWidget& page, const char* name)
{
    W* widget = page.findChild<W*>(name);
    EXPECT_TRUE(widget) << name;
    return widget;
}

// Keeps the order of the entries, so comparing the result with a list checks their positions as
// well as their texts.
QStringList Items(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Builds the text of a keyword list file: a header with the number of entries as eight hex digits,
// then each entry on a line of its own that starts with a space. Two entries give 00000002
// followed by two lines.
std::string KeywordFile(const std::vector<std::string>& entries)
{
    char head[16];
    snprintf(head, sizeof head, "%08zx", entries.size());
    std::string text = "Z:\"Keyword List V2\"=" + std::string(head) + "\n";
    for (const std::string& entry : entries)
        text += " " + entry + "\n";
    return text;
}

// A bed with a terminal session and the terminal client's global options.
struct Bed {
    explicit Bed(std::function<void(TerminalConfig&)> set = nullptr) : bed(true)
    {
        session = bed.StoreTerminal("look", "SSH2", set);
        global = std::make_unique<GlobalConfig>(&bed.Root(), kProductTerminalClient);
    }
    // The page works on the bed's session and global options through plain pointers, so a test
    // must declare the Bed before the page and let the page go first. The same holds for the
    // `changed` flag, which may be null.
    std::unique_ptr<SessionAppearancePage> Page(bool* changed = nullptr)
    {
        auto page = std::make_unique<SessionAppearancePage>(session.Get(), global.get(), 530, changed);
        // Qt reports a child as visible only while its parents are shown, and the narrow font test
        // asks the sample label for just that.
        page->show();
        return page;
    }
    // The live settings, not a copy: a test can still change them before it calls Page(), and
    // reads the page's results here afterwards.
    TerminalConfig& T() { return session->GetTerminalConfig(); }

    // Members are destroyed in reverse order, so the global options and the session go before the
    // bed whose store they came from.
    SessionOptionsBed bed;
    VUnknownPointer<SessionConfig> session;
    std::unique_ptr<GlobalConfig> global;
};

// Answers the font chooser with each font in turn.
class FontScript {
public:
    // The handler captures `this`, so a FontScript must stay where it was built. It runs for each
    // modal dialog while the object lives, which is why the script has to exist before the button
    // is clicked.
    explicit FontScript(std::vector<QFont> answers)
        : answers_(std::move(answers)), watch_([this](QDialog* modal) {
              // A refused font brings up a message box. Its code and text are recorded and the box
              // is accepted, so that the page can go on and open the chooser again.
              if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                  boxes.push_back(box->property("tw_message_code").toUInt());
                  texts.push_back(box->text().trimmed());
                  box->accept();
                  return;
              }
              auto* chooser = qobject_cast<QFontDialog*>(modal);
              if (!chooser) {
                  // A dialog the script does not know is closed, because its nested event loop
                  // would otherwise hold the test.
                  modal->reject();
                  return;
              }
              // Once the answers run out the chooser is cancelled but still counted. An empty
              // script therefore means "cancel" with opened == 1, and a page that asks too often
              // shows up as a count that is too high.
              if (opened >= int(answers_.size())) {
                  ++opened;
                  chooser->reject();
                  return;
              }
              // The count doubles as the index of the next answer: the first chooser gets
              // answers_[0] and leaves opened at 1.
              chooser->setCurrentFont(answers_[size_t(opened++)]);
              chooser->accept();
          })
    {
    }
    int opened = 0;
    std::vector<uint32_t> boxes;
    QStringList texts;

private:
    std::vector<QFont> answers_;
    // Declared last so that the answers and the result lists are ready before the watch can call
    // the handler, and outlive it on destruction.
    twtest::ModalWatch watch_;
};

QFont Fixed(int size = 12) { return QFont("DejaVu Sans Mono", size); }

TEST(AppearancePage, SchemeFallbackSystemAndCursor)
{
    // Both values are unusable on purpose: no scheme has this name, and 7 lies outside the five
    // cursor styles, 0 to 4. The page has to fall back to "Monochrome" and "Block".
    Bed b([](TerminalConfig& t) {
        t.m_colorScheme.SetValue("No Such Scheme");
        t.m_cursorStyle.SetValue(7);
    });
    ProfileColorScheme lower(NewColorScheme());
    lower.SetName("system");
    // Added before the page is built so that it is in the combo box. It differs from "System" only
    // in case, and only "System" itself may not be edited.
    b.global->GetColorSchemes().Append(lower);
    auto page = b.Page();
    auto* scheme = Find<QComboBox>(*page, "pcomboColorScheme");
    auto* edit = Find<QPushButton>(*page, "pbtnEdit");
    EXPECT_EQ(scheme->currentText(), "Monochrome");
    struct Case {
        const char* name;
        bool editable;
    };
    for (const Case& c : {Case{"System", false}, Case{"system", true}, Case{"Monochrome", true}}) {
        // The lookup has to tell upper from lower case, or "System" and "system" could both land
        // on the same entry.
        scheme->setCurrentIndex(scheme->findText(c.name, Qt::MatchExactly | Qt::MatchCaseSensitive));
        EXPECT_EQ(edit->isEnabled(), c.editable) << c.name;
    }
    scheme->setCurrentIndex(scheme->findText("Monochrome"));
    EXPECT_EQ(Find<QComboBox>(*page, "pcomboCursorStyle")->currentText(), "Block");
    EXPECT_EQ(Items(Find<QComboBox>(*page, "pcomboCursorStyle")),
              (QStringList{"Block", "Short Block", "Underline", "Vertical Bar", "Wide Vertical Bar"}));

    auto* use = Find<QCheckBox>(*page, "pchkUseCursorColor");
    auto* color = Find<QPushButton>(*page, "pbtnCursorColor");
    EXPECT_FALSE(use->isChecked());
    EXPECT_FALSE(color->isEnabled());
    use->setChecked(true);
    EXPECT_TRUE(color->isEnabled());
    {
        twtest::ModalWatch watch([](QDialog* modal) {
            auto* chooser = qobject_cast<QColorDialog*>(modal);
            ASSERT_TRUE(chooser);
            chooser->setCurrentColor(QColor(0x12, 0x34, 0x56));
            chooser->accept();
        });
        // click() returns only after the chooser has closed, so the watch that answers it must
        // already be in place.
        color->click();
    }
    // Switching the box off and on again must not lose the colour just picked; UpdateData below
    // still stores it.
    use->setChecked(false);
    EXPECT_FALSE(color->isEnabled());
    use->setChecked(true);
    ASSERT_TRUE(page->UpdateData());
    EXPECT_STREQ(b.T().m_colorScheme.GetValue().GetString(), "Monochrome");
    // The unusable 7 is replaced by 0, the position of "Block", once the page is taken over.
    EXPECT_EQ(b.T().m_cursorStyle.GetValue(), 0);
    EXPECT_TRUE(b.T().m_useCursorColor.GetValue());
    // The stored colour is in COLORREF order, 0x00BBGGRR, so red 12, green 34 and blue 56 become
    // 0x00563412.
    EXPECT_EQ(b.T().m_cursorColor.GetValue(), 0x00563412u);
}

TEST(AppearancePage, NewSchemeRefusesAnExistingNameAndSavesTheList)
{
    Bed b;
    auto page = b.Page();
    auto* scheme = Find<QComboBox>(*page, "pcomboColorScheme");
    int before = scheme->count();
    // Answers the name dialog, the editor with OK and any message box.
    std::vector<QString> boxes;
    // Makes a handler for one scheme name. The name is captured by value because the outer call is
    // over when a dialog opens; the list of boxes is shared by reference, so it collects across
    // handlers.
    auto answer = [&boxes](const char* name) {
        return [name, &boxes](QDialog* modal) {
            if (auto* ask = qobject_cast<NewColorSchemeDialog*>(modal)) {
                ask->findChild<QLineEdit*>("peditColorSchemeName")->setText(name);
                ask->OnOK();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                // Code in hex and text are joined into one string, so a single comparison checks
                // the number of boxes, the code and the wording.
                boxes.push_back(QString::number(box->property("tw_message_code").toUInt(), 16) + " " +
                                box->text().trimmed());
                box->accept();
            } else {
                modal->accept();
            }
        };
    };
    {
        // "Monochrome" exists in another spelling, so the refusal shows that names entered here
        // are compared without regard to case.
        twtest::ModalWatch watch(answer("MONOCHROME"));
        Find<QPushButton>(*page, "pbtnNew")->click();
        EXPECT_EQ(boxes, (std::vector<QString>{"613800ed 'MONOCHROME' already exists."}));
    }
    EXPECT_EQ(scheme->count(), before);
    // A refused name leaves neither a new entry nor a modified mark.
    EXPECT_FALSE(page->SchemesModified());
    {
        twtest::ModalWatch watch(answer("Sea"));
        Find<QPushButton>(*page, "pbtnNew")->click();
    }
    // An ASSERT, since the checks that follow make sense only if the scheme was added.
    ASSERT_EQ(scheme->count(), before + 1);
    EXPECT_EQ(scheme->currentText(), "Sea");
    EXPECT_FALSE(b.global->GetColorSchemes().Contains("Sea")) << "only OK takes the list";
    ASSERT_TRUE(page->UpdateData());
    EXPECT_STREQ(b.T().m_colorScheme.GetValue().GetString(), "Sea");
    EXPECT_TRUE(b.global->GetColorSchemes().Contains("Sea"));
    ProfileColorSchemeList stored;
    // Read into a fresh list from the reopened folder, so a change made only in memory could not
    // pass.
    stored.Load(&b.bed.folder.Open());
    EXPECT_TRUE(stored.Contains("Sea")) << "saved to the store at once";
}

TEST(AppearancePage, FontsTable)
{
    // One row is a stored font and line drawing box, the fonts the user picks, and the state
    // expected afterwards.
    struct Case {
        const char* name;
        const char* storedFace;
        bool unicodeBox;       // stored "Use Unicode Line Drawing"
        bool defaultUnicode;   // the "Default" session's
        std::vector<QFont> answers;
        uint32_t box;          // message shown, 0 for none
        // A refused font makes the page ask again, so the rows with a message expect 2 and the
        // others 1.
        int opened;
        const char* face;      // the stored normal face afterwards
        bool unicodeAfter;
    };
    QFont proportional("DejaVu Sans", 12);
    // The box changes only when the new font allows Unicode drawing and the old one did not. "Same
    // font" keeps its stored false although the Default session says true, while "Terminal" to a
    // fixed font takes that true. The row with Default off turns a stored true into false in the
    // same way.
    const Case cases[] = {
        {"proportional refused, then fixed", "DejaVu Sans Mono", true, true, {proportional, Fixed(14)}, 0x61380027u,
         2, "DejaVu Sans Mono", true},
        {"same font changes nothing", "DejaVu Sans Mono", false, true, {Fixed(12)}, 0, 1, "DejaVu Sans Mono", false},
        {"from Terminal takes the Default session's", "Terminal", false, true, {Fixed(12)}, 0, 1,
         "DejaVu Sans Mono", true},
        {"from Terminal, Default off", "Terminal", true, false, {Fixed(12)}, 0, 1, "DejaVu Sans Mono", false},
        {"cancel", "Terminal", true, true, {}, 0, 1, "Terminal", true},
        {"a blank without width refused, then fixed", "DejaVu Sans Mono", true, true, {Fixed(13), Fixed(14)},
         0xE1380029u, 2, "DejaVu Sans Mono", true},
    };
    // The 13-point font's blank has no width.
    BlankWidthProbe saved = SetBlankWidthProbe([](const QFont& font) { return font.pointSize() == 13 ? 0 : 8; });
    // Each row has a bed of its own, so neither the stored font nor the Default session carries
    // over to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bed b([&c](TerminalConfig& t) {
            VLogFont font(-16, c.storedFace);
            t.m_normalFont.SetFont(font);
            t.m_unicodeLineDrawing.SetValue(c.unicodeBox);
        });
        // The plain record above might differ from the chooser's in more than the face, and the
        // "same font" row would then count as a change. The "Terminal" rows need no such match,
        // since they either change the face or cancel.
        if (strcmp(c.storedFace, "DejaVu Sans Mono") == 0) {
            // The stored record as the chooser gives the font.
            VLogFont exact("");
            QFontToLogFont(exact, Fixed(12));
            b.T().m_normalFont.SetFont(exact);
        }
        VUnknownPointer<SessionConfig> defaults(new SessionConfig());
        defaults->SetSessionPath("Default");
        defaults->GetTerminalConfig().m_unicodeLineDrawing.SetValue(c.defaultUnicode);
        // Saved before the page exists, so that the Default session is in the store whenever the
        // page comes to read it.
        b.bed.Save(*defaults);
        auto page = b.Page();
        auto* unicode = Find<QCheckBox>(*page, "pchkUnicodeLineDraw");
        EXPECT_EQ(unicode->isChecked(), c.unicodeBox);
        FontScript script(c.answers);
        Find<QPushButton>(*page, "pbtnNormalFont")->click();
        // The full wording is checked for the proportional font only; the other refusal is checked
        // by its code, and 0 demands that no box appeared.
        if (c.box == 0x61380027u) {
            EXPECT_EQ(script.boxes, std::vector<uint32_t>{c.box});
            EXPECT_EQ(script.texts,
                      QStringList{"DejaVu Sans is not a fixed-width font. Please choose a fixed-width font."});
        } else if (c.box) {
            EXPECT_EQ(script.boxes, std::vector<uint32_t>{c.box});
        } else {
            EXPECT_TRUE(script.boxes.empty());
        }
        EXPECT_EQ(script.opened, c.opened);
        // UpdateData is not called in this test: the click alone puts the font into the session.
        EXPECT_STREQ(b.T().m_normalFont.GetValue().lfFaceName, c.face) << "stored at once";
        EXPECT_EQ(unicode->isChecked(), c.unicodeAfter);
        QString sample = Find<QLabel>(*page, "plabelNormalFontSample")->text();
        // Only the two ends of the sample are checked, the face at the start and "pt" at the end,
        // so the size between them is left open.
        EXPECT_TRUE(sample.startsWith(QString(c.face) + " ") && sample.endsWith("pt")) << sample.toStdString();
    }
    // The probe outlives this test, so the earlier one is put back for the tests that run later in
    // the same process.
    SetBlankWidthProbe(saved);
}

TEST(AppearancePage, NarrowFontControlsAndLineDrawing)
{
    Bed b([](TerminalConfig& t) {
        // The normal font does not allow Unicode line drawing and the narrow one does, but the
        // narrow font is not in use yet. The box must therefore follow the narrow font check box.
        t.m_normalFont.SetFont(VLogFont(-16, "vt100-normal"));
        t.m_narrowFont.SetFont(VLogFont(-16, "DejaVu Sans Mono"));
        t.m_unicodeLineDrawing.SetValue(false);
    });
    // Set before the page is built, as the samples are expected without antialiasing from the
    // start.
    b.global->SetFlag("Enable Font Smoothing", false);
    auto page = b.Page();
    auto* narrow = Find<QCheckBox>(*page, "pchkNarrowFont");
    auto* sample = Find<QLabel>(*page, "plabelNarrowFontSample");
    auto* button = Find<QPushButton>(*page, "pbtnNarrowFont");
    auto* unicode = Find<QCheckBox>(*page, "pchkUnicodeLineDraw");
    EXPECT_FALSE(sample->isVisible());
    EXPECT_FALSE(button->isEnabled());
    // The narrow font allows Unicode drawing: the box takes the Default
    // session's value (a new session's, on).
    narrow->setChecked(true);
    EXPECT_TRUE(sample->isVisible());
    EXPECT_TRUE(button->isEnabled());
    // The stored value was false, so a ticked box shows that the value was fetched and not merely
    // kept.
    EXPECT_TRUE(unicode->isChecked());
    // Neither font allows it any more: cleared.
    narrow->setChecked(false);
    EXPECT_FALSE(unicode->isChecked());
    // The samples are in the scheme's normal colours, not antialiased.
    auto* normal = Find<QLabel>(*page, "plabelNormalFontSample");
    ColorScheme monochrome = b.global->GetColorSchemes().Find("Monochrome").GetValue();
    // The mask drops the alpha byte, which is no part of the colour being compared. The text
    // colour is read from the active group and the background from the inactive one, so the sample
    // must not depend on the window having the focus.
    EXPECT_EQ(normal->palette().color(QPalette::Active, QPalette::WindowText).rgb() & 0xFFFFFF,
              ColorRefToQRgb(monochrome.foreground[0]) & 0xFFFFFF);
    EXPECT_EQ(normal->palette().color(QPalette::Inactive, QPalette::Window).rgb() & 0xFFFFFF,
              ColorRefToQRgb(monochrome.background[0]) & 0xFFFFFF);
    // The style strategy is a set of flags, so only the one bit is tested and others may be set.
    EXPECT_EQ(normal->font().styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
}

TEST(AppearancePage, EncodingList)
{
    Bed b([](TerminalConfig& t) { t.m_outputTransformer.SetValue("X-Nobody-Knows"); });
    auto page = b.Page();
    auto* encoding = Find<QComboBox>(*page, "pcomboEncoding");
    QStringList items = Items(encoding);
    // Guards the front(), back() and index lookups below, which need entries to work on.
    ASSERT_GT(items.size(), 4);
    EXPECT_EQ(items.front(), "Default");
    int none = items.indexOf("None");
    ASSERT_GT(none, 0);
    // QComboBox marks its separators with this accessible description. The list thus runs:
    // "Default", a first group, "None", the separator, and the remaining names with the unknown
    // one at the very end.
    EXPECT_EQ(encoding->itemData(none + 1, Qt::AccessibleDescriptionRole).toString(), "separator");
    // With "None" at position n, the n - 1 entries from position 1 are the ones between "Default"
    // and "None".
    EXPECT_TRUE(items.mid(1, none - 1).contains("UTF-8"));
    EXPECT_EQ(items.count("X-Nobody-Knows"), 1);
    EXPECT_EQ(items.back(), "X-Nobody-Knows");
    EXPECT_EQ(encoding->currentText(), "X-Nobody-Knows");
    EXPECT_EQ(items.count("UTF-8"), 1) << "a toolkit name already listed is not repeated";
    // A new normal font rebuilds the list and keeps the selection.
    encoding->setCurrentIndex(items.indexOf("KOI8-R"));
    {
        FontScript script({Fixed(15)});
        Find<QPushButton>(*page, "pbtnNormalFont")->click();
    }
    EXPECT_EQ(encoding->currentText(), "KOI8-R");
    ASSERT_TRUE(page->UpdateData());
    // The name as listed is what the session stores, even after the list was rebuilt.
    EXPECT_STREQ(b.T().m_outputTransformer.GetValue().GetString(), "KOI8-R");
}

// The keyword-list combo box and the dialog it opens.
struct KeywordBed : Bed {
    // The base is built first, so the session already names "Errors" when the file for it is
    // written; that is enough, since the page is created later still.
    KeywordBed() : Bed([](TerminalConfig& t) { t.m_keywordSet.SetValue("Errors"); })
    {
        bed.folder.Put("Keywords/Errors.ini", KeywordFile({"\"error\",000000ff,00000000"}));
        bed.folder.Put("Keywords/Warnings.ini", KeywordFile({"\"warn\",0000ffff,00000000"}));
        // Opened again after both files are in place, so that the store knows them.
        bed.folder.Open();
    }
    bool Stored(const char* name)
    {
        // A store opened for this one question, so the answer does not depend on what the page or
        // its combo box holds.
        VProfileStore store(nullptr);
        return SessionDatabase(*store.GetRootKey()).KeywordListExists(name);
    }
};

TEST(AppearancePage, KeywordListsFromTheComboBox)
{
    KeywordBed b;
    bool changed = false;
    // The page reports through this pointer long after the call, so the flag is declared before
    // the page.
    auto page = b.Page(&changed);
    auto* names = Find<QComboBox>(*page, "pcomboHighlightName");
    auto* edit = Find<QPushButton>(*page, "pbtnHighlightEdit");
    QStringList listed = Items(names);
    EXPECT_EQ(listed.front(), "<None>");
    EXPECT_EQ(listed.back(), "New...");
    // The two ends have fixed places, but the order of the stored names between them is not
    // promised, hence the sort.
    QStringList stored = listed.mid(1, 2);
    stored.sort();
    EXPECT_EQ(stored, (QStringList{"Errors", "Warnings"}));
    EXPECT_EQ(names->currentText(), "Errors");
    EXPECT_TRUE(edit->isEnabled());
    // "<None>" is entry 0: there is no list to edit and nothing a style could apply to, so both
    // are greyed.
    names->setCurrentIndex(0);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(*page, "pchkRV")->isEnabled());
    // A name other than the stored "Errors", so that cancelling below can be seen to return to the
    // previous choice and not to the session's value.
    names->setCurrentIndex(names->findText("Warnings"));

    // Cancel in "New..." selects the previous name again.
    {
        twtest::ModalWatch watch([](QDialog* modal) { modal->reject(); });
        // "New..." is the last entry, and selecting it runs the dialog inside this call. When it
        // returns, the dialog has been answered and the selection settled.
        names->setCurrentIndex(names->count() - 1);
    }
    EXPECT_EQ(names->currentText(), "Warnings");
    EXPECT_FALSE(changed);

    // OK saves the new list, selects it and sets the flag.
    {
        twtest::ModalWatch watch([](QDialog* modal) {
            auto* d = qobject_cast<KeywordListPropertiesDialog*>(modal);
            ASSERT_TRUE(d);
            d->findChild<QLineEdit*>("peditDictionaryName")->setText("Fresh");
            d->findChild<QLineEdit*>("peditKeyword")->setText("boom");
            // OnAdd moves the typed word into the list; it has to come before OnOK, which saves
            // what the list holds.
            d->OnAdd();
            d->OnOK();
        });
        names->setCurrentIndex(names->count() - 1);
    }
    EXPECT_EQ(names->currentText(), "Fresh");
    EXPECT_TRUE(changed);
    EXPECT_TRUE(b.Stored("Fresh"));
    EXPECT_TRUE(edit->isEnabled());

    // A modified list is saved and sets the flag.
    changed = false;
    {
        twtest::ModalWatch watch([](QDialog* modal) {
            auto* d = qobject_cast<KeywordListPropertiesDialog*>(modal);
            ASSERT_TRUE(d);
            d->findChild<QLineEdit*>("peditKeyword")->setText("bang");
            d->OnAdd();
            d->OnOK();
        });
        // Opens the dialog on the selected "Fresh", which already holds "boom"; adding "bang"
        // accounts for the two keywords counted below.
        edit->click();
    }
    EXPECT_TRUE(changed);
    {
        VProfileStore store(nullptr);
        VUnknownPointer<HighlightConfig> fresh(SessionDatabase(*store.GetRootKey()).LoadKeywordList("Fresh"));
        // The load can yield null, so this stops the test before the pointer is used.
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->GetKeywords().size(), 2u);
    }

    // Deleting the last list before "New..." selects the entry before it.
    int lastAt = names->count() - 2;
    // The entries are now "<None>", three lists and "New...", five in all, so lastAt is 3 and its
    // neighbour 2. Both texts are taken beforehand because the positions shift when an entry goes.
    QString last = names->itemText(lastAt);
    QString before = names->itemText(lastAt - 1);
    names->setCurrentIndex(lastAt);
    {
        twtest::ModalWatch watch([](QDialog* modal) {
            auto* d = qobject_cast<KeywordListPropertiesDialog*>(modal);
            ASSERT_TRUE(d);
            // Deleting asks for confirmation inside OnDelete, so a second watch that answers Yes
            // is set up within the handler of the first.
            twtest::MessageBoxWatch yes(QMessageBox::Yes);
            d->OnDelete();
        });
        edit->click();
    }
    EXPECT_EQ(names->currentText(), before);
    EXPECT_EQ(names->findText(last), -1);
    // The temporary byte array lives until the end of the whole expression, so its pointer is
    // valid during the call.
    EXPECT_FALSE(b.Stored(last.toUtf8().constData()));
    EXPECT_EQ(names->count(), 4);
}

TEST(AppearancePage, AStyleIsNeededAndTheFlagMayBeNull)
{
    KeywordBed b;
    auto page = b.Page(nullptr);
    // "Errors" is selected, and a list without any style would show nothing, so UpdateData has to
    // refuse.
    for (const char* box : {"pchkRV", "pchkBold", "pchkColor"})
        Find<QCheckBox>(*page, box)->setChecked(false);
    {
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        EXPECT_FALSE(page->UpdateData());
        // The box is waited for, since it need not be up yet when UpdateData returns.
        twtest::PumpUntil([&watch] { return watch.seen().shown; });
        EXPECT_EQ(watch.seen().code, 0xE1380036u);
        EXPECT_EQ(watch.seen().icon, QMessageBox::Warning);
    }
    Find<QCheckBox>(*page, "pchkBold")->setChecked(true);
    // One style is enough to pass; the change to "<None>" makes this a changed keyword set, the
    // case in which the page would set the flag if it had one.
    Find<QComboBox>(*page, "pcomboHighlightName")->setCurrentIndex(0);
    EXPECT_TRUE(page->UpdateData()) << "a changed keyword set with no flag to set";
    EXPECT_STREQ(b.T().m_keywordSet.GetValue().GetString(), "<None>");

    // With a flag: the same list leaves it alone, another one sets it.
    for (bool change : {false, true}) {
        // A fresh bed per round starts from "Errors" again, so in the first round the selection
        // equals the stored value.
        KeywordBed other;
        bool changed = false;
        auto withFlag = other.Page(&changed);
        if (change) {
            auto* names = Find<QComboBox>(*withFlag, "pcomboHighlightName");
            names->setCurrentIndex(names->findText("Warnings"));
        }
        ASSERT_TRUE(withFlag->UpdateData());
        EXPECT_EQ(changed, change);
    }
}

TEST(AppearancePage, AListGoneFromTheStoreIsNamedAndRemoved)
{
    KeywordBed b;
    auto page = b.Page();
    {
        VProfileStore store(nullptr);
        // Deleted through a store of its own, behind the page's back: the combo box was filled
        // earlier and still offers "Errors".
        ASSERT_TRUE(SessionDatabase(*store.GetRootKey()).DeleteKeywordList("Errors"));
    }
    twtest::MessageBoxWatch watch(QMessageBox::Ok);
    // Edit finds the list missing only when it tries to load it. It then names the list, drops the
    // entry and falls back to "<None>".
    Find<QPushButton>(*page, "pbtnHighlightEdit")->click();
    twtest::PumpUntil([&watch] { return watch.seen().shown; });
    EXPECT_EQ(watch.seen().code, 0xE138001Du);
    EXPECT_TRUE(watch.seen().text.contains("'Errors'"));
    auto* names = Find<QComboBox>(*page, "pcomboHighlightName");
    EXPECT_EQ(names->currentText(), "<None>");
    EXPECT_EQ(names->findText("Errors"), -1);
}

TEST(AppearancePage, ANewListStaysWhenTheSessionDialogIsCancelled)
{
    KeywordBed b;
    int answer = twtest::RunDialog(b.global.get(), b.session.Get(), {}, [&](SessionOptionsDialog& d) {
        twtest::Select(d, {"Terminal", "Appearance"});
        ASSERT_TRUE(d.findChild<SessionAppearancePage*>("SessionAppearancePage"));
        twtest::ModalWatch watch([](QDialog* modal) {
            auto* list = qobject_cast<KeywordListPropertiesDialog*>(modal);
            ASSERT_TRUE(list);
            list->findChild<QLineEdit*>("peditDictionaryName")->setText("Kept");
            list->findChild<QLineEdit*>("peditKeyword")->setText("kept");
            list->OnAdd();
            list->OnOK();
        });
        auto* names = d.findChild<QComboBox*>("pcomboHighlightName");
        ASSERT_TRUE(names);
        // The list dialog opens on top of the session dialog and is over when this call returns,
        // with its list already saved.
        names->setCurrentIndex(names->count() - 1);
        EXPECT_EQ(names->currentText(), "Kept");
        // Cancel comes after the list's own OK, so it can put back the session's choice but not
        // take the saved list away.
        twtest::PressCancel(d);
    });
    EXPECT_EQ(answer, 2);
    EXPECT_TRUE(b.Stored("Kept"));
    EXPECT_STREQ(b.T().m_keywordSet.GetValue().GetString(), "Errors") << "the session is put back";
}

// Run in a child process on the Xvfb display by the test below.
TEST(AppearancePageScreen, DISABLED_Shots)
{
    {
        // Kept in a block so that the first bed and page are gone before the second pair is made.
        Bed b([](TerminalConfig& t) { t.m_emulation.SetValue("VT100"); });
        auto page = b.Page();
        // A fixed size, so the pictures do not depend on the layout's own idea of a size.
        page->resize(480, 520);
        twtest::UntilShown(page.get());
        twtest::SaveScreenshot(page.get(), "appearance_page_vt100");
    }
    Bed b([](TerminalConfig& t) { t.m_useNarrowFont.SetValue(true); });
    auto page = b.Page();
    page->resize(480, 520);
    twtest::UntilShown(page.get());
    twtest::SaveScreenshot(page.get(), "appearance_page_narrow_font");
    auto* encoding = page->findChild<QComboBox*>("pcomboEncoding");
    encoding->showPopup();
    // The open list is a top-level window of its own and would not appear in a picture of the
    // page, so its window is fetched from the view.
    QWidget* popup = encoding->view()->window();
    // The list is not counted on to be visible as soon as showPopup returns.
    twtest::PumpUntil([popup] { return popup->isVisible(); });
    twtest::UntilShown(popup);
    twtest::SaveScreenshot(popup, "appearance_page_encoding_list");
    encoding->hidePopup();
}

TEST(AppearancePageScreen, ScreenshotsUnderXvfb)
{
    // The filter and the names must match the test above, one name for each picture it saves.
    twtest::RunScreenshotsUnderXvfb("AppearancePageScreen.DISABLED_Shots",
                                    {"appearance_page_vt100", "appearance_page_narrow_font",
                                     "appearance_page_encoding_list"});
}

}  // namespace
