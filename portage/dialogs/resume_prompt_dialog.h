// After a reconnect: resume the transfer that was interrupted with this
// host now, later or never, and whether to ask again.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class QCheckBox;
class QLabel;
class QRadioButton;

class ResumePromptDialog : public VDialog {
    Q_OBJECT
public:
    enum Choice : int32_t { kResumeNow = 0, kResumeLater = 1, kResumeNever = 2 };

    // The texts are UTF-8 and copied; the two out values are written only
    // on OK.
    ResumePromptDialog(const char* host, const char* source, const char* destination, int32_t* choice,
                       bool* showAgain, QWidget* parent = nullptr);

public slots:
    void OnOK() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void RefreshPathTexts();

    int32_t* m_choice;
    bool* m_showAgain;
    VString m_source;
    VString m_destination;
    QLabel* m_sourceLabel;
    QLabel* m_destinationLabel;
    QRadioButton* m_now;
    QRadioButton* m_later;
    QCheckBox* m_promptAgain;
};
