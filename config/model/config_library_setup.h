// The configuration library's process-wide set-up: the providers the
// option defaults read, the sibling programs, the passphrase holder's
// mode, the session chooser, and the process-wide global configuration's
// release and reload. Everything here runs on the main thread.
//
//   InitConfigLibrary(1, providers);        // in main, before the app starts
//   AttachPassphraseHolder(folder);         // once the folder is known
//   ...
//   ShutdownConfigUiLibrary();              // at exit
#pragma once

#include <cstdint>

#include "config/model/color_scheme_list.h"
#include "foundation/text/istring.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

class GlobalConfig;
class QFontMetrics;
class QPainter;
class QString;
class QWidget;
class VProfileKey;

// The terminal font new settings start with.
using DefaultTerminalFontProvider = void (*)(IString& family, int& size);
// Draws one run of terminal cells for the colour-scheme samples and
// answers the width drawn.
using SamplePainter = int (*)(const QFontMetrics& metrics, QPainter* painter, uint32_t foreground,
                              uint32_t background, unsigned attributes, int x, int y, int underlineOffset,
                              const QString& text);
// The connect dialog in selection mode: its result, on 1 the chosen paths.
using SessionChooser = int (*)(const char* caption, VStringArray& paths, QWidget* parent);

struct ConfigLibraryProviders {
    DefaultTerminalFontProvider font = nullptr;
    SystemTextColorsCallback colours = nullptr;
    SamplePainter painter = nullptr;
};

// Installs the providers (a null one leaves the built-in default), detects
// the sibling programs and keeps the holder's mode: bit 0 shares the
// passphrase with the user's other programs on the same folder. Always
// true.
bool InitConfigLibrary(unsigned sharePassphrase, const ConfigLibraryProviders& providers = {});
DefaultTerminalFontProvider GetDefaultTerminalFontProvider();
SamplePainter GetSamplePainter();
// The provider's font, else "DejaVu Sans Mono" 16.
void GetDefaultTerminalFontOrBuiltIn(IString& family, int& size);

// The segment name of the shared passphrase state for the folder: the
// fixed name, the product when the two clients are not both installed, and
// the folder, so a passphrase only ever meets the folder it opens.
VString PassphraseSegmentName(const VString& configurationFolder);
// Once the configuration folder is known; private state unless the mode
// asked for sharing.
void AttachPassphraseHolder(const VString& configurationFolder);
// At exit: the holder lets go of the shared state; the providers go.
void ShutdownConfigUiLibrary();

// From the connect-dialog library's set-up; the reserved value is unused.
// Creates the process-wide global configuration when there is none yet.
void SetConfigUiCallbacks(SessionChooser chooser, int reserved);
SessionChooser GetSessionChooser();

// Ends the process-wide global configuration and nulls the caller's pointer.
void ReleaseGlobalConfig(GlobalConfig*& config);
// Reads the process-wide global configuration again from the root key (the
// one holding "Global"), keeping the "Config Passphrase" and "Change Config
// Passphrase" it held: an imported file must not replace the passphrase
// the secrets are encrypted with.
void ReloadGlobalConfigFromKey(VProfileKey* root);
