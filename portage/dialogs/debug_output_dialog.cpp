/*
 * Shows a server reply as one block of selectable text with an OK button. LinesOf turns a string
 * array into pointer and length pairs, and the constructor joins them into the label's text.
 */
#include "portage/dialogs/debug_output_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>

#include "foundation/text/string_array.h"
#include "portage/dialogs/dialog_parts.h"

DebugOutputDialog::DebugOutputDialog(const std::vector<Line>& reply, QWidget* parent) : VDialog(parent)
{
    setObjectName("DebugOutputDialog");
    setWindowTitle(tr("Quote Command"));
    QGridLayout* grid = FormGrid(this);
    grid->setObjectName("gridLayout");
    // The server's words stay plain text: nothing in them becomes a link.
    m_output = PlainLabel("plblOutput", this);
    m_output->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    QByteArray text;
    for (const Line& line : reply) {
        // The length is given, so a zero byte does not cut a line short. A reply of "200 OK" and
        // an empty line becomes 10 bytes: 6, then two line ends of 2.
        text.append(line.first, int(line.second));
        text.append("\r\n");
    }
    m_output->setText(QString::fromUtf8(text));
    grid->addWidget(m_output, 0, 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Horizontal, this);
    buttons->setObjectName("pbtnbox");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    grid->addWidget(buttons, 1, 0);
}

std::vector<DebugOutputDialog::Line> DebugOutputDialog::LinesOf(const VStringArray* reply)
{
    std::vector<Line> lines;
    // Testing reply first makes a null array give an empty list. The pairs borrow the array's
    // text, so it must stay unchanged until the constructor has joined it.
    for (unsigned i = 0; reply && i < unsigned(reply->GetCount()); i++)
        lines.emplace_back((*reply)[i].GetString(), size_t((*reply)[i].GetLength()));
    return lines;
}
