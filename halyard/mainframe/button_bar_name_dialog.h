// Asks for the name of a new button bar; a taken, reserved or empty name is
// refused with its reason and the text kept for correction.
#pragma once

#include <string>

#include "widgets/dialogs/vdialog.h"

class QLineEdit;

namespace Halyard {

class ButtonBarNameDialog : public VDialog {
    Q_OBJECT
public:
    // An empty starting name: a new bar.
    explicit ButtonBarNameDialog(const std::string& starting, QWidget* parent = nullptr);

    std::string GetName() const { return m_entered; }

public slots:
    void OnOK() override;

private:
    std::string m_starting;
    std::string m_entered;
    QLineEdit* m_edit;
};

}  // namespace Halyard
