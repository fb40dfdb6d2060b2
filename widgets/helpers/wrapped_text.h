// Texts of the message tables in a label that wraps its lines itself: the
// tables break their sentences for an 80-column terminal, and those breaks
// inside a paragraph would cut the label's lines short mid-sentence.
#pragma once

#include <QString>

// A single line break becomes a blank (with the blanks around it folded
// into one); an empty line, the break between paragraphs, stays.
QString JoinWrappedLines(const QString& text);
