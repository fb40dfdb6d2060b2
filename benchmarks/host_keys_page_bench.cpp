// The host keys page over a folder of 2,000 accepted keys (Ed25519 and RSA,
// two ports): construction and first show, a view of the last row, and the
// deletion of 200 selected rows, each timed and printed.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/host_key_db.h"
#include "ssh/keys/key_model.h"
#include "ssh/private_key_files.h"
#include "ssh/settings/ssh2_global_config.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "options/key_tools/host_keys_page.h"

namespace {

using Clock = std::chrono::steady_clock;

// Keeps fractions of a millisecond, and the steady clock isn't moved by changes to the system
// time.
double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Has ssh-keygen write a key pair without a passphrase, then reads the public half back from the
// .pub file. Returns null when the tool fails, the file can't be opened or it holds no key;
// otherwise the caller owns the key.
std::unique_ptr<SSH2::PublicKey> MakeKey(const twtest::TempDir& dir, const char* name, const char* type)
{
    const std::string path = dir.File(name);
    if (twtest::RunProcess({"ssh-keygen", "-q", "-t", type, "-N", "", "-f", path}).exitCode != 0)
        return nullptr;
    VReportMessageParams error;
    VUnknownPointer<SSH2::KeyStore> store(SSH2::OpenKeyFile((path + ".pub").c_str(), error, false));
    // The store has to be moved to its first key before GetPublicKey can be asked for it.
    if (!store || !store->MoveNext())
        return nullptr;
    return std::unique_ptr<SSH2::PublicKey>(store->GetPublicKey());
}

// Answers every modal window that opens: Yes to a box, Close to a dialog.
void AnswerModals(QTimer& timer)
{
    // The page's calls block while a modal window runs its own event loop, and the timer goes on
    // firing in that loop. The message box is tested first because QMessageBox is itself a
    // QDialog. With no modal window open both casts give null and the tick does nothing.
    QObject::connect(&timer, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                yes->click();
            else
                box->accept();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        }
    });
    // The short interval keeps the wait for an answer, which is part of the measured times, small.
    timer.start(1);
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    keytest::RegisterKeyFiles();
    twtest::TempDir dir("hostkeysbench");
    const std::string folder = dir.File("hostkeys");
    // Two keys serve for all the entries, since entries differ by host and port and making 2,000
    // keys would take far longer.
    std::unique_ptr<SSH2::PublicKey> keys[] = {MakeKey(dir, "ed", "ed25519"), MakeKey(dir, "rsa", "rsa")};
    if (!keys[0] || !keys[1]) {
        fprintf(stderr, "ssh-keygen could not make the keys\n");
        return 1;
    }
    {
        // The block drops this reference to the database before the page reads the same folder.
        VUnknownPointer<SSH2::IHostKeyDatabase> db(SSH2::CreateHostKeyDatabase(folder.c_str()));
        for (int i = 0; i < 2000; ++i) {
            // Neighbouring entries share a host: 0 and 1 are host0.example with the Ed25519 key on
            // port 22 and the RSA key on 2222. The last, 1999, is host999.example on 2222.
            const std::string host = "host" + std::to_string(i / 2) + ".example";
            if (!db->AddKey(keys[i % 2].get(), host.c_str(), "", i % 2 ? 2222 : 22, false)) {
                fprintf(stderr, "adding entry %d failed: %s\n", i, db->GetLastError()->GetText());
                return 1;
            }
        }
    }
    SSH2GlobalConfig config;
    config.SetHostKeyDatabaseLocation(folder.c_str());

    Clock::time_point start = Clock::now();
    SSH2::HostKeysPage page(&config);
    page.resize(520, 420);
    page.show();
    page.OnSetActive();
    QApplication::processEvents();
    const double shown = MillisecondsSince(start);
    auto* tree = page.findChild<QTreeWidget*>("ptreeHostKeys");
    const int rows = tree->topLevelItemCount();

    QTimer answers;
    // Must run before OnViewKey and OnDeleteKey, as nobody is there to close a window they open.
    AnswerModals(answers);
    tree->clearSelection();
    tree->topLevelItem(rows - 1)->setSelected(true);
    start = Clock::now();
    page.OnViewKey();
    const double viewed = MillisecondsSince(start);

    tree->clearSelection();
    // Picks rows 0, 5, 10 up to 995, so the selection is scattered and not one block.
    for (int row = 0; row < 200; ++row)
        tree->topLevelItem(row * 5)->setSelected(true);
    start = Clock::now();
    page.OnDeleteKey();
    const double deleted = MillisecondsSince(start);

    printf("host keys page, %d rows: construction and first show %.1f ms (target < 300 ms)\n", rows, shown);
    printf("view of the last row: %.1f ms\n", viewed);
    printf("deletion of 200 selected rows: %.1f ms (target < 2000 ms), %d rows left\n", deleted,
           tree->topLevelItemCount());
    // The exit code depends on the row counts alone; the time targets are only printed.
    return rows == 2000 && tree->topLevelItemCount() == 1800 ? 0 : 1;
}
