// The key-generation wizard's windows: six pages over KeyGenWizardBase, and
// the runners the callers use.
#pragma once

#include <QWizard>
#include <QWizardPage>

#include "options/key_tools/key_gen_wizard_base.h"
#include "options/key_tools/key_generator.h"

class IString;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QToolButton;
class VReportMessageParams;

namespace SSH2 {

class KeyGenWizard;

// Pages get the wizard at construction because QWizardPage::wizard() returns null until the page
// has been added to a QWizard. The typed pointer also gives direct access to the values kept in
// KeyGenWizardBase.
class KeyGenWizardPage : public QWizardPage {
    Q_OBJECT
public:
    explicit KeyGenWizardPage(KeyGenWizard* wizard);
    // Each time the page becomes current.
    virtual void OnActivate() {}

protected:
    KeyGenWizard* Wizard() const { return m_wizard; }
    // The grid with the picture in its first column.
    QGridLayout* m_grid;

private:
    KeyGenWizard* m_wizard;
};

class PageIntro : public KeyGenWizardPage {
    Q_OBJECT
public:
    PageIntro(KeyGenWizard* wizard, const VReportMessageParams* intro);
    QLabel* plabelIntroText;
};

class PageKeyAlgorithm : public KeyGenWizardPage {
    Q_OBJECT
public:
    explicit PageKeyAlgorithm(KeyGenWizard* wizard);
    void initializePage() override;
    // QWizard calls this on Next and stays on the page when it returns false.
    bool validatePage() override;
    QLabel* plabelKeyTypeText;
    QComboBox* pcomboAlgorithm;

private:
    // QWizard calls initializePage again when the user goes back and then forward, so the method
    // can run more than once for one page; this flag starts false for each page object.
    bool m_filled = false;
};

class PageComment : public KeyGenWizardPage {
    Q_OBJECT
public:
    explicit PageComment(KeyGenWizard* wizard);
    ~PageComment() override;
    bool validatePage() override;
    QLineEdit* peditPassphrase1;
    QLineEdit* peditPassphrase2;
    QLineEdit* peditComment;
};

class PageKeyLength : public KeyGenWizardPage {
    Q_OBJECT
public:
    explicit PageKeyLength(KeyGenWizard* wizard);
    void initializePage() override;
    bool validatePage() override;
    QLabel* plabelMultiple64;
    QLabel* plabelKeyLength;
    QLineEdit* peditKeyLength;
    QComboBox* pcomboEcdsaKeyLength;
    QLabel* plabelKeySizeExplanation;
};

// Joins the Qt page to the generation logic: the overrides below supply what PageKeyGenerateBase
// needs from a window. On destruction the PageKeyGenerateBase part goes first and cancels a
// running generation.
class PageKeyGenerate : public KeyGenWizardPage, public PageKeyGenerateBase {
    Q_OBJECT
public:
    explicit PageKeyGenerate(KeyGenWizard* wizard);
    // Coming back to this page starts a new generation; StartGeneration detaches and stops the
    // previous generator first.
    void OnActivate() override { StartGeneration(); }
    // QWizard enables Next by this value and asks again when completeChanged is emitted, so a
    // change of m_complete needs that signal to show.
    bool isComplete() const override { return m_complete; }
    void EnableNext(bool on) override;
    void FocusNext() override;
    KeyGenWizardBase* GetWizard() override;
    // Receives 0 to 299 while the bar is moving and kBarEnd, 300, on success.
    void SetProgress(int value) override;
    QProgressBar* pprogressbar;

private:
    bool m_complete = false;
};

class PageFinish : public KeyGenWizardPage {
    Q_OBJECT
public:
    PageFinish(KeyGenWizard* wizard, bool ssh1);
    void OnActivate() override;
    // The wizard's accept: true when both files were written.
    bool Accept();
    // Save dialog for the private key; the path in and out.
    bool BrowsePrivateKeyFile(VString& path);

    QLabel* plabelIntro;
    QRadioButton* pradioFormatTarnwick;
    QRadioButton* pradioFormatOpenSSHNew;
    QRadioButton* pradioFormatOpenSSH;
    QLabel* plabelPrivateKey;
    QLineEdit* peditPrivateKeyFilename;
    QToolButton* pbtnBrowse;
    QLabel* plabelPublicKey;
    QLineEdit* peditPublicKeyFilename;
    QLabel* plabelInstructions;

public slots:
    void OnChangePrivateFilename();
    void OnBrowse();

private:
    bool m_ssh1;
    bool m_hostKey;
};

// The QWizard base is destroyed after KeyGenWizardBase, and it takes the added pages with it. A
// page destructor must therefore not read wizard values; PageKeyGenerateBase::Cancel keeps to this
// by touching just its own state and generator.
class KeyGenWizard : public QWizard, public KeyGenWizardBase {
    Q_OBJECT
public:
    KeyGenWizard(IKeyGenerationWizardSink* sink, const char* keyTypes, bool ssh1,
                 const VReportMessageParams* intro, QWidget* parent);

    int DoModal() override;
    QWidget* GetWindow() override { return this; }
    // A failed generation thus ends the run by the same route as the Cancel button.
    void Close() override { reject(); }
    // QWizard calls this for the Finish button; unless the base accept is reached, the dialog
    // stays open.
    void accept() override;

    PageKeyGenerate* GetGeneratePage() const { return m_generate; }
    PageFinish* GetFinishPage() const { return m_finish; }
    int GetLengthPageId() const { return m_lengthId; }
    int GetGeneratePageId() const { return m_generateId; }
    int GetFinishPageId() const { return m_finishId; }

public slots:
    // QWizard uses -1 when no page is current, so the id need not name a page.
    void OnCurrentIdChanged(int id);

private:
    PageKeyGenerate* m_generate;
    PageFinish* m_finish;
    int m_lengthId;
    int m_generateId;
    int m_finishId;
};

// 12325 with both paths as typed (then OnKeyGenerated), or 2.
int RunKeyGenWizard(IKeyGenerationWizardSink* sink, const char* keyTypes, IString* publicPath, IString* privatePath,
                    bool ssh1, const VReportMessageParams* intro, QWidget* parent);
// The main windows' command: the host-key types of the registry, then the
// offer to make the key the global public key.
int RunGlobalKeyGenerationWizard(IKeyGenerationWizardSink* sink, QWidget* parent);

}  // namespace SSH2
