/*
 * Splits the typed text at spaces, runs the words through TransferCommandLine and copies the one
 * field that matches the parsed kind. The request starts as kRefused, so each early return and
 * each other command kind refuses without saying why.
 */
#include "portage/core/connect_bar.h"

#include <vector>

#include "foundation/reports/report_message.h"
#include "foundation/text/tokenize.h"
#include "portage/core/transfer_command_line.h"

ConnectBarRequest ParseConnectBarText(const char* text)
{
    ConnectBarRequest request;
    VArray<VString> words;
    SplitString(text ? text : "", words, ' ');
    std::vector<const char*> argv;
    // Fills the program name's place at argv[0]; real words start at index 1, so a size below 2
    // means there were none.
    argv.push_back("");
    for (unsigned i = 0; i < words.GetCount(); ++i)
        if (!words[i].IsEmpty())
            argv.push_back(words[i].GetString());
    if (argv.size() < 2)
        return request;
    TransferCommandLine line;
    VReportMessageParams error;
    if (!line.Parse(int(argv.size()), argv.data(), error))
        return request;
    if (!line.configFolder.IsEmpty() || !line.logFile.IsEmpty() || !line.settingsFile.IsEmpty())
        return request;
    switch (line.kind) {
    case kCommandOpenSession:
        request.kind = ConnectBarRequest::kSession;
        request.text = line.sessionPath;
        break;
    case kCommandOpenFolder:
        request.kind = ConnectBarRequest::kSessionFolder;
        request.text = line.sessionFolder;
        break;
    case kCommandOpenLocation:
        request.kind = ConnectBarRequest::kLocation;
        request.text = line.location;
        break;
    default:
        break;
    }
    return request;
}
