// What the key-tool tests share: a home folder with ".ssh", the key-file
// registries, a recording wizard sink and the steps that drive the wizard
// as a user does.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "foundation/reports/report_message.h"
#include "foundation/text/istring.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/private_key_files.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"
#include "options/key_tools/key_gen_wizard.h"
#include "options/key_tools/key_generator.h"

namespace keytools {

// HOME is a fresh folder with ".ssh" for as long as the object lives.
class HomeFolder {
public:
    HomeFolder() : dir_("keytools")
    {
        twtest::App();
        keytest::RegisterKeyFiles();
        static bool tables = [] {
            SSH2::InitAlgorithmTables(false);
            return true;
        }();
        (void)tables;
        const char* old = getenv("HOME");
        old_ = old ? old : "";
        setenv("HOME", dir_.path().c_str(), 1);
        mkdir(Ssh().c_str(), 0700);
    }
    ~HomeFolder() { setenv("HOME", old_.c_str(), 1); }
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

    std::string Ssh() const { return dir_.File(".ssh"); }
    std::string File(const std::string& name) const { return dir_.File(name); }
    const twtest::TempDir& dir() const { return dir_; }

private:
    twtest::TempDir dir_;
    std::string old_;
};

class RecordingSink : public VUnknown<SSH2::IKeyGenerationWizardSink> {
public:
    RecordingSink(std::string path, bool hostKey) : path_(std::move(path)), hostKey_(hostKey) {}
    void OnKeyGenerated() override { ++generated; }
    void ShowError(IReportMessageParams* message) override { errors.push_back(message->GetTextNoNewline()); }
    void GetDefaultKeyFilePath(IString* path) override { path->AssignNarrow(path_.c_str(), 0); }
    bool IsHostKey() override { return hostKey_; }

    int generated = 0;
    std::vector<std::string> errors;

private:
    std::string path_;
    bool hostKey_;
};

template <class T>
T* Child(QWidget* parent, const char* name)
{
    T* found = parent->findChild<T*>(name);
    EXPECT_TRUE(found) << name;
    return found;
}

inline void Click(QAbstractButton* button)
{
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// Next, or Commit on the generation page (shown as Next).
inline void PressNext(QWizard* wizard)
{
    QAbstractButton* next = wizard->button(QWizard::NextButton);
    if (!next->isVisible())
        next = wizard->button(QWizard::CommitButton);
    Click(next);
}

inline void Type(QLineEdit* edit, const std::string& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromStdString(text));
}

inline bool OnPage(QWizard* wizard, const char* name)
{
    return wizard->currentPage() && wizard->currentPage()->objectName() == name;
}

// Waits (events running) until the generation page lets Next go, or the
// wizard closed.
inline bool WaitForKey(SSH2::KeyGenWizard* wizard, int seconds = 600)
{
    for (int i = 0; i < seconds * 50; ++i) {
        if (!wizard->isVisible())
            return false;
        if (wizard->GetGeneratePage()->isComplete())
            return true;
        QTest::qWait(20);
    }
    return false;
}

// What a user chooses in one run.
struct Choices {
    std::string type;   // display name; empty keeps the offered one
    int bits = 0;       // 0 keeps the type's default
    std::string passphrase;
    std::string comment;  // empty keeps the default
};

// From the intro page up to the finish page; false when the key was not made.
inline bool WalkToFinish(SSH2::KeyGenWizard* wizard, const Choices& choices)
{
    PressNext(wizard);
    if (OnPage(wizard, "PageKeyAlgorithmClass")) {
        auto* combo = Child<QComboBox>(wizard, "pcomboAlgorithm");
        if (!choices.type.empty())
            combo->setCurrentIndex(combo->findText(QString::fromStdString(choices.type)));
        PressNext(wizard);
    }
    if (OnPage(wizard, "PageCommentClass")) {
        Type(Child<QLineEdit>(wizard, "peditPassphrase1"), choices.passphrase);
        Type(Child<QLineEdit>(wizard, "peditPassphrase2"), choices.passphrase);
        if (!choices.comment.empty())
            Type(Child<QLineEdit>(wizard, "peditComment"), choices.comment);
        PressNext(wizard);
    }
    EXPECT_TRUE(OnPage(wizard, "PageKeyLengthClass"));
    if (choices.bits) {
        if (wizard->IsECDSA()) {
            auto* combo = Child<QComboBox>(wizard, "pcomboEcdsaKeyLength");
            combo->setCurrentIndex(combo->findText(QString::number(choices.bits)));
        } else if (Child<QLineEdit>(wizard, "peditKeyLength")->isEnabled()) {
            Type(Child<QLineEdit>(wizard, "peditKeyLength"), std::to_string(choices.bits));
        }
    }
    PressNext(wizard);
    if (!OnPage(wizard, "PageKeyGenerateClass"))
        return false;
    if (!WaitForKey(wizard))
        return false;
    PressNext(wizard);
    return OnPage(wizard, "PageFinishClass");
}

inline void ChooseFormat(SSH2::KeyGenWizard* wizard, int format)
{
    const char* names[] = {"pradioFormatTarnwick", "pradioFormatOpenSSHNew", "pradioFormatOpenSSH"};
    Click(Child<QRadioButton>(wizard, names[format]));
}

inline void PressFinish(QWizard* wizard)
{
    Click(wizard->button(QWizard::FinishButton));
}

// A box's text without the line end the message tables give every text.
inline std::string Shown(const QString& text)
{
    std::string shown = text.toStdString();
    if (!shown.empty() && shown.back() == '\n')
        shown.pop_back();
    return shown;
}
inline std::string Shown(const twtest::SeenBox& box) { return Shown(box.text); }

// An RSA private key with public exponent 3 (openssl), PEM, and its ".pub".
inline bool MakeWeakRsaKey(const std::string& path)
{
    return keytest::RunTool({"sh", "-c",
                             "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -pkeyopt "
                             "rsa_keygen_pubexp:3 2>/dev/null | openssl rsa -traditional -out '" +
                                 path + "' 2>/dev/null && chmod 600 '" + path + "' && ssh-keygen -y -f '" + path +
                                 "' > '" + path + ".pub'"})
               .exitCode == 0;
}

inline std::string UserAtHost()
{
    return SSH2::KeyGenWizardBase::MakeDefaultComment().GetString();
}

}  // namespace keytools

namespace keytools {

// Answers the modal windows that open, in turn, with the steps given; a
// message box step records the box's text. A window beyond the steps is
// rejected and counted.
class ModalScript {
public:
    using Step = std::function<void(QDialog*)>;
    explicit ModalScript(std::vector<Step> steps)
        : steps_(std::move(steps)), watch_([this](QDialog* dialog) { Answer(dialog); })
    {
    }

    // A message box answered with `press`.
    Step Box(QMessageBox::StandardButton press)
    {
        return [this, press](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (!box) {
                ADD_FAILURE() << "expected a message box, got " << dialog->metaObject()->className();
                dialog->reject();
                return;
            }
            boxes.push_back(Shown(box->text()));
            if (QAbstractButton* button = box->button(press))
                button->click();
            else
                twtest::PressEscape(box);
        };
    }

    std::vector<std::string> boxes;
    int unexpected = 0;
    size_t done() const { return next_; }

private:
    void Answer(QDialog* dialog)
    {
        if (next_ >= steps_.size()) {
            ++unexpected;
            if (auto* box = qobject_cast<QMessageBox*>(dialog))
                boxes.push_back(Shown(box->text()));
            dialog->reject();
            return;
        }
        Step step = steps_[next_++];
        step(dialog);
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    twtest::ModalWatch watch_;
};

// Answers a file dialog with a path.
inline ModalScript::Step ChooseFile(const std::string& path)
{
    return [path](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (!files) {
            ADD_FAILURE() << "expected a file dialog, got " << dialog->metaObject()->className();
            dialog->reject();
            return;
        }
        files->selectFile(QString::fromStdString(path));
        QMetaObject::invokeMethod(files, "accept");
    };
}

inline ModalScript::Step CancelDialog()
{
    return [](QDialog* dialog) { dialog->reject(); };
}

}  // namespace keytools
