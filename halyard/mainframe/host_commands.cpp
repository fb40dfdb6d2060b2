// A host's request to run a command line on this machine ("shell " in its
// request line, reached only with "Execute Escape Sequence" on): the user
// is asked about this very command, No being the default, and an agreed
// command runs through the shell beside the window, which goes on
// working; its end is told back to the session.
#include <QProcess>

#include "foundation/reports/report_message.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/session/term_session.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/result_codes.h"

namespace Halyard {

namespace {

const uint32_t kMsgRunHostCommand = 0x61000305;

}  // namespace

bool WindowFrame::ConfirmHostCommand(TermSession* session, const VString& command)
{
    VReportMessageParams question(kMsgRunHostCommand);
    question.AddArgument(session ? session->GetTitle().GetString() : "");
    question.AddArgument(command.GetString());
    return VReportMessageBox(window_, question, kBoxYesNo | kBoxIconWarning | kBoxDefaultButton2, nullptr) ==
           kResultYes;
}

void WindowFrame::RunCommand(const VString& command, std::function<void(bool)> done)
{
    // Owned by the window: a command still running when it closes is ended.
    auto* process = new QProcess(window_);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                     [process, done](int code, QProcess::ExitStatus status) {
                         done(status == QProcess::NormalExit && code == 0);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        done(false);
        process->deleteLater();
    });
    process->start("/bin/sh", {"-c", QString::fromUtf8(command.GetString())});
}

}  // namespace Halyard
