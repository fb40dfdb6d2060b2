// Median time per key of the wizard's background generator beside the
// median of ssh-keygen making the same type of key, ten of each.
#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ssh/private_key_files.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "options/key_tools/key_generator.h"

namespace {

const int kRuns = 10;

// Ends a local event loop when the generator reports.
class Waiter : public CommonUI::VNotificationSink {
public:
    int OnNotification(int code, int, intptr_t) override
    {
        // Holds the code handed to SetSink, which is how OurSeconds tells the outcome.
        result = code;
        loop.quit();
        return 0;
    }
    QEventLoop loop;
    int result = 0;
};

// Sorts its own copy. For ten values it averages those at indexes 5 and 4; for an odd count both
// indexes are the same, such as 2 and 2 for five.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return (values[values.size() / 2] + values[(values.size() - 1) / 2]) / 2;
}

double OurSeconds(const char* type, int bits)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    Waiter waiter;
    VUnknownPointer<SSH2::KeyGenerator> generator(new SSH2::KeyGenerator());
    // The codes are chosen here: 4 is taken as success below, and any other result gives -1.
    generator->SetSink(&waiter, 4, 5);
    if (!generator->Start(type, bits))
        return -1;
    // Blocks until the notification arrives; the generator works in the background meanwhile.
    waiter.loop.exec();
    // The sink lives on this stack frame, so the generator must let go of it before the function
    // returns.
    generator->SetSink(nullptr, 0, 0);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return waiter.result == 4 ? seconds : -1;
}

double KeygenSeconds(const char* type, int bits, const twtest::TempDir& dir)
{
    using Clock = std::chrono::steady_clock;
    const std::string path = dir.File("k");
    // ssh-keygen asks before overwriting a key file, so the last pair is deleted first, outside
    // the timed span.
    remove(path.c_str());
    remove((path + ".pub").c_str());
    // This time includes starting the process and writing both files, which matters most for the
    // types that are quick to generate.
    Clock::time_point start = Clock::now();
    twtest::ProcessResult r =
        twtest::RunProcess({"ssh-keygen", "-q", "-N", "", "-t", type, "-b", std::to_string(bits), "-f", path});
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return r.exitCode == 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    keytest::RegisterKeyFiles();
    struct Row {
        const char* ours;
        const char* keygen;
        // The size is passed for each type, though ssh-keygen ignores it for Ed25519, whose keys
        // have a fixed length.
        int bits;
    } const rows[] = {
        {"ssh-rsa", "rsa", 2048},           {"ssh-rsa", "rsa", 3072}, {"ssh-rsa", "rsa", 4096},
        {"ecdsa-sha2-nistp384", "ecdsa", 384}, {"ssh-ed25519", "ed25519", 256},
    };
    twtest::TempDir dir("keygen-bench");
    printf("%-22s %6s %12s %14s %7s\n", "type", "bits", "ours (ms)", "ssh-keygen (ms)", "ratio");
    for (const Row& row : rows) {
        std::vector<double> ours, theirs;
        for (int i = 0; i < kRuns; ++i) {
            ours.push_back(OurSeconds(row.ours, row.bits));
            theirs.push_back(KeygenSeconds(row.keygen, row.bits, dir));
        }
        double a = Median(ours) * 1000, b = Median(theirs) * 1000;
        // A ratio below 1 means the generator here was faster: 150 ms against 200 ms prints 0.75.
        printf("%-22s %6d %12.1f %14.1f %7.2f\n", row.ours, row.bits, a, b, b > 0 ? a / b : 0.0);
        fflush(stdout);
    }
    return 0;
}
