// The configuration passphrase dialogs as the user meets them: driven by
// object name and real input, their refusals read from the message boxes,
// and their pictures taken on a real X server.
#include "options/passphrase/passphrase_dialogs.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>

#include <string>
#include <thread>

#include "config/model/config_passphrase.h"
#include "config/model/config_passphrase_flow.h"
#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/sibling_programs.h"
#include "config/profile_store.h"
#include "config_test_support.h"
#include "screenshot_support.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/progress_dialog.h"
#include "widgets/widget_test_support.h"
#include "options/dialogs/import_export_execution.h"
#include "options/passphrase/passphrase_runners.h"

namespace {

// Builds the expected wording from the message code and one argument, so the tests pin which
// message a dialog shows and not its text.
QString Text(uint32_t code, const char* name)
{
    VReportMessageParams message(code);
    message.AddArgument(name);
    return QString::fromUtf8(message.GetTextNoNewline());
}

// Searches the whole widget tree below the dialog by object name and type. A missing child is
// recorded with EXPECT, because a GoogleTest ASSERT cannot be used in a function that returns a
// value.
template <class T>
T* Child(QWidget* dialog, const char* name)
{
    T* child = dialog->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Finds OK by its standard role instead of an object name. The first button box that has one wins;
// null means that none has.
QPushButton* Ok(QWidget* dialog)
{
    for (auto* box : dialog->findChildren<QDialogButtonBox*>())
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok))
            return ok;
    return nullptr;
}

// Sends real key events, so the dialog reacts to each character as it would to a user's typing;
// setText() would change the text in one step.
void Type(QWidget* dialog, const char* name, const QString& text)
{
    auto* edit = Child<QLineEdit>(dialog, name);
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

// Presses OK inside the dialog's own run; after a refusal (its box answered
// by the caller's watch) the dialog is closed, with the field it sent the
// user back to in `focused`.
int PressOk(VDialog& dialog, QWidget*& focused)
{
    // DoModal() blocks, so both timers are set before it and fire from the dialog's own event
    // loop. The first one presses OK as soon as that loop runs.
    QTimer::singleShot(0, &dialog, [&] { QTest::mouseClick(Ok(&dialog), Qt::LeftButton); });
    // The delay leaves time for the refusal box to be answered. If OK was accepted the dialog has
    // already ended, and `focused` keeps the caller's null. The tests expect DoModal() to answer 1
    // for an accepted dialog and 2 for one closed here.
    QTimer::singleShot(300, &dialog, [&] {
        focused = dialog.focusWidget();
        dialog.reject();
    });
    return dialog.DoModal();
}

// On the button's indicator: a wide radio button takes clicks only on its
// indicator and text.
void Click(QWidget* dialog, const char* name)
{
    // Looked up as QAbstractButton, so the same helper serves radio buttons and push buttons.
    auto* button = Child<QAbstractButton>(dialog, name);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
}

// A store of the configuration whose check value is the passphrase's.
class PassphraseBed {
public:
    // Sets up a Portage installation with only the file client. The tests that need another
    // product or both clients change this after the bed is built, since the constructor would
    // overwrite earlier settings. A null passphrase leaves the check value unset.
    explicit PassphraseBed(const wchar_t* passphrase = L"pw")
    {
        twtest::App();
        QCoreApplication::setApplicationName("Portage");
        // Released before the factory is exchanged, so that the next GetGlobalConfig() comes when
        // the bed's own folder is already in place.
        ReleaseGlobalConfig();
        previous_ = SetIniFileStoreFactory(&folder_.Factory());
        if (passphrase) {
            VEncryptedString check;
            // The passphrase is passed as both arguments; the result is the check value that the
            // dialogs later test an entered passphrase against.
            check.EncryptWide(passphrase, passphrase);
            GetGlobalConfig()->SetText("Config Passphrase", check.GetString());
        }
        // The holder is one instance for the whole process and could still carry the passphrase of
        // an earlier test.
        ConfigPassphraseHolder::Instance().Reset();
        SetStoredProductId(6);
        SetTerminalClientInstalled(false);
        SetFileClientInstalled(true);
    }
    // The configuration is released and the old factory put back in the body, while folder_ still
    // exists. Members are destroyed only afterwards, so the installed factory never outlives the
    // folder it came from.
    ~PassphraseBed()
    {
        ReleaseGlobalConfig();
        SetIniFileStoreFactory(previous_);
        ConfigPassphraseHolder::Instance().Reset();
        SetTerminalClientInstalled(false);
        QCoreApplication::setApplicationName("WidgetTest");
    }
    // Reads the stored check value anew at each call. The dialogs take it as their constructor
    // argument.
    VString Check() { return GetGlobalConfig()->GetText("Config Passphrase"); }
    twtest::ConfigFolder& Folder() { return folder_; }

private:
    // Supplies the factory that is installed while the bed lives.
    twtest::ConfigFolder folder_;
    // The factory found at construction; only remembered here so that the destructor can reinstall
    // it.
    VIniFileStoreFactory* previous_ = nullptr;
};

// Expected state of the two bars. Each style points to one of the strings below and is compared as
// a whole style sheet, so even a changed space fails.
struct GaugeState {
    int security;
    const char* securityStyle;
    int convenience;
    const char* convenienceStyle;
};
const char kGreen[] = "QProgressBar::chunk {border:1px solid silver; background-color: #00C000;}";
const char kYellow[] = "QProgressBar::chunk {border:1px solid silver; background-color: #FFFF00;}";
const char kGray[] = "QProgressBar::chunk {border:1px solid silver; background-color: light gray;}";

// Besides the values and colours that follow the choice, this checks on the security bar what
// stays the same throughout: vertical, and without a percentage text.
void ExpectGauges(QWidget* dialog, const GaugeState& expected)
{
    auto* security = Child<QProgressBar>(dialog, "pbarSecurity");
    auto* convenience = Child<QProgressBar>(dialog, "pbarConvenience");
    EXPECT_EQ(security->value(), expected.security);
    EXPECT_EQ(security->styleSheet(), expected.securityStyle);
    EXPECT_EQ(convenience->value(), expected.convenience);
    EXPECT_EQ(convenience->styleSheet(), expected.convenienceStyle);
    EXPECT_EQ(security->orientation(), Qt::Vertical);
    EXPECT_FALSE(security->isTextVisible());
}

// Before a choice both gauges stand at 100 in gray. Creating a passphrase gives security 90 in
// green and convenience 35 in yellow; going without swaps the two pairs.
TEST(CreatePassphrase, OkWaitsForAChoiceAndTheGaugesFollowIt)
{
    PassphraseBed bed;
    CreatePassphraseDialog dialog(false, nullptr);
    dialog.show();
    // Neither radio button is preselected, so OK has nothing to accept yet.
    EXPECT_FALSE(Ok(&dialog)->isEnabled());
    EXPECT_FALSE(Child<QRadioButton>(&dialog, "pbtnCreatePassphrase")->isChecked());
    EXPECT_FALSE(Child<QRadioButton>(&dialog, "pbtnNoPassphrase")->isChecked());
    EXPECT_FALSE(Child<QLineEdit>(&dialog, "peditPassphrase")->isEnabled());
    ExpectGauges(&dialog, {100, kGray, 100, kGray});

    Click(&dialog, "pbtnCreatePassphrase");
    EXPECT_TRUE(Ok(&dialog)->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(&dialog, "peditConfirmPassphrase")->isEnabled());
    ExpectGauges(&dialog, {90, kGreen, 35, kYellow});

    Click(&dialog, "pbtnNoPassphrase");
    EXPECT_TRUE(Ok(&dialog)->isEnabled());
    EXPECT_FALSE(Child<QRadioButton>(&dialog, "pbtnCreatePassphrase")->isChecked());
    EXPECT_FALSE(Child<QLineEdit>(&dialog, "peditPassphrase")->isEnabled());
    ExpectGauges(&dialog, {35, kYellow, 90, kGreen});
    // The buddy link is what lets the label's shortcut key move the focus into the field.
    EXPECT_EQ(Child<QLabel>(&dialog, "plabelPassphrase")->buddy(), Child<QLineEdit>(&dialog, "peditPassphrase"));
    EXPECT_EQ(Child<QLineEdit>(&dialog, "peditPassphrase")->echoMode(), QLineEdit::Password);
}

TEST(CreatePassphrase, TextsOfEachProduct)
{
    // Expected message codes for each installation. `both` stands for two installed clients, which
    // changes all three texts; with a single client only the warning about going without differs
    // between the products.
    struct Case {
        const char* name;
        int product;
        bool both;
        uint32_t prompt, withWarning, withoutWarning;
        const char* application;
    } cases[] = {
        {"portage", 6, false, 0x6138003B, 0x61380051, 0x61380041, "Portage"},
        {"halyard", 3, false, 0x6138003B, 0x61380051, 0x61380040, "Halyard"},
        {"both_clients", 6, true, 0x6138003C, 0x61380052, 0x61380042, "Portage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassphraseBed bed;
        // Has to come after the bed, which sets Portage's values, and before the dialog, whose
        // texts are read right after construction without showing it.
        QCoreApplication::setApplicationName(c.application);
        SetStoredProductId(c.product);
        // Product 3 alone installs the terminal client and product 6 alone the file client; `both`
        // turns on the two flags whatever the product.
        SetTerminalClientInstalled(c.both || c.product == 3);
        SetFileClientInstalled(c.both || c.product == 6);
        ASSERT_EQ(AreBothClientsInstalled(), c.both);
        CreatePassphraseDialog dialog(false, nullptr);
        EXPECT_EQ(dialog.windowTitle(), Text(0x6138003A, c.application));
        EXPECT_EQ(Child<QLabel>(&dialog, "plabelPrompt")->text(), Text(c.prompt, c.application));
        EXPECT_EQ(Child<QLabel>(&dialog, "plabelWithPassphraseWarning")->text(),
                  Text(c.withWarning, c.application));
        EXPECT_EQ(Child<QLabel>(&dialog, "plabelWithoutPassphraseWarning")->text(), Text(c.withoutWarning, ""));
        EXPECT_FALSE(Child<QLabel>(&dialog, "plabelBannerLeft")->pixmap(Qt::ReturnByValue).isNull());
        EXPECT_LE(Child<QLabel>(&dialog, "plabelBannerLeft")->maximumHeight(), 55);
    }
}

TEST(CreatePassphrase, RefusalsAndTheChoiceWithout)
{
    // A null passphrase or confirmation stands for the 965-character text below. `result` is
    // compared only for accepted cases, so it stays null for the refusals.
    struct Case {
        const char* name;
        const char* passphrase;
        const char* confirmation;
        bool without;
        uint32_t refusal;   // 0: accepted
        const wchar_t* result;
    } cases[] = {
        {"different", "ebb", "flow", false, 0xE1380038, nullptr},
        {"empty", "", "", false, 0xE138003D, nullptr},
        {"too_long", nullptr, nullptr, false, kMsgPassphraseTooLong, nullptr},
        {"accepted", "ebb", "ebb", false, 0, L"ebb"},
        {"without_although_filled", "ebb", "flow", true, 0, L""},
    };
    const QString tooLong(965, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassphraseBed bed;
        CreatePassphraseDialog dialog(false, nullptr);
        dialog.show();
        Click(&dialog, "pbtnCreatePassphrase");
        Child<QLineEdit>(&dialog, "peditPassphrase")->setText(c.passphrase ? c.passphrase : tooLong);
        Child<QLineEdit>(&dialog, "peditConfirmPassphrase")->setText(c.confirmation ? c.confirmation : tooLong);
        // Clicked after the fields are filled: "ebb" and "flow" differ and would be refused, but
        // without a passphrase they no longer count and the result is empty.
        if (c.without)
            Click(&dialog, "pbtnNoPassphrase");
        // Has to exist before PressOk(), because the refusal box opens inside the dialog's modal
        // run and blocks it until something answers.
        twtest::MessageBoxWatch boxes(QMessageBox::Ok);
        QWidget* focused = nullptr;
        int result = PressOk(dialog, focused);
        if (c.refusal) {
            EXPECT_EQ(result, 2);
            EXPECT_EQ(boxes.seen().code, c.refusal);
            EXPECT_EQ(boxes.seen().parent, &dialog);
            // Each refusal leads back to the first field, even when it was the confirmation that
            // differed.
            EXPECT_EQ(focused, Child<QLineEdit>(&dialog, "peditPassphrase"));
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_FALSE(boxes.seen().shown);
            EXPECT_TRUE(dialog.GetPassphrase() == c.result);
        }
    }
}

TEST(CreatePassphrase, AnExistingConfigurationShowsTheMigrationWarningOverIt)
{
    PassphraseBed bed;
    // The bed does not undo this setting, so the test removes it again itself once the dialog has
    // run.
    QSettings(kOrganizationName, "Portage").setValue("Config Path", "/home/amy/.config/Tarnwick/Portage");
    VUnicodeString passphrase;
    QString seenPath, seenText;
    QString seenParent;
    bool ok = false;
    // Called for both modal dialogs, which are told apart by object name. What the warning shows
    // is copied into locals here, since its widgets may be gone when the runner returns.
    twtest::ModalWatch watch([&](QDialog* modal) {
        if (modal->objectName() == "CreatePassphraseWarningDialog") {
            seenPath = Child<QLineEdit>(modal, "peditConfigPath")->text();
            seenText = Child<QLabel>(modal, "plblWarning")->text();
            seenParent = modal->parentWidget() ? modal->parentWidget()->objectName() : QString();
            EXPECT_TRUE(Child<QLineEdit>(modal, "peditConfigPath")->isReadOnly());
            QTest::mouseClick(Ok(modal), Qt::LeftButton);
        } else {
            // The warning is answered at once, the create dialog only after 100 ms. While the
            // warning is open it blocks input to the dialog beneath it, so clicks sent too early
            // would be lost.
            twtest::Later([modal] {
                Click(modal, "pbtnNoPassphrase");
                QTest::mouseClick(Ok(modal), Qt::LeftButton);
            }, 100);
        }
    });
    // "Global" is in the store.
    SaveGlobalConfig(true);
    ok = RunCreatePassphraseDialog(passphrase);
    QSettings(kOrganizationName, "Portage").remove("Config Path");
    EXPECT_TRUE(ok);
    EXPECT_TRUE(passphrase.IsEmpty());
    EXPECT_EQ(seenPath, "/home/amy/.config/Tarnwick/Portage");
    EXPECT_EQ(seenText, Text(0x61380062, "Portage"));
    // Proves that the warning opened over the create dialog and not as a window of its own.
    EXPECT_EQ(seenParent, "CreatePassphraseDialog");
}

// The first part drives the dialog directly to see its enabling rule and its refusal; the cases
// after it go through the runner and check what that reports to its caller.
TEST(EnterPassphrase, OkRuleRefusalAndTheTwoWaysOut)
{
    PassphraseBed bed;
    {
        EnterPassphraseDialog dialog(bed.Check().GetString(), nullptr);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), "Enter Passphrase");
        EXPECT_FALSE(Ok(&dialog)->isEnabled());
        Type(&dialog, "peditPassphrase", "wrong");
        // Any text enables OK. Whether it is the right passphrase is only decided when OK is
        // pressed.
        EXPECT_TRUE(Ok(&dialog)->isEnabled());
        twtest::MessageBoxWatch boxes(QMessageBox::Ok);
        QWidget* focused = nullptr;
        EXPECT_EQ(PressOk(dialog, focused), 2);
        EXPECT_EQ(boxes.seen().code, 0xE1380039u);
        EXPECT_EQ(focused, Child<QLineEdit>(&dialog, "peditPassphrase"));
        // PressOk() has closed the dialog, but the object still lives and its widgets can be
        // worked further. The field is emptied so that OK can owe its enabled state only to the
        // choice made next.
        Child<QLineEdit>(&dialog, "peditPassphrase")->clear();
        Click(&dialog, "pbtnNoPassphrase");
        EXPECT_TRUE(Ok(&dialog)->isEnabled());
        EXPECT_FALSE(Child<QLineEdit>(&dialog, "peditPassphrase")->isEnabled());
        EXPECT_EQ(Child<QLabel>(&dialog, "plabelWarning")->text(), "(" + Text(0x61380048, "").trimmed() + ")");
    }
    // The runner's answers: `ok` to go on, `change` when the user asked for the change dialog
    // instead, `unavailable` when going on without the passphrase. Change and cancel both return
    // false, and only `change` tells them apart.
    struct Case {
        const char* name;
        std::function<void(QDialog*)> answer;
        bool ok;
        bool change;
        bool unavailable;
        const wchar_t* passphrase;
    } cases[] = {
        {"right", [](QDialog* d) { Type(d, "peditPassphrase", "pw"); QTest::mouseClick(Ok(d), Qt::LeftButton); },
         true, false, false, L"pw"},
        {"continue_without",
         [](QDialog* d) { Type(d, "peditPassphrase", "pw"); Click(d, "pbtnNoPassphrase");
                          QTest::mouseClick(Ok(d), Qt::LeftButton); },
         true, false, true, L""},
        {"change", [](QDialog* d) { Click(d, "pbtnChangePassphrase"); }, false, true, false, L""},
        {"cancel", [](QDialog* d) { twtest::PressEscape(d); }, false, false, false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Going on without leaves the passphrase marked unavailable, and the cases after it expect
        // that mark to be gone.
        ConfigPassphraseHolder::Instance().Reset();
        // The answer is put off by 50 ms so that it reaches a dialog whose event loop is running.
        // Capturing the case by reference works because the runner blocks until the dialog has
        // been answered.
        twtest::ModalWatch watch([&](QDialog* d) { twtest::Later([&, d] { c.answer(d); }, 50); });
        VUnicodeString passphrase;
        // Starts as the opposite of what is expected, so the runner must really write it: in
        // "right" it goes in true and has to come back false.
        bool change = !c.change;
        EXPECT_EQ(RunEnterPassphraseDialog(passphrase, change), c.ok);
        EXPECT_EQ(change, c.change);
        EXPECT_EQ(IsConfigPassphraseUnavailable(), c.unavailable);
        EXPECT_TRUE(passphrase == c.passphrase);
    }
}

TEST(ChangePassphrase, EachChoiceChecksWhatItNeeds)
{
    // `focus` names the field a refusal leads back to. Accepted cases have refusal 0 and no focus;
    // refused ones have no passphrases to compare. Only the reset needs no old passphrase, hence
    // its oldGiven of false. Changing to blank new fields is accepted and gives an empty new
    // passphrase, the same result as removing it.
    struct Case {
        const char* name;
        const char* radio;
        std::vector<std::pair<const char*, const char*>> fields;
        uint32_t refusal;
        const char* focus;
        bool oldGiven;
        const wchar_t* oldPassphrase;
        const wchar_t* newPassphrase;
    } cases[] = {
        {"change_wrong_old", "pradioChangePassphrase",
         {{"peditChangePassphraseOld", "bad"}, {"peditChangePassphraseNew", "n"}, {"peditChangePassphraseConfirm", "n"}},
         0xE1380039, "peditChangePassphraseOld", true, nullptr, nullptr},
        {"change_different_new", "pradioChangePassphrase",
         {{"peditChangePassphraseOld", "pw"}, {"peditChangePassphraseNew", "n"}, {"peditChangePassphraseConfirm", "m"}},
         0xE1380038, "peditChangePassphraseNew", true, nullptr, nullptr},
        {"change_to_none", "pradioChangePassphrase", {{"peditChangePassphraseOld", "pw"}}, 0, nullptr, true, L"pw",
         L""},
        {"change", "pradioChangePassphrase",
         {{"peditChangePassphraseOld", "pw"}, {"peditChangePassphraseNew", "n"}, {"peditChangePassphraseConfirm", "n"}},
         0, nullptr, true, L"pw", L"n"},
        {"remove_wrong_old", "pradioRemovePassphrase", {{"peditRemovePassphraseOld", "bad"}}, 0xE1380039,
         "peditRemovePassphraseOld", true, nullptr, nullptr},
        {"remove", "pradioRemovePassphrase", {{"peditRemovePassphraseOld", "pw"}}, 0, nullptr, true, L"pw", L""},
        {"reset_different", "pradioResetPassphrase",
         {{"peditResetPassphraseNew", "n"}, {"peditResetPassphraseConfirm", "m"}}, 0xE1380038,
         "peditResetPassphraseNew", false, nullptr, nullptr},
        {"reset", "pradioResetPassphrase", {{"peditResetPassphraseNew", "n"}, {"peditResetPassphraseConfirm", "n"}}, 0,
         nullptr, false, L"", L"n"},
    };
    // One bed serves all the cases, since the dialog only hands its answers back: after "change"
    // has accepted "n" as the new passphrase, "remove" still needs "pw" as the old one.
    PassphraseBed bed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangeConfigPassphraseDialog dialog(bed.Check().GetString());
        dialog.show();
        EXPECT_EQ(dialog.parentWidget(), nullptr);
        EXPECT_EQ(dialog.windowTitle(), "Change or Reset Passphrase");
        Click(&dialog, c.radio);
        for (auto& field : c.fields) {
            // The chosen radio button must have enabled precisely the fields that the case is
            // about to fill.
            EXPECT_TRUE(Child<QLineEdit>(&dialog, field.first)->isEnabled()) << field.first;
            Type(&dialog, field.first, field.second);
        }
        twtest::MessageBoxWatch boxes(QMessageBox::Ok);
        QWidget* focused = nullptr;
        int result = PressOk(dialog, focused);
        if (c.refusal) {
            EXPECT_EQ(result, 2);
            EXPECT_EQ(boxes.seen().code, c.refusal);
            EXPECT_EQ(focused, Child<QLineEdit>(&dialog, c.focus));
            // A refused dialog has no result, and the expected passphrases of such a case are
            // null, so the comparisons below must not be reached.
            continue;
        }
        EXPECT_EQ(result, 1);
        EXPECT_EQ(dialog.OldPassphraseGiven(), c.oldGiven);
        EXPECT_TRUE(dialog.GetOldPassphrase() == c.oldPassphrase);
        EXPECT_TRUE(dialog.GetNewPassphrase() == c.newPassphrase);
    }
}

TEST(ChangePassphrase, FieldsFollowTheChoiceAndAreEmptiedOnTheWayOut)
{
    PassphraseBed bed;
    // Made with new so that the test itself decides when the destructor runs.
    auto* dialog = new ChangeConfigPassphraseDialog(bed.Check().GetString());
    dialog->show();
    EXPECT_TRUE(Child<QRadioButton>(dialog, "pradioChangePassphrase")->isChecked());
    EXPECT_FALSE(Child<QLineEdit>(dialog, "peditRemovePassphraseOld")->isEnabled());
    EXPECT_FALSE(Child<QLabel>(dialog, "plabelResetPassphraseNew")->isEnabled());
    Click(dialog, "pradioResetPassphrase");
    EXPECT_FALSE(Child<QLineEdit>(dialog, "peditChangePassphraseOld")->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(dialog, "peditResetPassphraseConfirm")->isEnabled());
    Type(dialog, "peditResetPassphraseNew", "secret");
    QLineEdit* edit = Child<QLineEdit>(dialog, "peditResetPassphraseNew");
    bool emptied = false;
    // The signal is the only witness of the clearing, as the field is gone after the delete. It
    // arrives only if the dialog empties the field while its children still exist.
    QObject::connect(edit, &QLineEdit::textChanged, [&](const QString& t) { emptied = t.isEmpty(); });
    delete dialog;
    EXPECT_TRUE(emptied);
}

TEST(ImportPassphrase, AsksForThePassphraseOfTheImportedFile)
{
    PassphraseBed bed;
    VEncryptedString imported;
    // The imported file's passphrase differs from the bed's "pw", so "pw" can serve as the wrong
    // answer below.
    imported.EncryptWide(L"theirs", L"theirs");
    {
        ImportSettingsPassphraseDialog dialog(imported.GetString(), nullptr);
        EXPECT_EQ(dialog.windowTitle(), "Passphrases Do Not Match");
        // The window flags are compared as a whole set; the line after it names the point that
        // matters to the user, that there is no close button.
        EXPECT_EQ(int(dialog.windowFlags()), 0x02003001);
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(Child<QLabel>(&dialog, "plabelWarning")->text(), Text(0x61380050, "").trimmed());
    }
    // `refusal` is the code of the box expected on the way, 0 if none may appear. `entered` tells
    // a given passphrase from going on without one, as both return true.
    struct Case {
        const char* name;
        std::function<void(QDialog*)> answer;
        bool ok;
        bool entered;
        const wchar_t* passphrase;
        uint32_t refusal;
    } cases[] = {
        {"right", [](QDialog* d) { Type(d, "peditPassphrase", "theirs"); QTest::mouseClick(Ok(d), Qt::LeftButton); },
         true, true, L"theirs", 0},
        {"continue_without", [](QDialog* d) { Click(d, "pbtnNoPassphrase"); QTest::mouseClick(Ok(d), Qt::LeftButton); },
         true, false, L"", 0},
        {"escape", [](QDialog* d) { twtest::PressEscape(d); }, false, false, L"", 0},
        {"wrong",
         [](QDialog* d) {
             Type(d, "peditPassphrase", "pw");
             QTest::mouseClick(Ok(d), Qt::LeftButton);
             // The refused dialog stays open, so it takes an escape to end the runner; the result
             // is then the same as for a plain escape.
             twtest::Later([d] { twtest::PressEscape(d); }, 200);
         },
         false, false, L"", 0xE1380039},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twtest::MessageBoxWatch boxes(QMessageBox::Ok);
        twtest::ModalWatch watch([&](QDialog* d) {
            // The refusal box is a modal dialog as well and belongs to the other watch. Without
            // this test the answer would be played into the box, which has no passphrase field.
            if (!qobject_cast<QMessageBox*>(d))
                twtest::Later([&, d] { c.answer(d); }, 50);
        });
        bool entered = !c.entered;
        VUnicodeString passphrase;
        EXPECT_EQ(RunImportSettingsPassphraseDialog(imported.GetString(), entered, passphrase), c.ok);
        // After an escape only the return value counts; the two outputs are left unchecked.
        if (c.ok) {
            EXPECT_EQ(entered, c.entered);
            EXPECT_TRUE(passphrase == c.passphrase);
        }
        EXPECT_EQ(boxes.seen().code, c.refusal);
    }
}

// The settings import asks through this dialog once the windows are installed.
TEST(ImportPassphrase, TheImportsQuestionPutsTheEnteredPassphraseIntoTheHolder)
{
    PassphraseBed bed;
    // Installs the dialogs for the whole process, and the question asked below reaches the real
    // window through them. The last two lines take them out again, so that later tests do not meet
    // them.
    InstallConfigPassphraseDialogs();
    VEncryptedString imported;
    imported.EncryptWide(L"theirs", L"theirs");
    twtest::ModalWatch watch([](QDialog* d) {
        twtest::Later([d] {
            Type(d, "peditPassphrase", "theirs");
            QTest::mouseClick(Ok(d), Qt::LeftButton);
        }, 50);
    });
    bool use = false;
    // Both outputs matter: `use` says that a passphrase was given, and the holder must then answer
    // with it.
    EXPECT_TRUE(RunImportPassphraseDialog(imported, use, ConfigPassphraseHolder::Instance()));
    EXPECT_TRUE(use);
    EXPECT_TRUE(GetConfigPassphrase() == L"theirs");
    SetImportPassphraseDialog(nullptr);
    SetConfigPassphraseUi(ConfigPassphraseUi());
}

TEST(AskChangePassphrase, TheQuestionAndItsAnswerInMemory)
{
    struct Case {
        const char* name;
        bool both;
        QMessageBox::StandardButton press;
        uint32_t code;
        bool flag;
    } cases[] = {
        {"one_client_yes", false, QMessageBox::Yes, 0x61380046, true},
        {"both_clients_no", true, QMessageBox::No, 0x61380047, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassphraseBed bed;
        // The bed has already installed the file client, so this flag alone decides between one
        // client and both, and with that between the two message codes.
        SetTerminalClientInstalled(c.both);
        // Set to the opposite of the expected answer, so that "No" must really clear the flag and
        // not merely leave it alone.
        GetGlobalConfig()->SetFlag("Change Config Passphrase", !c.flag);
        twtest::MessageBoxWatch boxes(c.press);
        AskChangePassphraseAtNextStart();
        EXPECT_EQ(boxes.seen().code, c.code);
        EXPECT_EQ(boxes.seen().text.trimmed().toStdString(), Text(c.code, "Portage").trimmed().toStdString());
        EXPECT_EQ(boxes.seen().buttons, (std::vector<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::No}));
        EXPECT_EQ(GetGlobalConfig()->GetFlag("Change Config Passphrase"), c.flag);
        // In memory only.
        EXPECT_EQ(twtest::FilesOf(bed.Folder().Path()).count("Global.ini"), 0u);
    }
}

// The first call must run the work on another thread and answer true. With thread creation made to
// fail, the call answers false.
TEST(PassphraseWork, RunsOnAWorkerBehindTheWindowOrHereWithoutOne)
{
    PassphraseBed bed;
    VReportMessageParams text(kMsgPassphraseReencrypting);
    text.AddArgument("Portage");
    std::thread::id ran;
    EXPECT_TRUE(RunWithProgressWindow(text, [&] { ran = std::this_thread::get_id(); }));
    // `ran` is written by the worker and read here without a lock, which relies on the call
    // returning only after the work is done.
    EXPECT_NE(ran, std::this_thread::get_id());
    SetPassphraseWorkerThreadsFail(true);
    EXPECT_FALSE(RunWithProgressWindow(text, [&] { ran = std::this_thread::get_id(); }));
    // The switch holds for the whole process and would make later progress windows fail as well.
    SetPassphraseWorkerThreadsFail(false);
}

// Run in a child process on the Xvfb display by the test below.
TEST(PassphraseScreens, DISABLED_Shots)
{
    // GoogleTest leaves out tests with the DISABLED_ prefix unless told otherwise, so this body
    // does not run along with the others. Each shot name must also stand in the list of the test
    // below.
    struct Product {
        const char* shot;
        const char* application;
        int product;
        bool both;
    } products[] = {{"passphrase_create_portage", "Portage", 6, false},
                    {"passphrase_create_halyard", "Halyard", 3, false},
                    {"passphrase_create_both", "Portage", 6, true}};
    for (const Product& p : products) {
        PassphraseBed bed;
        QCoreApplication::setApplicationName(p.application);
        SetStoredProductId(p.product);
        SetTerminalClientInstalled(p.both || p.product == 3);
        SetFileClientInstalled(p.both || p.product == 6);
        CreatePassphraseDialog dialog(false, nullptr);
        dialog.show();
        Click(&dialog, "pbtnCreatePassphrase");
        // The picture is taken only once the window is really on the screen; before that it could
        // be blank or half drawn.
        twtest::UntilShown(&dialog);
        twtest::SaveScreenshot(&dialog, p.shot);
    }
    // Shared by the remaining shots, which need nothing but its default Portage installation and
    // its check value.
    PassphraseBed bed;
    // Gives the warning a path to show. It is removed as soon as the picture is taken, so that the
    // other dialogs run without it.
    QSettings(kOrganizationName, "Portage").setValue("Config Path", "/home/amy/.config/Tarnwick/Portage");
    {
        CreatePassphraseWarningDialog warning(nullptr);
        warning.show();
        twtest::UntilShown(&warning);
        twtest::SaveScreenshot(&warning, "passphrase_migration_warning");
    }
    QSettings(kOrganizationName, "Portage").remove("Config Path");
    {
        EnterPassphraseDialog dialog(bed.Check().GetString(), nullptr);
        dialog.show();
        twtest::UntilShown(&dialog);
        twtest::SaveScreenshot(&dialog, "passphrase_enter");
    }
    {
        ChangeConfigPassphraseDialog dialog(bed.Check().GetString());
        dialog.show();
        twtest::UntilShown(&dialog);
        twtest::SaveScreenshot(&dialog, "passphrase_change");
    }
    {
        ImportSettingsPassphraseDialog dialog("", nullptr);
        dialog.show();
        twtest::UntilShown(&dialog);
        twtest::SaveScreenshot(&dialog, "passphrase_import");
    }
    {
        InstallConfigPassphraseDialogs();
        VReportMessageParams busy(kMsgPassphraseBusyBox);
        // The message box call below blocks, so picture and answer are queued first. Cancel ends
        // the box, and the call then returns 2.
        twtest::Later([] {
            QMessageBox* box = twtest::FindShown<QMessageBox>();
            ASSERT_NE(box, nullptr);
            twtest::SaveScreenshot(box, "passphrase_busy_box");
            box->button(QMessageBox::Cancel)->click();
        }, 150);
        EXPECT_EQ(VReportMessageBoxNoParent(busy, 1, nullptr), 2);
    }
    {
        VReportMessageParams text(kMsgPassphraseEncrypting);
        text.AddArgument("Portage");
        RunWithProgressWindow(text, [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        // The window of the call above is gone when it returns, so a second one with the same text
        // is opened by hand for the picture.
        VProgressDialog window(text.GetTextNoNewline(), 0, nullptr);
        window.show();
        twtest::UntilShown(&window);
        twtest::SaveScreenshot(&window, "passphrase_progress");
        window.Finish();
    }
}

TEST(PassphraseScreens, ScreenshotsUnderXvfb)
{
    // Names the disabled test in full and lists the nine pictures it saves. A shot added or
    // renamed there has to be changed here too.
    twtest::RunScreenshotsUnderXvfb("PassphraseScreens.DISABLED_Shots",
                                    {"passphrase_create_portage", "passphrase_create_halyard", "passphrase_create_both",
                                     "passphrase_migration_warning", "passphrase_enter", "passphrase_change",
                                     "passphrase_import", "passphrase_busy_box", "passphrase_progress"});
}

}  // namespace
