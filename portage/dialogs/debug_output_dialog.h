// The reply of a command the user sent to the server with Quote Command:
// the lines in one selectable label and an OK button.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "widgets/dialogs/vdialog.h"

class QLabel;
class VStringArray;

class DebugOutputDialog : public VDialog {
    Q_OBJECT
public:
    // One reply line: its bytes (UTF-8) and length.
    using Line = std::pair<const char*, size_t>;
    explicit DebugOutputDialog(const std::vector<Line>& reply, QWidget* parent = nullptr);
    // The lines of a connection's reply; none gives an empty label.
    static std::vector<Line> LinesOf(const VStringArray* reply);

    QLabel* GetOutputLabel() const { return m_output; }

private:
    QLabel* m_output = nullptr;
};
