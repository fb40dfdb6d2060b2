#include "halyard/app/report_boxes.h"

#include "widgets/dialogs/message_box_destination.h"

namespace Halyard {

namespace {

const uint32_t kConnectionReset = 0xE104000A;
const uint32_t kConnectionAborted = 0xE104000C;

}  // namespace

void ConfigureReportBoxes(MessageBoxDestination& boxes)
{
    for (int32_t topic : kReportTopics) {
        boxes.AddTopic(topic, "REPORT");
        boxes.SetTopicIcon(topic, 0);
    }
    boxes.SetCollapseRepeats(true);
    boxes.AddSilentCode(kConnectionReset);
    boxes.AddSilentCode(kConnectionAborted);
}

}  // namespace Halyard
