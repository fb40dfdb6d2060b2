#include "config/model/printer_config.h"

#include <cmath>
#include <set>
#include <string>

#include "config/profile_key.h"
#include "config/profile_key_iterator.h"

namespace {

const double kDefaultMargin = 0.5;

bool AreNumbers(const VMarginData& margins)
{
    for (double margin : {margins.left, margins.right, margins.top, margins.bottom})
        if (!std::isfinite(margin))
            return false;
    return true;
}

}  // namespace

const char kPrinterPortKey[] = "Printer Port";
const char kPrinterPortPrefix[] = "Printer Port ";

VLogFont DefaultPrinterFont()
{
    VLogFont font("Courier New");
    // 10 points at 96 pixels per inch.
    font.lfHeight = -13;
    font.size = 100;
    return font;
}

PrinterConfig::PrinterConfig()
    : m_margins(VMarginData(kDefaultMargin, kDefaultMargin, kDefaultMargin, kDefaultMargin)),
      m_font(DefaultPrinterFont()), m_orientation(kPortrait), m_paperSize(1), m_paperSource(7),
      m_disablePassThrough(false), m_bufferPassThrough(false), m_forceBlackOnWhite(false), m_usePrinterPort(false),
      m_port(kPrinterPortPrefix, kPrinterPortKey)
{
    m_margins.SetName("Page Margins");
    m_font.SetName("Printer Font v2");
    m_orientation.SetName("Page Orientation");
    m_paperSize.SetName("Paper Size");
    m_paperSource.SetName("Paper Source");
    m_printerName.SetName("Printer Name");
    m_disablePassThrough.SetName("Disable Pass Through Printing");
    m_bufferPassThrough.SetName("Buffer Pass Through Printing");
    m_forceBlackOnWhite.SetName("Force Black On White");
    m_usePrinterPort.SetName("Use Printer Port");
    m_port.ReadKeys(nullptr);
    ForEach([](VProfileData& value) { value.SetModified(false); });
}

template <class Visit>
void PrinterConfig::ForEach(Visit visit)
{
    VProfileData* values[] = {&m_margins,    &m_font,          &m_orientation,
                              &m_paperSize,  &m_paperSource,   &m_printerName,
                              &m_disablePassThrough, &m_bufferPassThrough, &m_forceBlackOnWhite};
    for (VProfileData* value : values)
        visit(*value);
    visit(m_usePrinterPort);
    for (int i = 0; i < VSerialDeviceConfig::kMemberCount; i++)
        visit(*m_port.GetMember(i));
}

void PrinterConfig::Load(VProfileKey* key)
{
    std::set<std::string> present;
    if (key)
        for (const VString& name : ListKeyNames(*key, true))
            present.insert(name.GetString());
    const PrinterConfig defaults;
    LoadExactRecord(m_margins, key, defaults.GetMargins());
    if (!AreNumbers(m_margins.GetValue()))
        LoadExactRecord(m_margins, nullptr, defaults.GetMargins());
    m_font.Load(key, defaults.GetFont());
    m_orientation.Load(key, kPortrait);
    m_paperSize.Load(key, defaults.GetPaperSize());
    m_paperSource.Load(key, defaults.GetPaperSource());
    m_printerName.Load(key, "");
    m_disablePassThrough.Load(key, false);
    m_bufferPassThrough.Load(key, false);
    m_forceBlackOnWhite.Load(key, false);
    m_usePrinterPort.Load(key, false);
    m_port.ReadKeys(key);
    // A default is not a change; a stored value that had to be mended is.
    ForEach([&](VProfileData& value) {
        if (!present.count(value.GetName().GetString()))
            value.SetModified(false);
    });
    // The font may still be found under its older name.
    if (present.count("Printer Font"))
        m_font.SetModified(true);
}

void PrinterConfig::Save(VProfileKey* key, bool force)
{
    ForEach([&](VProfileData& value) { value.Save(key, force); });
}

bool PrinterConfig::IsModified() const
{
    bool modified = false;
    const_cast<PrinterConfig*>(this)->ForEach(
        [&](VProfileData& value) { modified = modified || value.IsChanged() || value.IsModified(); });
    return modified;
}

void PrinterConfig::Commit()
{
    ForEach([](VProfileData& value) { value.Commit(); });
}

void PrinterConfig::Revert()
{
    ForEach([](VProfileData& value) { value.Revert(); });
}

bool UsesGlobalPrintSettings(VProfileKey* session)
{
    DWORD use = 1;
    if (session)
        session->QueryDword("Use Global Print Settings", use);
    return use != 0;
}

std::unique_ptr<PrinterConfig> LoadSessionPrinterConfig(VProfileKey* session, const PrinterConfig& global)
{
    std::unique_ptr<PrinterConfig> printer(new PrinterConfig(global));
    if (!UsesGlobalPrintSettings(session))
        printer->Load(session);
    return printer;
}
