// Builds and destroys the session options dialog of an SFTP session again
// and again, offscreen, with the system's zone folder: the time to build it
// (the zone walk included) and to show it the first time.
//
//   session_options_bench [runs]      (default 50)
#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "config/model/global_config.h"
#include "options_dialog_bench_setup.h"
#include "config/model/session_config.h"
#include "config/profile_store.h"
#include "foundation/time/time_zone.h"
#include "options/session_options/session_options_dialog.h"

int main(int argc, char** argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 50;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("Portage");
    FileClientBenchSetup setup("session-options-bench");
    if (!setup.LoadModules())
        return 1;
    GlobalConfig global(nullptr, kProductFileClient);
    VUnknownPointer<SessionConfig> session(new SessionConfig());
    session->SetSessionPath("web01");
    session->SetTransferProtocolName("SFTP");
    session->GetTransferConnectConfig()->SetHostName("127.0.0.1");

    // The walk alone, on a database of the bench's own.
    QElapsedTimer walk;
    walk.start();
    unsigned walked = VTimeZoneDatabase(true, nullptr).GetCount();
    double walkMs = walk.nsecsElapsed() / 1e6;

    std::vector<double> build, show;
    int zones = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        auto* dialog = new SessionOptionsDialog(&global, session.Get(), 0, false, false, 132, false, 530, false,
                                                nullptr, nullptr);
        build.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        dialog->show();
        QApplication::processEvents();
        show.push_back(timer.nsecsElapsed() / 1e6);
        if (QComboBox* list = dialog->findChild<QComboBox*>("pcomboTimeZone"))
            zones = list->count() - 1;
        delete dialog;
        QApplication::processEvents();
    }
    std::vector<double> later(build.begin() + 1, build.end());
    printf("session options dialog, SFTP session, %d zones, %d runs\n", zones, runs);
    printf("  zone walk alone     %8.1f ms (%u zones)\n", walkMs, walked);
    printf("  first construction  %8.1f ms\n", build[0]);
    printf("  later construction  %8.1f ms median, %8.1f ms worst\n", Median(later),
           later.empty() ? 0 : *std::max_element(later.begin(), later.end()));
    printf("  first show          %8.1f ms first, %8.1f ms median\n", show[0], Median(show));
    return 0;
}
