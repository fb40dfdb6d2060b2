// Throughput of the emulator and screen over generated host output (wide and
// combining UTF-8, 256-colour SGR, scroll regions) and the recorded captures,
// fed in 4 KiB blocks with a 10,000-line scrollback, beside libvterm's screen
// layer keeping its own 10,000 pushed lines; and the memory a 100,000-line scrollback of
// 80-column text takes with "Max Columns" at 132 and at 32000.
//
//   emulator_bench [megabytes]     (default 100)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

#include <vterm.h>

#include "halyard/emulation/terminal_emulator.h"
#include "halyard/screen/term_screen.h"

namespace {

// Stands in for the session: replies the emulator sends and bells are dropped, so only parsing and
// screen work is measured. It hands out its transformer as a plain pointer, so it is declared
// before each emulator and outlives it.
class Site : public Halyard::ITermSessionSite {
public:
    Site() : transformer(new Halyard::TextTransformer("UTF-8")) {}
    // The transformer is given up through Release, not delete.
    ~Site() override { transformer->Release(); }
    void SendBytes(const std::string&) override {}
    Halyard::IEncodingTransformer* GetTransformer() override { return transformer; }
    void Bell() override {}
    Halyard::IEncodingTransformer* transformer;
};

// Appends whole chunks of 200 lines, so the result may exceed `bytes` but never ends inside an
// escape sequence or a UTF-8 character.
std::string Generated(size_t bytes)
{
    std::string chunk;
    for (int i = 0; i < 200; ++i) {
        chunk += "\033[38;5;" + std::to_string(i % 256) + "mline " + std::to_string(i) + " \033[0m";
        // Two wide characters, then a letter with one combining mark and a letter with two.
        chunk += "\xe4\xb8\xad\xe6\x96\x87 e\xcc\x81 a\xcc\x88\xcc\x81 plain ascii text to fill the row\r\n";
        // Eight times per chunk, limits scrolling to rows 5 to 20, feeds three lines from row 20
        // so that just this region scrolls, then restores the full region and goes to row 24.
        if (i % 25 == 0)
            chunk += "\033[5;20r\033[20;1H\n\n\n\033[r\033[24;1H";
    }
    std::string out;
    while (out.size() < bytes)
        out += chunk;
    return out;
}

// Reads the first word of each line and skips the rest until the VmRSS line, whose value the
// kernel gives in KiB. Returns 0 if there is none.
long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(256, '\n');
    }
    return 0;
}

// Generated output mixed with the captures, when the test data is at hand.
std::string Stream(size_t bytes)
{
    std::string captures;
    for (const char* name : {"vim_xterm", "less_xterm", "top_xterm", "htop_xterm", "man_xterm",
                             "vim_vt220", "less_vt220", "utf8_wide_combining"}) {
        // A capture that cannot be opened adds nothing.
        std::ifstream in(std::string(TW_CAPTURE_DIR "/") + name + ".bin", std::ios::binary);
        captures.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // At most about 1 MiB per round, so long streams alternate between generated text and
    // captures.
    std::string generated = Generated(std::min<size_t>(bytes, 1 << 20));
    std::string out;
    while (out.size() < bytes) {
        out += generated;
        out += captures;
    }
    return out;
}

// The pushed lines are copied into a ring of our own, as a scrollback would keep them.
struct VtermScrollback {
    std::vector<std::vector<VTermScreenCell>> lines = std::vector<std::vector<VTermScreenCell>>(10000);
    size_t next = 0;
    static int Push(int cols, const VTermScreenCell* cells, void* user)
    {
        auto* self = static_cast<VtermScrollback*>(user);
        // The cells belong to libvterm and are valid just for this call, hence the copy. After
        // slot 9999 `next` returns to 0 and the oldest line is overwritten, reusing its storage.
        self->lines[self->next].assign(cells, cells + cols);
        self->next = (self->next + 1) % self->lines.size();
        return 1;
    }
};

// libvterm keeps the pointers to `callbacks` and `scrollback`, so both must live until the last
// input is written.
double VtermMegabytesPerSecond(const std::string& stream)
{
    VTerm* vt = vterm_new(24, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    VTermScreenCallbacks callbacks = {};
    callbacks.sb_pushline = &VtermScrollback::Push;
    VtermScrollback scrollback;
    vterm_screen_set_callbacks(screen, &callbacks, &scrollback);
    vterm_screen_reset(screen, 1);
    auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < stream.size(); at += 4096)
        vterm_input_write(vt, stream.data() + at, std::min<size_t>(4096, stream.size() - at));
    // Inside the timed span, so damage still pending counts as work.
    vterm_screen_flush_damage(screen);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    vterm_free(vt);
    // Decimal megabytes, whereas the requested size is shifted by 20 bits: 100 asks for at least
    // 104.9 MB.
    return stream.size() / 1e6 / seconds;
}

// The stream is built before the clock starts, and both emulators get the same bytes in the same 4
// KiB blocks.
void Throughput(size_t megabytes)
{
    std::string stream = Stream(megabytes << 20);
    Site site;
    Halyard::TermScreen screen(24, 80, 132, 10000, false, true, false);
    Halyard::EmulatorOptions options;
    options.emulation = "Xterm";
    Halyard::TerminalEmulator emulator(&screen, &site, options);
    auto start = std::chrono::steady_clock::now();
    const auto* data = reinterpret_cast<const uint8_t*>(stream.data());
    for (size_t at = 0; at < stream.size(); at += 4096)
        emulator.ProcessData(data + at, std::min<size_t>(4096, stream.size() - at));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("emulator and screen: %.1f MB in %.2f s = %.1f MB/s\n", stream.size() / 1e6, seconds,
           stream.size() / 1e6 / seconds);
    printf("libvterm screen:     %.1f MB/s\n", VtermMegabytesPerSecond(stream));
}

void ScrollbackMemory(int maxColumns)
{
    // Taken before the screen exists, so the growth includes everything the screen and emulator
    // allocate.
    long before = ResidentKiB();
    {
        Site site;
        auto screen = std::make_unique<Halyard::TermScreen>(24, 80, maxColumns, 100000, false, true, false);
        Halyard::TerminalEmulator emulator(screen.get(), &site, Halyard::EmulatorOptions());
        std::string line(80, 'x');
        line += "\r\n";
        // The extra 24 lines fill the visible screen, so the scrollback reaches its full 100,000.
        for (int i = 0; i < 100000 + 24; ++i)
            emulator.ProcessData(line);
        // Read while the screen is still alive. A growth of 100,000 KiB would print as 1024 bytes
        // per line.
        long grown = ResidentKiB() - before;
        printf("100,000 scrollback lines of 80 columns, Max Columns %d: resident growth %ld KiB, %.0f bytes per line\n",
               maxColumns, grown, grown * 1024.0 / 100000);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    size_t megabytes = argc > 1 ? strtoul(argv[1], nullptr, 10) : 100;
    Throughput(megabytes);
    // Each measurement in a fresh process, so freed memory is not reused.
    for (int maxColumns : {132, 32000}) {
        // Text still buffered at the fork would be copied into the child and printed twice.
        fflush(stdout);
        pid_t child = fork();
        if (child == 0) {
            ScrollbackMemory(maxColumns);
            // _exit does not flush stdio, so without this the child's line would be lost when
            // output is buffered.
            fflush(stdout);
            _exit(0);
        }
        // Waiting here keeps the measurements one after the other and the output in order.
        waitpid(child, nullptr, 0);
    }
    return 0;
}
