/*
 * Gathers the toolkit's font, colours and painter for the configuration library, then runs the
 * library's own set-up with them.
 */
#include "options/setup/config_ui_library.h"

#include <QApplication>
#include <QPalette>

#include "widgets/environment/ui_texts.h"
#include "widgets/helpers/font_conversion.h"
#include "options/key_tools/ssh_global_pages.h"
#include "options/painter/text_run_painter.h"

bool GetPaletteTextColors(uint32_t& text, uint32_t& base)
{
    const QPalette palette = QApplication::palette();
    // Qt keeps red in the high colour byte and the result has it in the low one: opaque red
    // 0xFFFF0000 becomes 0x000000FF.
    text = QRgbToColorRef(palette.color(QPalette::Active, QPalette::Text).rgb());
    base = QRgbToColorRef(palette.color(QPalette::Active, QPalette::Base).rgb());
    return true;
}

namespace {

// The widget library's conversion asks the same provider.
void ProviderFont(IString* faceName, int* pixelHeight)
{
    GetDefaultTerminalFontOrBuiltIn(*faceName, *pixelHeight);
}

}  // namespace

bool InitConfigUiLibrary(SamplePainter painter, unsigned sharePassphrase)
{
    ConfigLibraryProviders providers;
    providers.font = GetDefaultTerminalFont;
    providers.colours = GetPaletteTextColors;
    providers.painter = painter;
    // The hook and the page factories are in place before InitConfigLibrary runs.
    DefaultFontHook = ProviderFont;
    SSH2::InstallSshGlobalPageFactories();
    return InitConfigLibrary(sharePassphrase, providers);
}
