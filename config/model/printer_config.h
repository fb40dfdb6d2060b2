// The print settings: the global ones kept with the global options, and a
// session's own when its "Use Global Print Settings" is off. The same keys
// serve both.
//
//   PrinterConfig printer;
//   printer.Load(&sessionKey);
//   VMarginData margins = printer.GetMargins();   // inches
#pragma once

#include <cstdint>
#include <memory>

#include "config/model/serial_device_config.h"
#include "config/profile_font.h"
#include "config/profile_values.h"
#include "foundation/text/font_records.h"

class VProfileKey;

const int kPortrait = 1;
const int kLandscape = 2;

// The keys of the printer port: its name, and its line settings each
// under this prefix ("Printer Port Baud Rate", ...).
extern const char kPrinterPortKey[];
extern const char kPrinterPortPrefix[];

class PrinterConfig {
public:
    // The defaults: half-inch margins, "Courier New" 10 points, portrait,
    // paper 1 from bin 7, pass-through printing on and unbuffered, to the
    // printer; the port's line settings those of a serial line.
    PrinterConfig();

    // Reads the keys from the key (null: the defaults). A margin record of
    // another size, or holding a margin that is no number, is the default
    // and marked modified.
    void Load(VProfileKey* key);
    // Writes what changed (all when forced).
    void Save(VProfileKey* key, bool force);
    bool IsModified() const;
    void Commit();
    void Revert();

    VMarginData GetMargins() const { return m_margins.GetValue(); }
    void SetMargins(const VMarginData& margins) { m_margins.SetValue(margins); }
    VLogFont GetFont() const { return m_font.GetValue(); }
    void SetFont(const VLogFont& font) { m_font.SetFont(font); }
    int GetOrientation() const { return m_orientation; }
    void SetOrientation(int orientation) { m_orientation = orientation; }
    int GetPaperSize() const { return m_paperSize; }
    void SetPaperSize(int code) { m_paperSize = code; }
    int GetPaperSource() const { return m_paperSource; }
    void SetPaperSource(int bin) { m_paperSource = bin; }
    VString GetPrinterName() const { return m_printerName.GetValue(); }
    void SetPrinterName(const char* name) { m_printerName.SetValue(name ? name : ""); }
    bool IsPassThroughDisabled() const { return m_disablePassThrough; }
    void SetPassThroughDisabled(bool disabled) { m_disablePassThrough = disabled; }
    bool IsPassThroughBuffered() const { return m_bufferPassThrough; }
    void SetPassThroughBuffered(bool buffered) { m_bufferPassThrough = buffered; }
    // Reverse video printed as normal text.
    bool IsBlackOnWhiteForced() const { return m_forceBlackOnWhite; }
    void SetBlackOnWhiteForced(bool forced) { m_forceBlackOnWhite = forced; }
    // Pass-through printing goes to the port instead of the printer.
    bool UsesPrinterPort() const { return m_usePrinterPort; }
    void SetUsesPrinterPort(bool use) { m_usePrinterPort = use; }
    VSerialDeviceConfig& GetPrinterPort() { return m_port; }
    const VSerialDeviceConfig& GetPrinterPort() const { return m_port; }
    // Printing to a file: held for the run, never stored.
    const VString& GetOutputFile() const { return m_outputFile; }
    void SetOutputFile(const char* path) { m_outputFile = path ? path : ""; }

private:
    template <class Visit>
    void ForEach(Visit visit);

    VProfile2<VMarginData, VProfileBinary> m_margins;
    VProfileLogFont m_font;
    VProfile<int32_t> m_orientation;
    VProfile<int32_t> m_paperSize;
    VProfile<int32_t> m_paperSource;
    VProfileString m_printerName;
    VProfile<bool> m_disablePassThrough;
    VProfile<bool> m_bufferPassThrough;
    VProfile<bool> m_forceBlackOnWhite;
    VProfile<bool> m_usePrinterPort;
    VSerialDeviceConfig m_port;
    VString m_outputFile;
};

// "Courier New", 10 points.
VLogFont DefaultPrinterFont();

// A session's printing: a copy of the global settings while its "Use Global
// Print Settings" is on (the default), else its own, read from its key.
bool UsesGlobalPrintSettings(VProfileKey* session);
std::unique_ptr<PrinterConfig> LoadSessionPrinterConfig(VProfileKey* session, const PrinterConfig& global);
