// The stock icon ids of the file client's icon list, and the numbers its
// icon manager hands out, without the toolkit: the application core picks
// icon numbers, the views fetch the icons when they paint.
#pragma once

enum StockIconId {
    kStockComputer = 0,
    kStockFloppy = 1,
    kStockHardDisk = 2,
    kStockNetworkDrive = 3,
    kStockCdRom = 4,
    kStockRamDisk = 5,
    kStockOtherDrive = 6,
    kStockFolder = 7,
    kStockFolderClosed = 8,
    kStockFolderOpen = 9,
    kStockFile = 10,
    kStockExecutable = 11,
    kStockLinkUnknown = 12,
    kStockFolderLink = 13,
    kStockFileLink = 14,
    kStockNone = 15,
};

// List indexes; -1 when there is none.
class IIconNumbers {
public:
    virtual int GetStockIconIndex(int id) const = 0;
    // By the file type of the name; the generic file icon without one.
    virtual int GetIconIndexForFile(const char* fileName) = 0;

protected:
    ~IIconNumbers() = default;
};
