// The page layout of terminal printing, seen through a stream that records
// the lines it would draw, and the printer-port pass-through writing to a
// real file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "halyard/printing/printer_port_stream.h"
#include "halyard/printing/printer_stream_base.h"
#include "screen_dump.h"
#include "support/temp_dir.h"

namespace {

using Halyard::PrinterStreamBase;

// Twenty columns a line, three lines a page; each flushed line is kept as
// "page:line:text" with its cells at their columns.
class PageRecorder : public PrinterStreamBase {
public:
    explicit PageRecorder(const char* type = "VT100", int eject = 0)
        : PrinterStreamBase(VString(type), eject, nullptr)
    {
        m_left = 0;
        m_right = 20;
        m_top = 0;
        m_bottom = 3;
        m_charWidth = 1;
        m_lineHeight = 1;
    }
    ~PageRecorder() override { Finish(); }
    void Abort() override {}
    bool Put(const std::string& text)
    {
        bool going = true;
        for (unsigned char c : text)
            going = PutText(std::u32string(1, char32_t(c)), 0) && going;
        return going;
    }
    std::string Lines() const
    {
        std::string all;
        for (const std::string& line : lines)
            all += line + "|";
        return all;
    }

    std::vector<std::string> lines;
    int page = 1;
    int jobs = 0;
    std::vector<bool> mappedCells;

protected:
    bool BeginDocument() override
    {
        ++jobs;
        page = 1;
        return PrinterStreamBase::BeginDocument();
    }
    void NewPage() override { ++page; }
    void FlushLine() override
    {
        drawn_.clear();
        PrinterStreamBase::FlushLine();
        lines.push_back(std::to_string(page) + ":" + std::to_string(m_lineIndex) + ":" + drawn_);
    }
    void DrawCell(int x, int, const std::u32string& text, uint8_t, int, bool mapped) override
    {
        while (int(drawn_.size()) < x)
            drawn_ += '.';
        drawn_ += twtest::Utf8(text);
        mappedCells.push_back(mapped);
    }

private:
    std::string drawn_;
};

struct LayoutCase {
    const char* name;
    const char* input;
    const char* lines;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, LinesLandWhereTheControlsPutThem)
{
    PageRecorder stream;
    stream.Put(GetParam().input);
    EXPECT_EQ(stream.Lines(), GetParam().lines);
}

const LayoutCase kLayouts[] = {
    {"CrLfIsOneLine", "ab\r\ncd\r\n", "1:0:ab|1:1:cd|"},
    {"LfAloneEndsTheLine", "ab\ncd\n", "1:0:ab|1:1:cd|"},
    {"LfCrLeavesAnEmptyPendingLine", "ab\n\r", "1:0:ab|1:1:|"},
    {"TabPadsToTheNextEighthCell", "abcde\tx\r\n", "1:0:abcde   x|"},
    {"TabAtEightPadsToSixteen", "abcdefgh\tx\r\n", "1:0:abcdefgh        x|"},
    {"LongLineWrapsWithoutLoss", "0123456789ABCDEFGHIJKL\r\n", "1:0:0123456789ABCDEFGHIJ|1:1:KL|"},
    {"PastTheBottomStartsAPage", "a\nb\nc\nd\n", "1:0:a|1:1:b|1:2:c|2:0:d|"},
    {"FormFeedOnAnEmptyLineOnlyTurnsThePage", "\fa\r\n", "2:0:a|"},
    {"FormFeedEndsAPendingLine", "ab\fc\r\n", "1:0:ab|2:0:c|"},
    {"FlowControlIsIgnored", "a\x11\x13" "b\r\n", "1:0:ab|"},
};

INSTANTIATE_TEST_SUITE_P(Printer, LayoutTest, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

struct EndCase {
    const char* name;
    const char* type;
    const char* input;
    bool ends;
    const char* lines;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndSequenceTest : public testing::TestWithParam<EndCase> {};

// The sequence ends printing and is not printed itself.
TEST_P(EndSequenceTest, EndsPrintingWithoutPrintingItself)
{
    const EndCase& c = GetParam();
    PageRecorder stream(c.type);
    EXPECT_EQ(!stream.Put(c.input), c.ends);
    stream.Finish();
    EXPECT_EQ(stream.Lines(), c.lines);
}

const EndCase kEnds[] = {
    {"SevenBit", "VT100", "HELLO\x1b[4i", true, "1:0:HELLO|"},
    {"EightBit", "VT220", "HI\x9b" "4i", true, "1:0:HI|"},
    {"AloneLeavesNoLine", "VT100", "\x1b[4i", true, ""},
    {"WyseEndsAtDc4", "WYSE60", "AB\x14", true, "1:0:AB|"},
    {"WyseTakesCsiAsText", "WYSE60", "A\x1b[4i", false, "1:0:A\x1b[4i|"},
};

INSTANTIATE_TEST_SUITE_P(Printer, EndSequenceTest, testing::ValuesIn(kEnds),
                         [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST(PrinterStreamTest, WriteBufferConsumesThroughTheEndSequenceOnly)
{
    PageRecorder stream;
    const std::string data = "AB\x1b[4iafter";
    size_t used = 0;
    EXPECT_FALSE(stream.WriteBuffer(reinterpret_cast<const uint8_t*>(data.data()), data.size(), &used));
    EXPECT_EQ(used, 6u);
    // Split over two buffers the cell check still finds it.
    PageRecorder split;
    EXPECT_TRUE(split.WriteBuffer(reinterpret_cast<const uint8_t*>("X\x1b["), 3, &used));
    EXPECT_FALSE(split.WriteBuffer(reinterpret_cast<const uint8_t*>("4i"), 2, &used));
    EXPECT_EQ(used, 2u);
}

TEST(PrinterStreamTest, IdleEjectEndsTheJobAndKeepsTheUnfinishedLine)
{
    PageRecorder stream("VT100", 2);
    stream.Put("partial");
    EXPECT_FALSE(stream.CheckIdleEject(time(nullptr)));
    EXPECT_TRUE(stream.CheckIdleEject(time(nullptr) + 3));
    EXPECT_FALSE(stream.IsDocumentOpen());
    EXPECT_EQ(stream.Lines(), "1:0:partial|");
    // The next character opens a new job.
    stream.Put("x\r\n");
    EXPECT_EQ(stream.jobs, 2);
    PageRecorder never("VT100", 0);
    never.Put("x");
    EXPECT_FALSE(never.CheckIdleEject(time(nullptr) + 1000));
}

TEST(PrinterStreamTest, GraphicsCellsPrintAsBoxDrawing)
{
    EXPECT_EQ(Halyard::MapDecGraphics(U'q'), char32_t(0x2500));
    EXPECT_EQ(Halyard::MapDecGraphics(U'l'), char32_t(0x250C));
    EXPECT_EQ(Halyard::MapDecGraphics(U'_'), U' ');
    EXPECT_EQ(Halyard::MapDecGraphics(U'A'), U'A');
    EXPECT_EQ(Halyard::MapWyseGraphics(U'0'), char32_t(0x252C));
    EXPECT_EQ(Halyard::MapWyseGraphics(U'|'), char32_t(0x2550));
    EXPECT_EQ(Halyard::MapWyseGraphics(U' '), U' ');
    EXPECT_EQ(Halyard::MapWyseGraphicsCp437(U'6'), 0xB3);

    PageRecorder stream;
    stream.PutText(U"q", Halyard::kAttrSpecialGraphics);
    stream.PutText(U"6", Halyard::kAttrBoxGraphics);
    stream.PutText(U"\r", 0);
    EXPECT_EQ(stream.Lines(), "1:0:\u2500\u2502|");
}

// Pass-through to a port: a plain file stands in for the device.
class PortStreamTest : public testing::Test {
protected:
    std::string Written()
    {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::unique_ptr<Halyard::PrinterPortStream> Open(const char* type = "VT100")
    {
        std::string device, error;
        int fd = Halyard::PrinterPortStream::OpenPort(VString(path_.c_str()), &device, &error);
        EXPECT_GE(fd, 0) << error;
        EXPECT_EQ(device, path_);
        return std::unique_ptr<Halyard::PrinterPortStream>(new Halyard::PrinterPortStream(VString(type), fd));
    }
    bool Write(Halyard::PrinterPortStream& stream, const std::string& data, size_t* used)
    {
        return stream.WriteBuffer(reinterpret_cast<const uint8_t*>(data.data()), data.size(), used);
    }

    twtest::TempDir dir_{"tw-printer-port"};
    std::string path_ = dir_.File("port");
};

TEST_F(PortStreamTest, BytesPassUnchangedUpToTheEndSequence)
{
    { std::ofstream(path_) << ""; }
    auto stream = Open();
    size_t used = 0;
    EXPECT_TRUE(Write(*stream, std::string("\x1b[1mraw\r\n\x00\xff", 10), &used));
    EXPECT_EQ(used, 10u);
    EXPECT_FALSE(Write(*stream, "tail\x1b[4iscreen", &used));
    EXPECT_EQ(used, 8u);
    stream.reset();
    EXPECT_EQ(Written(), std::string("\x1b[1mraw\r\n\x00\xff", 10) + "tail");
}

// An end sequence split over two receive passes still ends printing.
TEST_F(PortStreamTest, SplitEndSequenceIsFound)
{
    { std::ofstream(path_) << ""; }
    auto stream = Open();
    size_t used = 0;
    EXPECT_TRUE(Write(*stream, "data\x1b[", &used));
    EXPECT_EQ(used, 6u);
    EXPECT_FALSE(Write(*stream, "4irest", &used));
    EXPECT_EQ(used, 2u);
    // A held part that turns out not to be the sequence is printed.
    EXPECT_TRUE(Write(*stream, "x\x1b", &used));
    EXPECT_TRUE(Write(*stream, "Ay", &used));
    stream.reset();
    EXPECT_EQ(Written(), "datax\x1b" "Ay");
}

TEST_F(PortStreamTest, WysePortEndsAtDc4)
{
    { std::ofstream(path_) << ""; }
    auto stream = Open("WYSE50");
    size_t used = 0;
    EXPECT_FALSE(Write(*stream, "a\x1b[4ib\x14z", &used));
    EXPECT_EQ(used, 7u);
    stream.reset();
    EXPECT_EQ(Written(), "a\x1b[4ib");
}

TEST_F(PortStreamTest, WithoutADeviceTheDataIsTakenAndDropped)
{
    Halyard::PrinterPortStream stream(VString("VT100"), -1);
    size_t used = 0;
    EXPECT_TRUE(Write(stream, "anything", &used));
    EXPECT_EQ(used, 8u);
    EXPECT_FALSE(Write(stream, "\x1b[4i", &used));
    std::string device, error;
    EXPECT_LT(Halyard::PrinterPortStream::OpenPort(VString(dir_.File("missing/port").c_str()), &device, &error), 0);
    EXPECT_FALSE(error.empty());
    Halyard::PrinterPortStream::OpenPort(VString("ttyNoSuchPort"), &device, &error);
    EXPECT_EQ(device, "/dev/ttyNoSuchPort");
}

}  // namespace
