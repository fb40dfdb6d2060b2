/*
 * Starts a program detached; the two partner launches look up their path, pass it through one
 * shared helper and get a plain yes or no back, with any failure already shown to the user.
 */
#include "options/sibling_launch.h"

#include <QProcess>

#include "config/model/product_identity.h"
#include "config/model/sibling_programs.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"

namespace {

const uint32_t kMessageCannotLaunch = 0xE1380003u;

bool LaunchPartner(QWidget* parent, const VString& path, int product, const QStringList& arguments)
{
    if (LaunchProgram(ToQString(path), arguments))
        return true;
    // The warning is up before false is returned, so a caller need not report the failure again.
    VReportMessageParams message(kMessageCannotLaunch);
    message.AddArgumentWide(GetProductName(product).GetString());
    message.AddArgument(path.GetString());
    VReportMessageBox(parent, message, kBoxOk | kBoxIconWarning, nullptr);
    return false;
}

}  // namespace

bool LaunchProgram(const QString& path, const QStringList& arguments)
{
    // QProcess takes the program name literally, so enclosing quotes would count as part of the
    // file name. A path of just two quotes becomes empty here and is refused below.
    QString program = path;
    if (program.size() >= 2 && program.startsWith('"') && program.endsWith('"'))
        program = program.mid(1, program.size() - 2);
    if (program.isEmpty())
        return false;
    // The toolkit forks twice: the started program is nobody's child here.
    return QProcess::startDetached(program, arguments);
}

bool LaunchTerminalClient(QWidget* parent, const QStringList& arguments)
{
    return LaunchPartner(parent, GetTerminalClientPath(), kProductTerminalClient, arguments);
}

bool LaunchFileClient(QWidget* parent, const QStringList& arguments)
{
    return LaunchPartner(parent, GetFileClientPath(), kProductFileClient, arguments);
}
