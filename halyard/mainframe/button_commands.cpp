#include "halyard/mainframe/button_commands.h"

#include <QProcess>

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "foundation/reports/message_box.h"
#include "foundation/reports/report_message.h"
#include "foundation/reports/report_router.h"
#include "halyard/mainframe/session_lifecycle.h"
#include "halyard/session/term_session.h"
#include "ui/common/dialogs/message_box.h"
#include "ui/config/helpers/command_line.h"

namespace Halyard {

namespace {

const uint32_t kMessageNameTaken = 0x6100007E;
const uint32_t kMessageNameInvalid = 0x6100007F;
const uint32_t kMessageUseCurrent = 0x6137006E;
const uint32_t kMessageRzToAll = 0x6100028B;
const uint32_t kMessageLaunchFailed = 0xE100028E;

bool SameIgnoringCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

QString Q(const VString& text) { return QString::fromUtf8(text.GetString()); }
VString V(const QString& text) { return VString(text.toUtf8().constData()); }

}  // namespace

std::vector<std::string> StoredButtonBars()
{
    std::vector<std::string> stored;
    VProfileStore store(nullptr);
    if (store.GetRootKey()) {
        VStringArray names = SessionDatabase(*store.GetRootKey()).ListButtonBars();
        for (unsigned i = 0; i < names.GetCount(); ++i)
            stored.push_back(names[i].GetString());
    }
    return stored;
}

std::vector<std::string> OrderButtonBars(const std::vector<std::string>& names)
{
    std::vector<std::string> others;
    for (const std::string& name : names)
        if (name != "Default")
            others.push_back(name);
    std::stable_sort(others.begin(), others.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    others.insert(others.begin(), "Default");
    return others;
}

uint32_t CheckButtonBarName(const std::string& entered, const std::string& starting,
                            const std::vector<std::string>& stored)
{
    bool taken = std::any_of(stored.begin(), stored.end(),
                             [&](const std::string& name) { return SameIgnoringCase(name, entered); });
    if (taken && !SameIgnoringCase(entered, starting))
        return kMessageNameTaken;
    std::string useCurrent = MakeReportMessage(kMessageUseCurrent).GetTextNoNewline();
    // An empty name would make a bar nobody can pick or delete.
    if (entered.empty() || SameIgnoringCase(entered, "New...") || SameIgnoringCase(entered, useCurrent))
        return kMessageNameInvalid;
    return 0;
}

std::vector<int32_t> ButtonKindCodes(int kind)
{
    struct Range {
        int32_t first, last;
    };
    static const Range kRanges[] = {{0, -1}, {17, 152}, {5, 16}, {153, 157}, {165, 207}, {208, 253}, {158, 164}};
    std::vector<int32_t> codes;
    if (kind < ButtonEdit::kMenuFunction || kind > ButtonEdit::kSshFunction)
        return codes;
    for (int32_t code = kRanges[kind].first; code <= kRanges[kind].last; ++code) {
        // The theme commands and the zoom commands do nothing here.
        bool unsupported = (code >= 69 && code <= 81) || (code >= 150 && code <= 152);
        if (kind != ButtonEdit::kMenuFunction || !unsupported)
            codes.push_back(code);
    }
    return codes;
}

int ButtonKindOfCode(int32_t code)
{
    for (int kind = ButtonEdit::kMenuFunction; kind <= ButtonEdit::kSshFunction; ++kind) {
        std::vector<int32_t> codes = ButtonKindCodes(kind);
        if (std::find(codes.begin(), codes.end(), code) != codes.end())
            return kind;
    }
    return -1;
}

ButtonEdit ButtonBarDialogBase::Load(const ProfileUserButtonMap::Item& button)
{
    ButtonEdit edit;
    edit.label = Q(button.text2);
    edit.colour = button.colour;
    switch (button.function) {
    case kKeyFunctionSend:
        edit.kind = ButtonEdit::kSendString;
        edit.sendText = Q(button.text1).replace("\r\n", "\n");
        edit.tooltipDisabled = button.tooltipDisabled != 0;
        break;
    case kKeyFunctionRun:
        edit.kind = ButtonEdit::kRunScript;
        edit.fileName = Q(button.text0);
        edit.arguments = Q(button.text4);
        break;
    case kKeyFunctionLaunch: {
        edit.kind = ButtonEdit::kLaunch;
        VString program, arguments;
        if (SplitCommandLine(button.text0, program, arguments)) {
            edit.fileName = Q(program);
            // Shown trimmed: storing adds the one blank before them again.
            edit.arguments = Q(arguments).trimmed();
        }
        break;
    }
    default:
        // An unsupported menu code shows as a menu function (the list's first).
        if (button.function >= 17 && button.function <= 152) {
            edit.kind = ButtonEdit::kMenuFunction;
            edit.menuCode = ButtonKindOfCode(button.function) == ButtonEdit::kMenuFunction ? button.function : 17;
        } else if (ButtonKindOfCode(button.function) > 0) {
            edit.kind = ButtonKindOfCode(button.function);
            edit.menuCode = button.function;
        }
        break;
    }
    return edit;
}

ProfileUserButtonMap::Item ButtonBarDialogBase::Store(const ButtonEdit& edit)
{
    ProfileUserButtonMap::Item item;
    item.colour = edit.colour;
    item.text2 = V(edit.label);
    item.tooltipDisabled = edit.tooltipDisabled ? 1 : 0;
    bool labelEmpty = edit.label.isEmpty();
    switch (edit.kind) {
    case ButtonEdit::kSendString: {
        QString text = edit.sendText;
        text.replace("\n", "\r\n");
        item.text1 = V(text);
        item.text0 = V(QString(text).remove("\r\n"));
        item.function = text.isEmpty() && labelEmpty ? kKeyFunctionNone : kKeyFunctionSend;
        break;
    }
    case ButtonEdit::kMenuFunction:
    case ButtonEdit::kScrollBarFunction:
    case ButtonEdit::kTelnetFunction:
    case ButtonEdit::kTn3270Function:
    case ButtonEdit::kVtFunction:
    case ButtonEdit::kSshFunction: {
        std::vector<int32_t> codes = ButtonKindCodes(edit.kind);
        bool offered = std::find(codes.begin(), codes.end(), edit.menuCode) != codes.end();
        item.function = offered ? edit.menuCode : codes.front();
        break;
    }
    case ButtonEdit::kRunScript:
        item.text0 = item.text1 = V(edit.fileName);
        item.text4 = V(edit.arguments);
        item.function = edit.fileName.isEmpty() && labelEmpty ? kKeyFunctionNone : kKeyFunctionRun;
        break;
    case ButtonEdit::kLaunch: {
        QString command = edit.fileName;
        if (!command.isEmpty() && !command.startsWith('"'))
            command = '"' + command + '"';
        QString arguments = edit.arguments.trimmed();
        if (!arguments.isEmpty())
            command += ' ' + arguments;
        item.text0 = item.text1 = V(command);
        item.function = command.isEmpty() && labelEmpty ? kKeyFunctionNone : kKeyFunctionLaunch;
        break;
    }
    default:
        break;
    }
    return item;
}

bool ButtonBarDialogBase::CanAccept(const ButtonEdit& edit)
{
    if (!edit.label.isEmpty())
        return true;
    switch (edit.kind) {
    case ButtonEdit::kSendString: return !edit.sendText.isEmpty();
    case ButtonEdit::kRunScript:
    case ButtonEdit::kLaunch: return !edit.fileName.isEmpty();
    default: return true;
    }
}

int ButtonBarDialogBase::ReturnKeyAction(uint32_t modifiers, bool okEnabled)
{
    if (modifiers == 1)
        return 0;
    if ((modifiers & 4) && modifiers != 7)
        return 1;
    // Return must not store what OK would refuse.
    return okEnabled ? 2 : -1;
}

bool SplitLaunchCommand(const VString& command, QString& program, QStringList& arguments)
{
    VString head, tail;
    if (!SplitCommandLine(command, head, tail) || head.IsEmpty())
        return false;
    program = Q(head);
    arguments = QProcess::splitCommand(Q(tail).trimmed());
    return true;
}

bool RunButtonCommand(const ProfileUserButtonMap::Item& button, const std::vector<TermSession*>& sessions,
                      TermSession* active, bool broadcast)
{
    if (button.function == kKeyFunctionLaunch) {
        QString program;
        QStringList arguments;
        if (SplitLaunchCommand(button.text0, program, arguments) && QProcess::startDetached(program, arguments))
            return true;
        VReportMessageParams report(kMessageLaunchFailed);
        report.AddArgument(button.text0.GetString());
        ReportMessage(kTopicShownToUser, report);
        return false;
    }
    std::vector<TermSession*> targets;
    if (!broadcast) {
        if (active)
            targets.push_back(active);
    } else if (button.function == kKeyFunctionSend && button.text0 == "rz\\r") {
        VMessageBoxQt(nullptr, QString::fromUtf8(MakeReportMessage(kMessageRzToAll).GetTextNoNewline()),
                      kMessageBoxWarning, QString(), kMessageRzToAll);
        return false;
    } else {
        targets = sessions;
    }
    for (TermSession* session : targets) {
        if (button.function == kKeyFunctionSend)
            session->SendEscapedString(button.text0, false);
        else if (button.function == kKeyFunctionRun)
            session->RunScript(button.text0.GetString());
        else if (ButtonKindOfCode(button.function) > ButtonEdit::kMenuFunction)
            session->ExecuteFunction(button.function);
    }
    return !targets.empty();
}

}  // namespace Halyard
