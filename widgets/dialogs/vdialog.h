// The modal dialog every dialog derives from: run with DoModal, ended with
// EndDialog, answering the codes of result_codes.h.
#pragma once

#include <QDialog>

#include "widgets/dialogs/result_codes.h"

class VDialog : public QDialog {
    Q_OBJECT
public:
    // More nested DoModal runs than this on one thread are refused.
    static const int kMaxModalDepth = 25;

    explicit VDialog(QWidget* parent = nullptr);

    // 2 at once, showing nothing, beyond the nesting limit.
    virtual int DoModal();
    // The OK button's handler: EndDialog(1). Override to validate first.
    virtual void OnOK();
    // 1 and 6 accept, 2 and 7 reject; other codes are only stored.
    virtual void EndDialog(int code);
    // Ends the run from outside: 7 makes DoModal answer 7 from now on, 1
    // accepts, anything else rejects. The stored code stays.
    void Abort(int code);

    // The calling thread's DoModal runs inside their modal loop.
    static int ModalDepth();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool aborted_ = false;
    int result_ = 0;
};
