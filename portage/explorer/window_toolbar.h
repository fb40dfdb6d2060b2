// The strip above an explorer window's views: an address box with the
// folders visited in this window, and a filter box with the patterns used.
// Both remember their history, most recent first, without duplicates.
#pragma once

#include <QComboBox>
#include <QKeySequence>
#include <QWidget>

class ExplorerDocument;
class TemplateFrame;
class WindowToolBar;

class ToolbarComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ToolbarComboBox(WindowToolBar* toolbar);
    // To the top; a duplicate by the document's case rule is moved, not added.
    void AddToHistory(const QString& text);
    void ApplyFilter(const QString& text);
    virtual void OnEnterPressed() = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    WindowToolBar* m_toolbar;
};

class AddressBarComboBox : public ToolbarComboBox {
    Q_OBJECT
public:
    explicit AddressBarComboBox(WindowToolBar* toolbar);
    void OnEnterPressed() override;
    // The text as typed, without an inline completion still on offer.
    QString TypedText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void OnSelChanged();
};

class FilterComboBox : public ToolbarComboBox {
    Q_OBJECT
public:
    FilterComboBox(WindowToolBar* toolbar, const QKeySequence& shortcut);
    void OnEnterPressed() override;

public slots:
    void OnSelChanged();
    void OnFilterEndEdit();
};

class WindowToolBar : public QWidget {
    Q_OBJECT
public:
    WindowToolBar(QWidget* parent, TemplateFrame* frame, ExplorerDocument* document, const QKeySequence& shortcut);

    void AddAddress(const QString& path);
    void RemoveAddress(const QString& path);
    void FocusAddress();
    void FocusFilter();
    AddressBarComboBox* AddressBox() const { return m_address; }
    FilterComboBox* FilterBox() const { return m_filter; }
    TemplateFrame* GetFrame() const { return m_frame; }
    ExplorerDocument* GetDocument() const { return m_document; }

private:
    TemplateFrame* m_frame;
    ExplorerDocument* m_document;
    AddressBarComboBox* m_address;
    FilterComboBox* m_filter;
};
