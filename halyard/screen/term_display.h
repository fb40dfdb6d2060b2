// What the screen buffer tells the display after a change, and the display
// used when no view shows the screen.
#pragma once

#include <string>

namespace Halyard {

class ITermDisplay {
public:
    virtual ~ITermDisplay() = default;
    virtual void OnCellsChanged(int row, int firstColumn, int lastColumn) = 0;
    virtual void OnStatusLineChanged() = 0;
    virtual void OnRegionChanged(int firstRow, int firstColumn, int lastRow, int lastColumn) = 0;
    virtual void OnLinesScrolledOff(int count, int dropped) = 0;
    virtual void OnRegionScrolledDown() = 0;
    virtual void OnScreenReset() = 0;
    virtual void OnLinesInserted(int row, int count) = 0;
    virtual void OnLinesDeleted(int row, int count) = 0;
    virtual void OnRowsChanged(int firstRow, int lastRow) = 0;
    virtual void OnScreenChanged() = 0;
    virtual int GetScrollOffset() = 0;
    virtual int GetVisibleColumns() = 0;
    // The selected text, rows ended by line feeds; empty without a view.
    virtual std::u32string GetSelectionText() { return std::u32string(); }
    // The selection in cells, start before end, the end column included
    // (-1: nothing of the end row); false without a selection or a view.
    virtual bool GetSelectionSpan(int* /*startRow*/, int* /*startColumn*/, int* /*endRow*/, int* /*endColumn*/,
                                  bool* /*block*/)
    {
        return false;
    }
};

class NullDisplay : public ITermDisplay {
public:
    static NullDisplay* Instance();
    void OnCellsChanged(int, int, int) override {}
    void OnStatusLineChanged() override {}
    void OnRegionChanged(int, int, int, int) override {}
    void OnLinesScrolledOff(int, int) override {}
    void OnRegionScrolledDown() override {}
    void OnScreenReset() override {}
    void OnLinesInserted(int, int) override {}
    void OnLinesDeleted(int, int) override {}
    void OnRowsChanged(int, int) override {}
    void OnScreenChanged() override {}
    int GetScrollOffset() override { return 0; }
    int GetVisibleColumns() override { return 0; }
};

}  // namespace Halyard
