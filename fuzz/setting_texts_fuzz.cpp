// Texts of stored settings that the widget library reads: four-number
// records (and the margins made of them), port-forward entries, filter
// texts, launcher arguments and names, folders and menu texts.
#include <QRectF>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "widgets/choosers/file_filters.h"
#include "widgets/choosers/folder_checks.h"
#include "widgets/environment/desktop_launcher.h"
#include "widgets/helpers/geometry.h"
#include "widgets/helpers/port_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = fuzz::Text(data, size);
    VString value(text.c_str());

    VIntQuad quad;
    quad.FromString(value);
    VIntQuad again;
    again.FromString(quad.ToString());
    if (again.first != quad.first || again.fourth != quad.fourth)
        abort();

    // The four numbers as page margins: normalized, no side is past its opposite.
    VRect rect(quad.fourth, quad.third, quad.second, quad.first);
    rect.Normalize();
    if (rect.Left() > rect.Right() || rect.Top() > rect.Bottom())
        abort();
    VMarginData margins = MarginDataFromQRectF(MarginDataToQRectF(MarginDataFromRect(VRect(quad.fourth, quad.third,
                                                                                            quad.second, quad.first))));
    NormalizeMarginData(margins);
    if (margins.left > margins.right || margins.top > margins.bottom)
        abort();

    VString rest(value);
    for (int i = 0; i < 4; ++i)
        SplitAtFirst(rest, ":");
    PortFromServiceText(value);

    QStringList suffixes;
    ParseFileFilterText(text.c_str(), suffixes);
    // The program's own filter lists, once: a description for every pattern.
    static const bool ownFilters = [] {
        for (const VString& own : {GetScriptFileFilters(), GetCertificateFileFilters(), GetAllFileFilters(),
                                   GetKeyMapFileFilters(), GetLogFileFilters(), GetSessionLogFileFilters(),
                                   GetTransferFileFilters(), GetTextFileFilters()}) {
            QStringList patterns;
            if (ParseFileFilterText(own.GetString(), patterns).size() != patterns.size())
                abort();
        }
        return true;
    }();
    (void)ownFilters;

    VString command = LauncherCommand("/usr/bin/program", text.c_str());
    // Every word is quoted: the line ends with the background mark only.
    if (command.Right(2) != " &")
        abort();

    // A session's name as a launcher script's file name: one name in the folder, never hidden.
    VString script = LauncherFileName(text.c_str());
    if (script.Find('/') >= 0 || (!value.IsEmpty() && script[0] == '.'))
        abort();
    const std::string folder = fuzz::ScratchFolder();
    if (text.size() < 200) {
        if (!WriteLauncherScript("/usr/bin/program", text.c_str(), folder.c_str(), text.c_str(), nullptr))
            abort();
        remove((folder + "/" + script.GetString()).c_str());
    }
    // A folder setting below the scratch folder: made, probed and taken as it is.
    VString writable((folder + "/folder").c_str());
    VReportMessageParams errors;
    if (!ValidateWritableFolder(writable, errors))
        abort();
    if (!CheckFileExists(writable.GetString()))
        abort();

    if (UnescapeAmpersands(EscapeAmpersands(value)) != value)
        abort();
    RemoveFirstAmpersand(value);
    return 0;
}
