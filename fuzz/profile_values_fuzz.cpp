// The value formats the configuration files hold, each read from a key's
// INI file by its own loader as the programs do: blobs, multi-line texts,
// times, the packed view states (explorer frame, list view, tabs),
// port-forward lines and tables, legacy and hex-scrambled values and paths
// with path variables. The input is the INI file; every value it names is
// read in every format, written back, and the file read again.
#include <string>
#include <vector>

#include "config/crypto/legacy_password.h"
#include "config/ini_backend.h"
#include "config/path_variables.h"
#include "config/profile_blob.h"
#include "config/profile_secrets.h"
#include "config/profile_store.h"
#include "config/profile_time.h"
#include "config/profile_view_states.h"
#include "foundation/text/string_array.h"
#include "fuzz_support.h"
#include "ssh/channels/port_forward_item.h"

namespace {

void ReadBlob(VProfileKey& key, const char* name)
{
    VProfileBlob blob;
    if (blob.LoadNamed(&key, name)) {
        VProfileBlob copy(blob);
        copy.SetData(blob.GetLength() / 2, blob.GetData());
        copy.IsChanged();
        copy.Revert();
        copy.Save(&key, true);
    }
    VProfileMultiLineString lines;
    lines.LoadNamed(&key, name);
    const VString joined = JoinLines(lines, true);
    lines.SetText(joined.GetString());
    lines.Save(&key, false);

    VArray<SSH2::PortForwardItem> table;
    SSH2::ReadPortForwardTable(lines, table);
    VStringArray written;
    SSH2::WritePortForwardTable(table, written);
}

void ReadTime(VProfileKey& key, const char* name)
{
    VProfileTime time;
    time.SetName(name);
    if (!time.Read(&key))
        return;
    VString text;
    if (FormatProfileTime(time.GetValue(), text)) {
        FILETIME again{0, 0};
        ParseProfileTime(text.GetString(), again);
        time.SetValue(again);
    }
    time.Save(&key, false);
}

void ReadStates(VProfileKey& key, const char* name)
{
    VProfileExplorerFrameState frame;
    frame.LoadNamed(&key, name, "1,-1,200");
    frame.SetSecondValue(frame.GetSecondValue());
    frame.SaveState(&key);
    VProfileListViewState list;
    list.LoadNamed(&key, name, "");
    list.Save(&key, true);
    VProfileTabState tabs;
    tabs.LoadNamed(&key, name, "");
    if (tabs.HasItems())
        tabs.SetAt(0, tabs.GetAt(0));
    tabs.SaveState(&key);
    VProfileTabState copy(tabs);
    copy.Reload(&key);
}

void ReadText(VProfileKey& key, const char* name)
{
    VString text;
    if (!key.QueryString(name, text))
        return;
    VString converted;
    VProfileTabState::ConvertOldText(text.GetString(), converted);

    SSH2::PortForwardItem item = SSH2::ParsePortForwardLine(text);
    SSH2::ParsePortForwardLine(SSH2::FormatPortForwardLine(item));

    // A value kept hex-scrambled, read and written back.
    VProfileEncodedString encoded;
    encoded.LoadNamed(&key, name, "");
    encoded.SetValue(encoded.GetValue());
    encoded.Save(&key, true);

    for (int variant = 0; variant < 3; variant++) {
        VString plain = DecryptBlowfishString(text.GetString(), variant);
        VBlowfishString scrambled;
        scrambled.SetVariant(variant);
        scrambled.Decode(text);
        if (variant == 0)
            DecryptBlowfishString(EncryptBlowfishString(plain.GetString()).GetString(), 0);
    }

    VPathVariables variables;
    variables.Capture();
    variables.Set(kPathVariableSsh, variables.Get(kPathVariableSsh));
    VString expanded = text;
    int kind = kPathVariableNone;
    variables.Expand(expanded, kind);
    variables.Contract(expanded, kind);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = fuzz::ScratchFolder();
    // Throwaway keys: the scrambled values are read with keys present.
    uint8_t outer[32], inner[32];
    for (int i = 0; i < 32; i++) {
        outer[i] = uint8_t(i * 7 + 1);
        inner[i] = uint8_t(255 - i * 3);
    }
    SetLegacyPasswordKeys(outer, inner);
    SetUpPathVariables(VString(folder.c_str()), VString((folder + "/bin/portage").c_str()));
    // Each format reads the file as it came, since a save may change a
    // value's kind; the last pass reads what they all wrote.
    const std::vector<std::string> names = fuzz::StoredNames(data, size, 32);
    void (*const passes[])(VProfileKey&, const char*) = {ReadText, ReadTime, ReadStates, ReadBlob};
    for (auto pass : passes) {
        fuzz::WriteScratchFile("Values.ini", data, size);
        VIniFileStoreFactory factory(VString(folder.c_str()), VString(""));
        VProfileStore store(&factory);
        VProfileKey key(*store.GetRootKey(), "Values", 0);
        for (const std::string& name : names)
            pass(key, name.c_str());
    }
    VIniFileStoreFactory factory(VString(folder.c_str()), VString(""));
    VProfileStore store(&factory);
    VProfileKey again(*store.GetRootKey(), "Values", 0);
    for (const std::string& name : names)
        ReadText(again, name.c_str());
    return 0;
}
