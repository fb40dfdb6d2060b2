// Copied under the names of the sibling tests into a temporary folder:
// detects its siblings under the application name it is given (argv[1])
// and prints what it found. "unreadable" makes its own path unreadable;
// "drop" prints again after the partner was turned off.
#include <QCoreApplication>

#include <cstdio>
#include <cstring>

#include "config/model/sibling_programs.h"

namespace {

void Print()
{
    VString partner = "-";
    GetPartnerProductName(partner);
    printf("installed=%d%d blrd=%d both=%d available=%d%d%d partner=%s transfer=%d\n", IsTerminalClientInstalled(),
           IsFileClientInstalled(), IsBlrdPresent(), AreBothClientsInstalled(), IsTerminalClientAvailable(),
           IsFileClientAvailable(), AreBothClientsAvailable(), partner.GetString(), GetTransferProductId());
    printf("terminal=%s\nfile=%s\nblrd=%s\n", GetTerminalClientPath().GetString(), GetFileClientPath().GetString(),
           GetBlrdPath().GetString());
}

bool Unreadable(VString& path)
{
    path.Empty();
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const char* mode = argc > 2 ? argv[2] : "";
    QCoreApplication::setApplicationName(QString::fromUtf8(argv[1]));
    if (strcmp(mode, "unreadable") == 0)
        SetOwnPathReader(Unreadable);
    DetectSiblingPrograms(argv[1]);
    Print();
    if (strcmp(mode, "drop") == 0) {
        SetTerminalClientInstalled(false);
        Print();
    }
    return 0;
}
