/*
 * Turns what is typed or picked in the address and filter boxes into NavigateToPath and SetFilter
 * calls on the document, which the boxes reach through their toolbar. Return leads to
 * OnEnterPressed from the box's key handler, and in the address box also from an event filter on
 * the line edit. Picked addresses and applied patterns enter the history at once, while a typed
 * address waits until AddAddress is called for it.
 */
#include "portage/explorer/window_toolbar.h"

#include <QCompleter>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

#include "portage/documents/explorer_document.h"

ToolbarComboBox::ToolbarComboBox(WindowToolBar* toolbar) : QComboBox(toolbar), m_toolbar(toolbar)
{
    setEditable(true);
    // The box would otherwise insert typed text itself on Return, past the order and case rule of
    // AddToHistory.
    setInsertPolicy(QComboBox::NoInsert);
    if (completer())
        completer()->setCaseSensitivity(Qt::CaseSensitive);
}

void ToolbarComboBox::AddToHistory(const QString& text)
{
    ExplorerDocument* document = m_toolbar->GetDocument();
    Qt::CaseSensitivity rule =
        document && !document->AreNamesCaseSensitive() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    int found = findText(text, rule == Qt::CaseSensitive ? Qt::MatchFixedString | Qt::MatchCaseSensitive
                                                           : Qt::MatchFixedString);
    // Already on top, an entry keeps its spelling. From further down it moves: adding c to a, b, c
    // gives c, a, b, and where case does not count the new spelling replaces the old.
    if (found == 0)
        return;
    if (found > 0)
        removeItem(found);
    insertItem(0, text);
    setCurrentIndex(0);
}

void ToolbarComboBox::ApplyFilter(const QString& text)
{
    ExplorerDocument* document = m_toolbar->GetDocument();
    if (document)
        document->SetFilter(m_toolbar->GetFrame(), text.toUtf8().constData());
    // An empty text still goes to SetFilter but is no history entry.
    if (!text.isEmpty())
        AddToHistory(text);
}

void ToolbarComboBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnEnterPressed();
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

AddressBarComboBox::AddressBarComboBox(WindowToolBar* toolbar) : ToolbarComboBox(toolbar)
{
    setObjectName("AddressBar");
    // activated comes from the user's picks and not from setCurrentIndex, so AddToHistory can
    // select the top entry without navigating again.
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &AddressBarComboBox::OnSelChanged);
    // The line edit would take an offered completion on Return and the box
    // would then go to that history entry instead of the typed folder.
    lineEdit()->installEventFilter(this);
}

bool AddressBarComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            OnEnterPressed();
            return true;
        }
    }
    return ToolbarComboBox::eventFilter(watched, event);
}

QString AddressBarComboBox::TypedText() const
{
    QLineEdit* edit = lineEdit();
    QString text = edit->text();
    // An inline completion is the selected tail after what was typed; End,
    // Right or a click takes it.
    int start = edit->selectionStart();
    // Typed /ho completed to /home has its selection at 3 with length 2, reaching the end at 5,
    // and the prefix /ho matches, so /ho is returned. The prefix test tells this from a tail the
    // user selected.
    if (completer() && completer()->completionMode() == QCompleter::InlineCompletion && start > 0 &&
        edit->hasSelectedText() && start + edit->selectedText().length() == text.length() &&
        completer()->completionPrefix() == text.left(start))
        return text.left(start);
    return text;
}

void AddressBarComboBox::OnSelChanged()
{
    QString text = currentText();
    m_toolbar->AddAddress(text);
    if (ExplorerDocument* document = m_toolbar->GetDocument())
        document->NavigateToPath(m_toolbar->GetFrame(), text.toUtf8().constData());
}

void AddressBarComboBox::OnEnterPressed()
{
    // Read first, because setCurrentIndex(0) puts the top entry's text into the line edit.
    QString text = TypedText();
    // The history gains the folder once the document entered it.
    if (count() > 0)
        setCurrentIndex(0);
    if (ExplorerDocument* document = m_toolbar->GetDocument())
        document->NavigateToPath(m_toolbar->GetFrame(), text.toUtf8().constData());
}

FilterComboBox::FilterComboBox(WindowToolBar* toolbar, const QKeySequence& shortcut) : ToolbarComboBox(toolbar)
{
    setObjectName("FilterBox");
    lineEdit()->setPlaceholderText(QString("Filter <%1>").arg(shortcut.toString(QKeySequence::NativeText)));
    setMinimumWidth(fontMetrics().horizontalAdvance("MMMMMMMMMMMMMMMM"));
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &FilterComboBox::OnSelChanged);
    // editingFinished also comes when the field loses focus, so a pattern typed and then left is
    // applied. A repeat of the same text finds itself on top of the history and adds nothing.
    connect(lineEdit(), &QLineEdit::editingFinished, this, &FilterComboBox::OnFilterEndEdit);
}

void FilterComboBox::OnSelChanged()
{
    ApplyFilter(currentText());
}

void FilterComboBox::OnFilterEndEdit()
{
    ApplyFilter(currentText());
}

void FilterComboBox::OnEnterPressed()
{
    ApplyFilter(currentText());
}

WindowToolBar::WindowToolBar(QWidget* parent, TemplateFrame* frame, ExplorerDocument* document,
                             const QKeySequence& shortcut)
    : QWidget(parent), m_frame(frame), m_document(document)
{
    setObjectName("WindowToolBar");
    m_address = new AddressBarComboBox(this);
    m_address->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_filter = new FilterComboBox(this, shortcut);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_address);
    layout->addWidget(m_filter);
}

void WindowToolBar::AddAddress(const QString& path)
{
    m_address->AddToHistory(path);
}

// Compares with case whatever the document's rule; a path not in the list changes nothing.
void WindowToolBar::RemoveAddress(const QString& path)
{
    int found = m_address->findText(path, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (found >= 0)
        m_address->removeItem(found);
}

// The Tab reason makes the line edit select its text, so typing replaces it.
void WindowToolBar::FocusAddress()
{
    m_address->setFocus(Qt::TabFocusReason);
}

void WindowToolBar::FocusFilter()
{
    m_filter->setFocus(Qt::TabFocusReason);
}
