#include "ui/config/setup/config_ui_library.h"

#include <QApplication>
#include <QPalette>

#include "ui/common/environment/ui_texts.h"
#include "ui/config/painter/text_run_painter.h"

bool GetPaletteTextColors(uint32_t& text, uint32_t& base)
{
    const QPalette palette = QApplication::palette();
    text = QRgbToColorRef(palette.color(QPalette::Active, QPalette::Text).rgb());
    base = QRgbToColorRef(palette.color(QPalette::Active, QPalette::Base).rgb());
    return true;
}

bool InitConfigUiLibrary(SamplePainter painter, unsigned sharePassphrase)
{
    ConfigLibraryProviders providers;
    providers.font = GetDefaultTerminalFont;
    providers.colours = GetPaletteTextColors;
    providers.painter = painter;
    return InitConfigLibrary(sharePassphrase, providers);
}
