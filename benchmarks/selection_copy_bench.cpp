// Time to copy a selection of 100,000 lines (a whole scrollback of "seq"
// output) from a terminal view over a local shell: the plain text, the
// rich text, and the full copy to the selection buffer and the clipboard.
//
//   selection_copy_bench [lines]     (default 100000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/model/global_config.h"
#include "view/view_bed.h"

namespace {

double Seconds(const std::chrono::steady_clock::time_point& since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv)
{
    int lines = argc > 1 ? atoi(argv[1]) : 100000;
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    twtest::ViewBed bed([&](TerminalConfig& t) { t.m_scrollback.SetValue(lines + 100); });
    if (!bed.connected) {
        fprintf(stderr, "selection_copy_bench: the local shell did not start\n");
        return 1;
    }
    bed.Type("seq 1 " + std::to_string(lines) + "; echo done-seq");
    if (!bed.WaitFor("\ndone-seq", 600000)) {
        fprintf(stderr, "selection_copy_bench: the output did not arrive\n");
        return 1;
    }
    Halyard::TermEventHandler* display = bed.display();
    display->SelectAll();
    auto start = std::chrono::steady_clock::now();
    std::u32string text = display->GetSelectedText(true, false);
    double plain = Seconds(start);
    size_t rows = 1;
    for (char32_t c : text)
        rows += c == U'\n';
    VLogFont font = bed.session()->Terminal().m_normalFont.GetValue();
    start = std::chrono::steady_clock::now();
    std::u32string rich = display->GetSelectedText(true, false, &font);
    double rtf = Seconds(start);
    GetGlobalConfig()->SetFlag("Copy On Select", true);
    bed.session()->Terminal().m_copyRtf.SetValue(true);
    start = std::chrono::steady_clock::now();
    display->SetSelecting(true);
    display->CopyIfSelecting();
    double copy = Seconds(start);
    printf("rows selected        %zu\n", rows);
    printf("plain text           %.3f s  (%zu characters)\n", plain, text.size());
    printf("rich text            %.3f s  (%zu characters)\n", rtf, rich.size());
    printf("copy (both, clipboard and selection buffer)  %.3f s\n", copy);
    return rows >= size_t(lines) ? 0 : 1;
}
