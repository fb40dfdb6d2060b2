// How a session authenticates with GSSAPI: the mechanism, the credential
// delegation and the server principal name.
#pragma once

#include <QString>

#include "widgets/dialogs/vdialog.h"

class IAuthenticationConfigGssapi;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace SSH2 {

extern const char kDefaultGssapiSpn[];  // "host@$(HOST)"

// A stored value and the text the combo shows for it.
struct GssapiChoice {
    const char* stored;
    const char* display;
};
extern const GssapiChoice kGssapiMethods[3];
extern const GssapiChoice kGssapiDelegations[3];

// Case-insensitive; empty when the table lacks it.
QString GssapiMethodToDisplay(const QString& value, const GssapiChoice (&table)[3]);
QString GssapiDisplayToMethod(const QString& text, const GssapiChoice (&table)[3]);

// What the dialog reads and writes; without an interface it reads the
// defaults and writes nothing.
class GssapiPropertiesBase {
public:
    explicit GssapiPropertiesBase(IAuthenticationConfigGssapi* config) : m_config(config) {}
    bool HasConfig() const { return m_config != nullptr; }
    QString Method() const;
    QString Delegation() const;
    QString Spn() const;
    // The SPN is the default unless `manual` and not empty.
    void Store(const QString& methodText, const QString& delegationText, bool manual, const QString& spn);

private:
    IAuthenticationConfigGssapi* m_config;  // the caller keeps it alive
};

class GssapiPropertiesDialog : public VDialog, public GssapiPropertiesBase {
    Q_OBJECT
public:
    GssapiPropertiesDialog(IAuthenticationConfigGssapi* config, QWidget* parent);

    void OnOK() override;
    void ShowAdvanced(bool show);

    QLabel* plabelMethod;
    QComboBox* pcomboMethod;
    QLabel* plabelDelegation;
    QComboBox* pcomboDelegation;
    QDialogButtonBox* pboxOkCancel;
    QPushButton* pbtnAdvanced;
    QFrame* plineHorz;
    QGroupBox* pgroupSpn;
    QCheckBox* pchkManualSpn;
    QLabel* plabelSpn;
    QLineEdit* peditSpn;
    QLabel* plabelFormat;
    QLabel* plabelSubstitutions;

private slots:
    void OnAdvanced();
    void OnManualSpn(bool enable);
};

}  // namespace SSH2
