// The graphical programs' set-up of the configuration library: the
// toolkit's providers on top of the library's own set-up.
#pragma once

#include "config/model/config_library_setup.h"

// Installs the default terminal font ("DejaVu Sans Mono" 16), the
// desktop's text and base colours (active group of the application
// palette) and the program's sample painter, then as InitConfigLibrary.
bool InitConfigUiLibrary(SamplePainter painter, unsigned sharePassphrase);

// The application palette's text and base colours as 0x00BBGGRR.
bool GetPaletteTextColors(uint32_t& text, uint32_t& base);
