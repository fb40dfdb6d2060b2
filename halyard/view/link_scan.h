// Links in the screen's text: a scheme ("http://", "www." ...) and the cells
// after it up to white space, across rows that wrapped, without trailing
// punctuation.
//
//   LinkExtent link;
//   if (FindLinkAt(screen, visibleRows, row, 0, &link)) ...
#pragma once

namespace Halyard {

class TermScreen;

// Where a link lies: its text ends at the end column; the extent takes in
// the trailing punctuation as well.
struct LinkExtent {
    int startRow = 0;
    int endRow = 0;
    int startColumn = 0;
    int endColumn = 0;
    int extentEndColumn = 0;
};

// The first link of the row whose scheme starts at or after the column; it
// continues only into rows below `visibleRows`.
bool FindLinkAt(TermScreen& screen, int visibleRows, int row, int column, LinkExtent* link);
// The link of the row that covers the column.
bool FindLinkCovering(TermScreen& screen, int visibleRows, int row, int column, LinkExtent* link);

}  // namespace Halyard
