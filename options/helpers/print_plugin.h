// The panel of the printing pages: margins in the user's locale, the printer
// font, the printer and its page set-up, and the pass-through options of one
// printer configuration. The session page disables it while the session
// uses the global settings; a disabled panel writes nothing.
#pragma once

#include <QStringList>
#include <QWidget>

class PrinterConfig;
class QCheckBox;
class QComboBox;
class QDoubleValidator;
class QLabel;
class QLineEdit;
class QPushButton;

const uint32_t kMessageCustomPaperUnsupported = 0x613800F0u;
const uint32_t kMessageModifyMargins = 0xE1380028u;

// The printers the panel lists; the system's by default. Answers the source
// replaced; null restores the system's.
using PrinterNamesSource = QStringList (*)();
PrinterNamesSource SetPrinterNamesSource(PrinterNamesSource source);

// The page set-up run over the configuration (the toolkit's dialog on the
// shared printer by default); answers the runner replaced, null restores it.
using PageSetupRunner = bool (*)(QWidget* parent, PrinterConfig& config);
PageSetupRunner SetPageSetupRunner(PageSetupRunner runner);

class PrintPlugin : public QWidget {
    Q_OBJECT
public:
    // The configuration is the page's and must outlive the panel.
    PrintPlugin(PrinterConfig* config, bool enabled);

    QWidget* AsWidget() { return this; }
    void SetControlsEnabled(bool enabled);
    // Checks the margins against the shared printer's page and writes the
    // panel into the configuration; false, writing nothing, after a message.
    bool UpdateData();

public slots:
    void OnChoose();
    void OnCurrentIndexChangedPrinter(const QString& text);
    void OnPageSetup();

private:
    void ShowMargins();
    void ShowFont();

    PrinterConfig* config_;
    bool enabled_;
    QDoubleValidator* m_validator;
    QLineEdit* m_left;
    QLineEdit* m_top;
    QLineEdit* m_right;
    QLineEdit* m_bottom;
    QLabel* m_font;
    QPushButton* m_choose;
    QComboBox* m_printers;
    QPushButton* m_pageSetup;
    QCheckBox* m_disablePassThrough;
    QCheckBox* m_bufferPassThrough;
    QCheckBox* m_forceBlackOnWhite;
};
