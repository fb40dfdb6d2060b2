#include "foundation/reports/report_router.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/reports/log_event.h"

namespace {

// Records what reaches it for the topics it registered.
class RecordingDestination : public VReportMessageDestination {
public:
    RecordingDestination(const char* tag, std::vector<std::string>* log)
        : VReportMessageDestination(L"recording"), tag_(tag), log_(log) {}

    void Report(IReportMessageParams* message) override
    {
        if (!HasTopic(message->GetTopic()))
            return;
        std::lock_guard<std::mutex> hold(mutex_);
        log_->push_back(tag_ + ":" + std::to_string(message->GetTopic()) + ":" +
                        message->GetOneLineTextTrimmed());
    }
    void ReportEvent(ILogEvent* event) override
    {
        if (!HasTopic(event->GetTopic()))
            return;
        std::lock_guard<std::mutex> hold(mutex_);
        log_->push_back(tag_ + ":event:" + std::to_string(event->GetSessionId()));
    }

private:
    std::string tag_;
    std::vector<std::string>* log_;
    std::mutex mutex_;
};

class CountingDestination : public VReportMessageDestination {
public:
    CountingDestination() : VReportMessageDestination(L"counting") { AddTopic(1, "one"); }
    void Report(IReportMessageParams* message) override
    {
        if (HasTopic(message->GetTopic()))
            ++count;
    }
    void ReportEvent(ILogEvent*) override {}
    std::atomic<long> count{0};
};

// A private router per test; the program's router is checked on its own.
class RouterTest : public ::testing::Test {
protected:
    VReportMessageSimpleRouter router;
    std::vector<std::string> log;
};

TEST_F(RouterTest, DestinationsGetOnlyTheirTopicsInRegistrationOrder)
{
    RecordingDestination a("a", &log), b("b", &log), c("c", &log);
    a.AddTopic(200, "info");
    b.AddTopic(202, "err");
    b.AddTopic(200, "info");
    c.AddTopic(800, "valid");
    EXPECT_EQ(router.AddDestination(&a), 1);
    EXPECT_EQ(router.AddDestination(&b), 2);
    EXPECT_EQ(router.AddDestination(&c), 3);

    int32_t topics[] = {200, 202, 201, -1};
    for (int32_t topic : topics) {
        VReportMessageParams message(0xE1040004);
        message.SetTopic(topic);
        router.Route(&message);
    }
    std::vector<std::string> expected = {"a:200:Connection timed out", "b:200:Connection timed out",
                                         "b:202:Connection timed out"};
    EXPECT_EQ(log, expected);
}

TEST(ReportMessageDestination, TopicNamesAndTheirLimit)
{
    CountingDestination d;   // topic 1 "one"
    std::string longest(31, 'n'), tooLong(32, 'x');
    d.AddTopic(1, "uno");
    d.AddTopic(5, longest.c_str());
    d.AddTopic(6, tooLong.c_str());
    struct {
        int32_t topic;
        bool has;
        const char* name;
    } cases[] = {
        {1, true, "one"},              // the first entry's name counts
        {5, true, longest.c_str()},
        {6, false, "Unknown"},         // a name that does not fit is refused
        {7, false, "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.has, d.HasTopic(c.topic)) << c.topic;
        EXPECT_STREQ(c.name, d.GetTopicName(c.topic)) << c.topic;
    }
}

TEST_F(RouterTest, DuplicateRegistrationAndRemoval)
{
    RecordingDestination a("a", &log), b("b", &log);
    a.AddTopic(0, "Severe");
    b.AddTopic(0, "Severe");
    router.AddDestination(&a);
    router.AddDestination(&b);
    router.AddDestination(&a);
    VReportMessageParams message(0xE1040004);
    message.SetTopic(0);
    router.Route(&message);
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].substr(0, 2), "a:");
    EXPECT_EQ(log[1].substr(0, 2), "b:");
    EXPECT_EQ(log[2].substr(0, 2), "a:");

    router.RemoveDestination(&a);
    EXPECT_EQ(router.GetCount(), 1);
    EXPECT_EQ(router.GetDestination(0), &b);
    EXPECT_EQ(router.GetDestination(1), nullptr);
    EXPECT_EQ(router.GetDestination(-1), nullptr);
    router.RemoveAll();
    EXPECT_EQ(router.GetCount(), 0);
    log.clear();
    router.Route(&message);  // nobody there
    EXPECT_TRUE(log.empty());
}

TEST_F(RouterTest, EventsGoToReportEvent)
{
    RecordingDestination a("a", &log);
    a.AddTopic(5, "five");
    router.AddDestination(&a);
    VLogEvent event;
    event.SetTopic(5);
    event.SetSessionId(31);
    router.RouteEvent(&event);
    event.SetTopic(6);
    router.RouteEvent(&event);
    EXPECT_EQ(log, std::vector<std::string>{"a:event:31"});
}

TEST_F(RouterTest, AddingAndRemovingWhileOtherThreadsRoute)
{
    CountingDestination steady;
    router.AddDestination(&steady);
    std::atomic<bool> stop{false};
    std::vector<std::thread> routers;
    for (int t = 0; t < 3; ++t) {
        routers.emplace_back([&] {
            while (!stop) {
                VReportMessageParams message(0xE1040004);
                message.SetTopic(1);
                router.Route(&message);
            }
        });
    }
    // On a loaded machine the routing threads may not have run yet.
    for (int i = 0; i < 10000 && steady.count == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A destination removed is destroyed at once: the removal must wait for
    // every Route still inside it.
    // Routing threads never pause, so this also shows that changes of the
    // list are not starved.
    long extraCalls = 0;
    for (int i = 0; i < 300; ++i) {
        auto extra = std::make_unique<CountingDestination>();
        router.AddDestination(extra.get());
        std::this_thread::yield();
        router.RemoveDestination(extra.get());
        extraCalls += extra->count;
    }
    stop = true;
    for (auto& t : routers)
        t.join();
    EXPECT_EQ(router.GetCount(), 1);
    EXPECT_GT(steady.count, 0);
    EXPECT_LE(extraCalls, steady.count);
}

// A record that tells when it is deleted.
class TrackedRecord : public VReportMessageParams {
public:
    TrackedRecord(uint32_t code, bool* deleted) : VReportMessageParams(code), deleted_(deleted) {}
    ~TrackedRecord() override { *deleted_ = true; }

private:
    bool* deleted_;
};

// Routing through the program's router, with a destination registered for
// the length of one test.
class ProgramRouterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(GetReportMessageRouter(), nullptr);
        destination.AddTopic(202, "err");
        destination.AddTopic(200, "info");
        GetReportMessageRouter()->AddDestination(&destination);
    }
    void TearDown() override { GetReportMessageRouter()->RemoveDestination(&destination); }

    std::vector<std::string> log;
    RecordingDestination destination{"p", &log};
};

TEST_F(ProgramRouterTest, ReportMessageRoutesACopy)
{
    VReportMessageParams mine(0xE1040039);
    mine.AddArgument("/Z");
    ReportMessage(202, mine);
    EXPECT_EQ(mine.GetTopic(), -1);
    EXPECT_EQ(mine.GetTextLength(), 0u);
    EXPECT_EQ(log, std::vector<std::string>{"p:202:/Z requires additional parameters"});
}

TEST_F(ProgramRouterTest, ReportMessageCodeAddsInsertsInOrder)
{
    ReportMessageCode(200, 0xE1040004);
    ReportMessageCode(200, 0xE1040039, "/A");
    ReportMessageCode(200, 0xE1040049, "f.log", "busy");
    ReportMessageCode(200, 0xE1040018, "E1", "s.cpp", "9");
    ReportMessageCode(200, 0xE11000FF, "x", "y", "z", "unused");
    ReportMessageCode(201, 0xE1040004);  // nobody takes 201
    std::vector<std::string> expected = {
        "p:200:Connection timed out",
        "p:200:/A requires additional parameters",
        "p:200:Unable to open log file 'f.log' due to error 'busy'.",
        "p:200:Unexpected socket error: E1 Filename: s.cpp  Line number: 9",
        "p:200:x  Error occurred in file y on line z.",
    };
    EXPECT_EQ(log, expected);
}

TEST_F(ProgramRouterTest, RouteAndReleaseDeletesAFreshRecord)
{
    bool deleted = false;
    TrackedRecord* record = new TrackedRecord(0xE1040004, &deleted);
    RouteReportMessageAndRelease(202, record);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(log, std::vector<std::string>{"p:202:Connection timed out"});

    deleted = false;
    TrackedRecord* kept = new TrackedRecord(0xE1040004, &deleted);
    kept->AddRef();
    RouteReportMessageAndRelease(200, kept);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(kept->GetTopic(), 200);
    kept->Release();
    EXPECT_TRUE(deleted);
}

TEST_F(ProgramRouterTest, CloneUsesTheCreationHook)
{
    static int made = 0;
    ReportMessageFactoryFunction saved = ReportMessageFactory;
    ReportMessageFactory = [](uint32_t code, MessageModule* module) -> IReportMessageParams* {
        ++made;
        return CreateReportMessage(code, module);
    };
    VReportMessageParams source(0xE1040039, "a\\b.cpp", 3);
    source.SetTopic(4);
    source.SetExtra(8);
    source.AddArgument("/Q");
    VUnknownPointer<IReportMessageParams> copy(CloneReportMessage(source));
    ReportMessageFactory = saved;
    EXPECT_EQ(made, 1);
    EXPECT_EQ(copy->GetTopic(), -1);
    EXPECT_EQ(copy->GetExtra(), 8u);
    EXPECT_EQ(copy->GetModule(), source.GetModule());
    EXPECT_STREQ(copy->GetText(), "/Q requires additional parameters\n");
    EXPECT_STREQ(copy->GetTextWithLocation(kErrorLocationCode),
                 "/Q requires additional parameters\n\n\nError occurred in file b.cpp on line 3.\n");
}

TEST(ProgramRouter, OneRouterForTheProgram)
{
    VReportMessageSimpleRouter* router = GetReportMessageRouter();
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(router, GetReportMessageRouter());
}

TEST(ParseTimeString, FormatsAndTexts)
{
    struct Case {
        const char* format;
        const char* text;
        bool ok;
        VSystemTime fields;  // year, month, dow, day, hour, minute, second, ms
    } cases[] = {
        {"%y%m%d%H%M%SZ", "991231235958Z", true, {1999, 12, 0, 31, 23, 59, 58, 0}},
        {"%y%m%d%H%M%SZ", "490102030405Z", true, {2049, 1, 0, 2, 3, 4, 5, 0}},
        {"%y%m%d%H%M%SZ", "500102030405Z", true, {1950, 1, 0, 2, 3, 4, 5, 0}},
        {"%y%m%d%H%M%SZ", "000102030405Z", true, {2000, 1, 0, 2, 3, 4, 5, 0}},
        {"%Y%m%d%H%M%SZ", "20380119031407Z", true, {2038, 1, 0, 19, 3, 14, 7, 0}},
        {"%Y-%m-%d %H:%M:%S", "2015-13-40 25:61:99", true, {2015, 13, 0, 40, 25, 61, 99, 0}},
        // One digit short: the fields before the failure stay.
        {"%y%m%d%H%M%SZ", "99123123595Z", false, {1999, 12, 0, 31, 23, 59, 0, 0}},
        {"%y%m%d%H%M%SZ", "991231235958", false, {1999, 12, 0, 31, 23, 59, 58, 0}},
        {"%y%m%d%H%M%SZ", "991231235958ZZ", false, {1999, 12, 0, 31, 23, 59, 58, 0}},
        {"%y%m%d%H%M%SZ", "991231235958X", false, {1999, 12, 0, 31, 23, 59, 58, 0}},
        {"%Y%j", "2015123", false, {2015, 0, 0, 0, 0, 0, 0, 0}},
        {"%Y%m", "201a12", false, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"%Y", "", false, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"", "", true, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        VSystemTime out;
        std::memset(&out, 0x5A, sizeof out);
        VReportMessageParams errors(0xE1040004);
        errors.SetTopic(12);
        bool ok = ParseTimeString(c.format, c.text, &out, errors);
        std::string where = std::string(c.format) + " / " + c.text;
        EXPECT_EQ(ok, c.ok) << where;
        EXPECT_EQ(std::memcmp(&out, &c.fields, sizeof out), 0)
            << where << ": " << out.wYear << "-" << out.wMonth << "-" << out.wDay << " "
            << out.wHour << ":" << out.wMinute << ":" << out.wSecond;
        EXPECT_EQ(errors.GetCode(), ok ? 0xE1040004u : 0xE1040079u) << where;
        EXPECT_EQ(errors.GetTopic(), 12) << where;
        if (!ok) {
            EXPECT_STREQ(errors.GetText(), "Syntax error parsing time string.\n");
        }
    }
}

}  // namespace
