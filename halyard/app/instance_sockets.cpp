#include "halyard/app/instance_sockets.h"

#include <signal.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QString>

#include <cstring>

namespace Halyard {

namespace {

const char kHandOverPrefix[] = "Halyard-";
// The main sink and the hand-over sink, with room to spare.
const int kMaxPaths = 4;
const int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Filled before the handler is set; the handler only reads them.
char g_paths[kMaxPaths][128];
volatile sig_atomic_t g_pathCount = 0;

void OnEndingSignal(int signal)
{
    for (int i = 0; i < g_pathCount; ++i)
        unlink(g_paths[i]);
    // Ended as the signal would have ended it, status included.
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    raise(signal);
}

void InstallHandlers()
{
    for (int number : kEndingSignals) {
        struct sigaction current = {};
        if (sigaction(number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO) != 0)
            continue;
        struct sigaction handler = {};
        handler.sa_handler = OnEndingSignal;
        sigemptyset(&handler.sa_mask);
        for (int other : kEndingSignals)
            sigaddset(&handler.sa_mask, other);
        handler.sa_flags = SA_RESETHAND;
        sigaction(number, &handler, nullptr);
    }
}

}  // namespace

VString HandOverChannelName(const VString& configFolder)
{
    QFileInfo folder(QString::fromUtf8(configFolder.GetString()));
    QString real = folder.canonicalFilePath();
    if (real.isEmpty())
        real = folder.absoluteFilePath();
    // 16 hex digits keep the socket paths well inside their 108 bytes.
    QByteArray digest = QCryptographicHash::hash(real.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return VString((std::string(kHandOverPrefix) + digest.constData()).c_str());
}

void RemoveOnEndingSignal(const VString& path)
{
    if (path.IsEmpty() || g_pathCount >= kMaxPaths || size_t(path.GetLength()) >= sizeof g_paths[0])
        return;
    memcpy(g_paths[g_pathCount], path.GetString(), size_t(path.GetLength()) + 1);
    g_pathCount = g_pathCount + 1;
    InstallHandlers();
}

}  // namespace Halyard
