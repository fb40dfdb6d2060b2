#include "config/keys/button_map.h"

#include <QCoreApplication>

#include <string>
#include <vector>

#include "config/keys/keymap_functions.h"
#include "foundation/text/number_parse.h"
#include "foundation/text/tokenize.h"

namespace {

typedef VProfile2<VStringArray, VProfileMultiSz> StringListValue;

VString EscapeField(const VString& field) { return EscapeChars(field, ",", "\\"); }
VString UnescapeField(const VString& field) { return UnescapeChars(field, "\\"); }

VString ReplaceAll(VString text, const char* from, const char* to)
{
    text.Replace(from, to);
    return text;
}

// Decimal, or `otherwise` when the field holds no number.
int32_t FieldNumber(const VString& field, int32_t otherwise)
{
    int32_t value;
    return ParseInt32(field.GetString(), &value) ? value : otherwise;
}

// Fields as written (still escaped), each ended by an unescaped ",".
std::vector<VString> SplitFields(const VString& line)
{
    std::vector<VString> fields;
    VString field;
    const char* text = line.GetString();
    int length = line.GetLength();
    for (int i = 0; i < length; ++i) {
        if (text[i] == '\\' && i + 1 < length) {
            field += text[i];
            field += text[++i];
        } else if (text[i] == ',') {
            fields.push_back(field);
            field.Empty();
        } else {
            field += text[i];
        }
    }
    return fields;
}

}  // namespace

VString FormatButtonLine(const ProfileUserButtonMap::Item& record)
{
    VString tooltip, colour;
    tooltip.FormatMessage("%1!d!", record.tooltipDisabled);
    colour.FormatMessage("%1!d!", record.colour);
    const VString fields[] = {
        KeymapFunctionName(record.function),
        ReplaceAll(EscapeField(record.text1), "\r\n", "\\r\\n"),
        record.text2, record.text3, record.text4, tooltip, colour,
    };
    VString line;
    for (int i = 0; i < 7; ++i) {
        // The parameter is escaped before its line breaks are written.
        line += i == 1 ? fields[i] : EscapeField(fields[i]);
        line += ",";
    }
    return line;
}

bool ParseButtonLine(const VString& text, ProfileUserButtonMap::Item& record)
{
    VString line = text;
    line.TrimLeft();
    line.TrimRight();
    std::vector<VString> fields = SplitFields(line);
    if (fields.size() < 4)
        return false;
    record.function = MenuCommandFromName(UnescapeField(fields[0]).GetString());
    // The escaped backslash before CR and LF goes with the unescaping.
    record.text1 = UnescapeField(ReplaceAll(fields[1], "\\r\\n", "\\\r\\\n"));
    record.text0 = ReplaceAll(record.text1, "\r\n", "");
    record.text2 = UnescapeField(fields[2]);
    record.text3 = UnescapeField(fields[3]);
    // Written escaped like the other texts, so read back the same way.
    if (fields.size() >= 5)
        record.text4 = UnescapeField(fields[4]);
    if (fields.size() >= 6)
        record.tooltipDisabled = FieldNumber(fields[5], 0);
    if (fields.size() >= 7) {
        int32_t colour = FieldNumber(fields[6], 1);
        record.colour = colour >= 0 && colour < kButtonColourCount ? colour : 1;
    }
    return true;
}

ProfileUserButtonMap::ProfileUserButtonMap(VProfileKey* key, const char* name) : m_buttons(3, 2, 0)
{
    Load(key, name);
}

bool ProfileUserButtonMap::Load(VProfileKey* key, const char* name)
{
    SetName(name);
    m_buttons.RemoveAll();
    if (key && StringListValue::Read(key)) {
        m_modified = false;
    } else {
        VStringArray::RemoveAll();
        m_modified = true;
    }
    m_saved = *this;
    for (unsigned i = 0; i < VStringArray::GetCount();) {
        Item record;
        ParseButtonLine(GetAt(i), record);
        if (record.function == 0) {
            // Keeps records and lines paired.
            RemoveAt(i);
            continue;
        }
        m_buttons.Add(record);
        ++i;
    }
    return true;
}

void ProfileUserButtonMap::Save(VProfileKey* key, bool force)
{
    if (QCoreApplication::applicationName().compare(QLatin1String("Portage"), Qt::CaseInsensitive) == 0)
        return;
    StringListValue::Save(key, force);
}

bool ProfileUserButtonMap::SetButton(int index, const Item& record)
{
    if (index < 0 || unsigned(index) >= m_buttons.GetCount()) {
        m_buttons.Add(record);
        Add(FormatButtonLine(record));
        return true;
    }
    m_buttons.GetAt(unsigned(index)) = record;
    GetAt(unsigned(index)) = FormatButtonLine(record);
    return true;
}

void ProfileUserButtonMap::RemoveButton(int index)
{
    if (index < 0 || unsigned(index) >= m_buttons.GetCount())
        return;
    m_buttons.RemoveAt(unsigned(index));
    RemoveAt(unsigned(index));
}
