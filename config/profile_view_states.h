// Window, list-view and tab layouts packed into one string value each. The
// fields are parsed from the text after every read and the text is rebuilt
// from the fields before a save.
#pragma once

#include "config/profile_values.h"
#include "foundation/containers/varray.h"

// What every layout value does with its text; the kind parses and builds it.
class VProfilePackedState : public VProfile2<VString, VProfileSz> {
public:
    void LoadNamed(VProfileKey* key, const char* name, const char* defaultText);
    // Parses also when nothing was read.
    bool Reload(VProfileKey* key);
    void SetText(const char* text);
    virtual VString GetText() const = 0;
    // Rebuilds the text, then saves without force.
    void SaveState(VProfileKey* key);

protected:
    VProfilePackedState() = default;
    VProfilePackedState(const VProfilePackedState&) = default;
    VProfilePackedState& operator=(const VProfilePackedState&) = default;
    // The fields from the text.
    virtual void Parse() = 0;
};

// "first,second,third", the first as 0 or 1 ("1,-1,200").
class VProfileExplorerFrameState : public VProfilePackedState {
public:
    VProfileExplorerFrameState();
    VProfileExplorerFrameState(const VProfileExplorerFrameState& other);
    VProfileExplorerFrameState& operator=(const VProfileExplorerFrameState& other);

    VString GetText() const override;

    bool GetFirstValue() const { return m_first; }
    int GetSecondValue() const { return m_second; }
    int GetThirdValue() const { return m_third; }
    void SetFirstValue(bool value);
    void SetSecondValue(int value);
    void SetThirdValue(int value);

private:
    void Parse() override;

    bool m_first;
    int m_second;
    int m_third;
};

// "flag,second,third,fourth,count" and, per column, ",width,visible,position".
class VProfileListViewState : public VProfilePackedState {
public:
    struct ColumnInfo {
        int width = 0;
        bool visible = true;
        int position = 0;
    };

    VProfileListViewState();
    VProfileListViewState(const VProfileListViewState& other);
    VProfileListViewState& operator=(const VProfileListViewState& other);

    VString GetText() const override;
    // Rebuilds the text from the fields, then the save rule.
    void Save(VProfileKey* key, bool force) override;

    bool m_flag;
    int m_second;
    unsigned m_third;
    int m_fourth;
    int m_columnCount;
    VArray<ColumnInfo> m_columns;

private:
    void Parse() override;
    void Reset();
};

// "first,second,number;item,item,...".
class VProfileTabState : public VProfilePackedState {
public:
    VProfileTabState();
    VProfileTabState(const VProfileTabState& other);
    VProfileTabState& operator=(const VProfileTabState& other);

    VString GetText() const override;

    // index = count appends; a larger index changes nothing. The stored
    // text follows, so the next save writes the change.
    void SetAt(unsigned index, int value);
    // 0 beyond the end.
    int GetAt(unsigned index) const;
    bool HasItems() const { return m_items.GetCount() > 0; }
    void Clear();

    // The older form a,b,c,d,e into the current one: first = a, second = c,
    // number = e, items = (d) when b is set.
    static void ConvertOldText(const char* oldText, VString& out);

    bool m_firstFlag;
    bool m_secondFlag;
    int m_number;
    VArray<int> m_items;

private:
    void Parse() override;
};
