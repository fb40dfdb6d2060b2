// Collects the report messages routed while it lives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/reports/report_router.h"

namespace twtest {

class ReportCapture : public VReportMessageDestination {
public:
    struct Entry {
        int32_t topic;
        uint32_t code;
        std::vector<std::string> arguments;
        std::string text;
    };

    ReportCapture() : VReportMessageDestination(L"capture")
    {
        GetReportMessageRouter()->AddDestination(this);
    }
    ~ReportCapture() override { GetReportMessageRouter()->RemoveDestination(this); }

    void Report(IReportMessageParams* message) override
    {
        Entry entry;
        entry.topic = message->GetTopic();
        entry.code = message->GetCode();
        for (const VString& argument : message->GetArguments())
            entry.arguments.push_back(argument.GetString());
        entry.text = message->GetOneLineTextTrimmed();
        entries.push_back(entry);
    }
    void ReportEvent(ILogEvent*) override {}

    int Count(uint32_t code) const
    {
        int n = 0;
        for (const Entry& entry : entries)
            n += entry.code == code;
        return n;
    }

    std::vector<Entry> entries;
};

}  // namespace twtest
