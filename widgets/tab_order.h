// Tab order of a dialog's widgets.
#pragma once

class QWidget;

// Places `second` behind `first` in the tab order (when they differ), then
// walks the focus chain from `from` until `end` is reached or `stop` has been
// placed, putting every widget that takes focus behind the one placed before
// it (the first of them behind `first`). A widget with a focus proxy is
// skipped over: the widget after it is taken instead.
void ChainTabOrder(QWidget* first, QWidget* second, QWidget* from, QWidget* stop, QWidget* end);

// The first and last widget of a page's own focus chain that take focus,
// for placing the page between other widgets. Leaves both alone when either
// is already set.
void FindFocusChainEnds(QWidget* page, QWidget*& first, QWidget*& last);
