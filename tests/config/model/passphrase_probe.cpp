// A program of the user on one configuration folder, as far as the
// passphrase holder goes: it starts the way the programs do under the
// application name argv[1] (sibling detection beside its own executable,
// then the holder attached for the folder argv[2]), then runs the words
// after them in order and prints what each found, one line each:
//   name          segment=<the holder's segment name>
//   state         shared= resolved= unavailable= entry= format=
//   is:<text>     is=1 when the held passphrase is <text>
//   set:<text>    set=<result>        unavailable   unavailable=<result>
//   begin         begin=<result>      end           end=<previous flag>
//   flow          flow=<result> code=<hex>: the start-up passphrase step of
//                 the console tool without prompting
//   ready:<file>  prints "ready", then waits until <file> exists
#include <QCoreApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "config/ini_backend.h"
#include "config/model/config_library_setup.h"
#include "config/model/config_passphrase.h"
#include "config/model/config_passphrase_flow.h"
#include "config/model/passphrase_segment.h"
#include "config/model/product_identity.h"
#include "config/profile_store.h"

namespace {

std::wstring Wide(const char* text) { return std::wstring(text, text + strlen(text)); }

void WaitFor(const char* path)
{
    struct stat info;
    for (int i = 0; i < 3000 && stat(path, &info) != 0; ++i)
        usleep(10000);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(argv[1]));
    SetStoredProductId(GetProductId());
    InitConfigLibrary(1);
    const VString folder(argv[2]);
    delete SetIniFileStoreFactory(new VIniFileStoreFactory(folder, VString()));
    AttachPassphraseHolder(folder);
    ConfigPassphraseHolder& holder = ConfigPassphraseHolder::Instance();
    for (int i = 3; i < argc; ++i) {
        const char* word = argv[i];
        if (strcmp(word, "name") == 0) {
            printf("segment=%s\n", PassphraseSegmentName(folder).GetString());
        } else if (strcmp(word, "state") == 0) {
            PassphraseBuffer buffer = {};
            holder.CopyBuffer(buffer);
            printf("shared=%d resolved=%d unavailable=%d entry=%d format=%u\n", holder.IsShared() ? 1 : 0,
                   holder.IsResolved(), buffer.unavailable, buffer.entry, unsigned(buffer.format));
        } else if (strncmp(word, "is:", 3) == 0) {
            VUnicodeString held;
            holder.GetPassphrase(held);
            printf("is=%d\n", held == Wide(word + 3).c_str() ? 1 : 0);
        } else if (strncmp(word, "set:", 4) == 0) {
            printf("set=%d\n", SetConfigPassphrase(Wide(word + 4).c_str()) ? 1 : 0);
        } else if (strcmp(word, "unavailable") == 0) {
            printf("unavailable=%d\n", SetConfigPassphraseUnavailable(1) ? 1 : 0);
        } else if (strcmp(word, "begin") == 0) {
            printf("begin=%d\n", holder.TryBeginEntry() ? 1 : 0);
        } else if (strcmp(word, "end") == 0) {
            printf("end=%d\n", holder.EndEntry());
        } else if (strcmp(word, "flow") == 0) {
            // Without prompting no try waits: the entry is free or the run fails.
            SetConfigPassphraseSleep([](int) {});
            VReportMessageParams message;
            bool started = InitConfigPassphrase(kPassphraseConsole | kPassphraseNoPrompt, message);
            printf("flow=%d code=%08x\n", started ? 1 : 0, message.GetCode());
        } else if (strncmp(word, "ready:", 6) == 0) {
            printf("ready\n");
            fflush(stdout);
            WaitFor(word + 6);
        } else {
            printf("unknown=%s\n", word);
        }
        fflush(stdout);
    }
    ShutdownConfigUiLibrary();
    return 0;
}
