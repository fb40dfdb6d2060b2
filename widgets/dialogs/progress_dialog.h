// The busy window shown while a worker thread does a job the user must not
// interrupt. It refuses to close until the worker calls Finish:
//
//     VProgressDialog dialog(message, 0, nullptr);
//     std::thread worker([&] { DoTheJob(); dialog.Finish(); });
//     dialog.DoModal();
//     worker.join();
#pragma once

#include <atomic>

#include "widgets/dialogs/vdialog.h"

class QLabel;
class QProgressBar;

// The rules: which keys are swallowed and when a close is allowed.
class VProgressDialogBase {
public:
    virtual ~VProgressDialogBase() = default;

    // Any thread: marks the job done and asks the dialog to close.
    void Finish();
    bool IsFinished() const { return finished_.load(); }
    static bool SwallowsKey(int key);

protected:
    // Posts a close request to the dialog's own thread.
    virtual void PostClose() = 0;

private:
    std::atomic<bool> finished_{false};
};

class VProgressDialog : public VDialog, public VProgressDialogBase {
    Q_OBJECT
public:
    // `reserved` is not used.
    VProgressDialog(const char* message, int reserved, QWidget* parent);

protected:
    void PostClose() override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* info_;
    QProgressBar* bar_;
};
