#include "config/profile_view_states.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "foundation/text/tokenize.h"

namespace {

VArray<VString> Pieces(const VString& text, bool skipEmpty)
{
    VArray<VString> pieces;
    VArray<VString> delimiters;
    delimiters.Add(VString(","));
    VArray<VString> quotes;
    if (!text.IsEmpty())
        Tokenize(text, pieces, delimiters, quotes, skipEmpty, false);
    return pieces;
}

int Decimal(const VString& text)
{
    return (int)strtol(text.GetString(), nullptr, 10);
}

}  // namespace

void VProfilePackedState::LoadNamed(VProfileKey* key, const char* name, const char* defaultText)
{
    SetName(name);
    if (!VProfile2<VString, VProfileSz>::Reload(key)) {
        SetValue(defaultText ? defaultText : "");
        m_modified = true;
        m_saved = *this;
    }
    Parse();
}

bool VProfilePackedState::Reload(VProfileKey* key)
{
    bool read = VProfile2<VString, VProfileSz>::Reload(key);
    Parse();
    return read;
}

void VProfilePackedState::SetText(const char* text)
{
    SetValue(text ? text : "");
    Parse();
}

void VProfilePackedState::SaveState(VProfileKey* key)
{
    SetValue(GetText());
    Save(key, false);
}

// Explorer frames.

VProfileExplorerFrameState::VProfileExplorerFrameState() : m_first(false), m_second(0), m_third(0) {}

VProfileExplorerFrameState::VProfileExplorerFrameState(const VProfileExplorerFrameState& other)
    : VProfilePackedState(other), m_first(other.m_first), m_second(other.m_second),
      m_third(other.m_third)
{
}

VProfileExplorerFrameState& VProfileExplorerFrameState::operator=(const VProfileExplorerFrameState& other)
{
    VProfilePackedState::operator=(other);
    m_first = other.m_first;
    m_second = other.m_second;
    m_third = other.m_third;
    return *this;
}

void VProfileExplorerFrameState::Parse()
{
    int first = m_first ? 1 : 0, second = m_second, third = m_third;
    sscanf(GetString(), "%d,%d,%d", &first, &second, &third);
    m_first = first != 0;
    m_second = second;
    m_third = third;
}

VString VProfileExplorerFrameState::GetText() const
{
    VString text;
    text.FormatMessage("%1!d!,%2!d!,%3!d!", m_first ? 1 : 0, m_second, m_third);
    return text;
}

void VProfileExplorerFrameState::SetFirstValue(bool value)
{
    m_first = value;
    SetValue(GetText());
}

void VProfileExplorerFrameState::SetSecondValue(int value)
{
    m_second = value;
    SetValue(GetText());
}

void VProfileExplorerFrameState::SetThirdValue(int value)
{
    m_third = value;
    SetValue(GetText());
}

// List views.

VProfileListViewState::VProfileListViewState()
{
    Reset();
}

VProfileListViewState::VProfileListViewState(const VProfileListViewState& other)
    : VProfilePackedState(other), m_flag(other.m_flag), m_second(other.m_second),
      m_third(other.m_third), m_fourth(other.m_fourth), m_columnCount(other.m_columnCount),
      m_columns(other.m_columns)
{
}

VProfileListViewState& VProfileListViewState::operator=(const VProfileListViewState& other)
{
    VProfilePackedState::operator=(other);
    m_flag = other.m_flag;
    m_second = other.m_second;
    m_third = other.m_third;
    m_fourth = other.m_fourth;
    m_columnCount = other.m_columnCount;
    m_columns = other.m_columns;
    return *this;
}

void VProfileListViewState::Reset()
{
    m_flag = true;
    m_second = 1;
    m_third = 1;
    m_fourth = 0;
    m_columnCount = 0;
    m_columns.RemoveAll();
}

void VProfileListViewState::Parse()
{
    int flag = 0, second = 0, fourth = 0, count = 0;
    unsigned third = 0;
    int rest = -1;
    const char* text = GetString();
    int items = sscanf(text, "%d,%d,%u,%d,%d,%n", &flag, &second, &third, &fourth, &count, &rest);
    // The remainder runs to the first white space, as a "%s" would take it.
    VString remainder;
    if (items == 5 && rest >= 0) {
        const char* p = text + rest;
        while (*p && isspace((unsigned char)*p))
            p++;
        const char* end = p;
        while (*end && !isspace((unsigned char)*end))
            end++;
        if (end > p) {
            remainder = VString(p, (int)(end - p), kStringNormal);
            items++;
        }
    }
    if (items < 6 || count < 0) {
        Reset();
        return;
    }
    VArray<VString> pieces = Pieces(remainder, true);
    unsigned n = pieces.GetCount();
    unsigned c = (unsigned)count;
    VArray<ColumnInfo> columns;
    if (n == c) {
        for (unsigned i = 0; i < c; i++) {
            ColumnInfo column;
            column.width = Decimal(pieces[i]);
            column.visible = true;
            column.position = (int)i;
            columns.Add(column);
        }
    } else if (n == 3 * c) {
        for (unsigned i = 0; i < c; i++) {
            ColumnInfo column;
            column.width = Decimal(pieces[3 * i]);
            column.visible = Decimal(pieces[3 * i + 1]) != 0;
            column.position = Decimal(pieces[3 * i + 2]);
            columns.Add(column);
        }
    } else {
        Reset();
        return;
    }
    m_flag = flag != 0;
    m_second = second;
    m_third = third;
    m_fourth = fourth;
    m_columnCount = count;
    m_columns = columns;
}

VString VProfileListViewState::GetText() const
{
    VString text;
    text.FormatMessage("%1!d!,%2!d!,%3!u!,%4!d!,%5!d!", m_flag ? 1 : 0, m_second, m_third, m_fourth,
                       m_columnCount);
    for (const ColumnInfo& column : m_columns) {
        VString part;
        part.FormatMessage(",%1!d!,%2!d!,%3!d!", column.width, column.visible ? 1 : 0, column.position);
        text += part;
    }
    return text;
}

void VProfileListViewState::Save(VProfileKey* key, bool force)
{
    SetValue(GetText());
    VProfile2<VString, VProfileSz>::Save(key, force);
}

// Tabs.

VProfileTabState::VProfileTabState() : m_firstFlag(true), m_secondFlag(true), m_number(0) {}

VProfileTabState::VProfileTabState(const VProfileTabState& other)
    : VProfilePackedState(other), m_firstFlag(other.m_firstFlag),
      m_secondFlag(other.m_secondFlag), m_number(other.m_number), m_items(other.m_items)
{
}

VProfileTabState& VProfileTabState::operator=(const VProfileTabState& other)
{
    VProfilePackedState::operator=(other);
    m_firstFlag = other.m_firstFlag;
    m_secondFlag = other.m_secondFlag;
    m_number = other.m_number;
    m_items = other.m_items;
    return *this;
}

void VProfileTabState::Parse()
{
    int first = m_firstFlag ? 1 : 0, second = m_secondFlag ? 1 : 0, number = m_number;
    const char* text = GetString();
    sscanf(text, "%d,%d,%d", &first, &second, &number);
    m_firstFlag = first != 0;
    m_secondFlag = second != 0;
    m_number = number;
    m_items.RemoveAll();
    const char* semicolon = strchr(text, ';');
    if (!semicolon)
        return;
    for (const VString& piece : Pieces(VString(semicolon + 1), false))
        m_items.Add(Decimal(piece));
}

VString VProfileTabState::GetText() const
{
    VString list;
    for (unsigned i = 0; i < m_items.GetCount(); i++) {
        VString item;
        item.FormatMessage(i ? ",%1!d!" : "%1!d!", m_items[i]);
        list += item;
    }
    VString text;
    text.FormatMessage("%1!d!,%2!d!,%3!d!;%4!s!", m_firstFlag ? 1 : 0, m_secondFlag ? 1 : 0, m_number,
                       list.GetString());
    return text;
}

void VProfileTabState::SetAt(unsigned index, int value)
{
    if (index < m_items.GetCount())
        m_items[index] = value;
    else if (index == m_items.GetCount())
        m_items.Add(value);
    else
        return;
    SetValue(GetText());
}

void VProfileTabState::Clear()
{
    m_items.RemoveAll();
    SetValue(GetText());
}

int VProfileTabState::GetAt(unsigned index) const
{
    return index < m_items.GetCount() ? m_items[index] : 0;
}

void VProfileTabState::ConvertOldText(const char* oldText, VString& out)
{
    int a = 1, b = 1, c = 1, d = 0, e = 0;
    sscanf(oldText ? oldText : "", "%d,%d,%d,%d,%d", &a, &b, &c, &d, &e);
    VProfileTabState state;
    state.m_firstFlag = a != 0;
    state.m_secondFlag = c != 0;
    state.m_number = e;
    if (b != 0)
        state.m_items.Add(d);
    out = state.GetText();
}
