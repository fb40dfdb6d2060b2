/*
 * Builds one Yes/No warning box out of three catalogue messages: the warning and the further
 * information are joined by a newline, and that text becomes the argument of the continue
 * question. Any result other than Yes, such as closing the box, returns false.
 */
#include "options/key_tools/weak_exponent_question.h"

#include <QString>

#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"
#include "widgets/dialogs/message_box.h"
#include "options/key_tools/key_tool_messages.h"
#include "options/key_tools/upload_messages.h"

namespace SSH2 {

bool AskWeakExponentQuestion(QWidget* parent, uint32_t code, const char* source)
{
    VReportMessageParams warning(code);
    warning.AddTextArgument(source);
    VReportMessageParams more(kMsgWeakExponentMoreInfo);
    const VString text = VString(warning.GetTextNoNewline()) + "\n" + VString(more.GetTextNoNewline());
    VReportMessageParams question(kMsgContinueQuestion);
    question.AddTextArgument(text.GetString());
    return VMessageBoxQt(parent, QString::fromUtf8(question.GetTextNoNewline()), kBoxYesNo | kBoxIconWarning,
                         QString(), code) == kResultYes;
}

}  // namespace SSH2
