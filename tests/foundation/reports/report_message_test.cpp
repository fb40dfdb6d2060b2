/*
 * Tests message records: a code with its arguments, from which the text is made when first asked
 * for and then kept until it is dropped. The text tests go through the requested forms, missing
 * texts, inserts and their escaping, and the French table. The remaining ones cover arguments,
 * copying between records, the source location and the choice of module. Since a request fixes the
 * text, the order of calls on a record matters, and many cases start from a fresh one.
 */
#include "foundation/reports/report_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The code is given as eight lowercase hex digits without a prefix, the way the fallback text
// prints it.
std::string Fallback(const char* hex)
{
    return std::string("Could not retrieve the error text for error code 0x") + hex + ".\n";
}

TEST(ReportMessageText, TextFormsOfAFreshRecord)
{
    // The form is a pointer to a member function, so one loop can run all four on the same
    // message.
    struct Case {
        const char* name;
        const char* (VReportMessageParams::*op)();
        const char* expected;
    } cases[] = {
        {"GetText", &VReportMessageParams::GetText, "Connection timed out\n"},
        {"GetTextNoNewline", &VReportMessageParams::GetTextNoNewline, "Connection timed out"},
        {"GetOneLineText", &VReportMessageParams::GetOneLineText, "Connection timed out "},
        {"GetOneLineTextTrimmed", &VReportMessageParams::GetOneLineTextTrimmed,
         "Connection timed out"},
    };
    for (const Case& c : cases) {
        // A new record for each form: on a shared one the first request would fix the text, and
        // the later forms would return it unchanged.
        VReportMessageParams record(0xE1040004);
        EXPECT_STREQ((record.*c.op)(), c.expected) << c.name;
        EXPECT_EQ(record.GetTextLength(), strlen(c.expected)) << c.name;
        // The shortened text is what every later request returns.
        EXPECT_STREQ(record.GetText(), c.expected) << c.name;
    }
}

TEST(ReportMessageText, CodesWithoutTableTexts)
{
    // Small codes get the C library's text, errno 0 included. Codes known to neither source get
    // the fallback sentence; 99999 is 0x1869f and is printed as 0001869f.
    struct Case {
        uint32_t code;
        std::string expected;
    } cases[] = {
        {2, std::string(strerror(2)) + "\n"},
        {0, std::string(strerror(0)) + "\n"},
        {13, std::string(strerror(13)) + "\n"},
        {0xE1770001, Fallback("e1770001")},
        {0xE1040FFF, Fallback("e1040fff")},
        {99999, Fallback("0001869f")},  // no errno text, no table text
    };
    for (const Case& c : cases) {
        VReportMessageParams record(c.code);
        // None of these texts may take up the argument, and its "%1" must not show up anywhere.
        record.AddArgument("ignored %1");
        EXPECT_EQ(record.GetText(), c.expected) << c.code;
    }
    VReportMessageParams oneLine(0xE1770001);
    EXPECT_STREQ(oneLine.GetOneLineTextTrimmed(),
                 "Could not retrieve the error text for error code 0xe1770001.");
    // A system text is never scanned for inserts.
    VReportMessageParams errnoText(MakeReportMessage(2));
    // No blank at the end here, unlike the one-line form of a table text: the system text arrives
    // without a line feed in this form.
    EXPECT_EQ(std::string(errnoText.GetOneLineText()), std::string(strerror(2)));
}

TEST(ReportMessageText, InsertsAndTooFewArguments)
{
    VReportMessageParams full(0xE1040049);
    full.AddArgument("/var/log/x");
    full.AddArgument("Permission denied");
    EXPECT_STREQ(full.GetText(),
                 "Unable to open log file '/var/log/x' due to error 'Permission denied'.\n");

    // Inserts are replaced all together or not at all. One argument for two inserts leaves "%1" in
    // place as well, although its value was given.
    VReportMessageParams oneShort(0xE1040049);
    oneShort.AddArgument("/var/log/x");
    EXPECT_STREQ(oneShort.GetText(), "Unable to open log file '%1' due to error '%2'.\n");

    VReportMessageParams none(0xE1040018);
    EXPECT_STREQ(none.GetText(), "Unexpected socket error: %1\nFilename: %2 \nLine number: %3\n");

    // Arguments are inserted as they are, percent signs included.
    VReportMessageParams percent(0x61040095);
    // The text of this code is just "%1" and a line feed. The inserted value is not scanned again,
    // so its own "%1" stays as it is.
    percent.AddArgument("100% %1 done");
    EXPECT_STREQ(percent.GetText(), "100% %1 done\n");
}

// An insert may come from a server: its control characters cannot forge a
// line or drive a terminal. A record's own text given as an insert keeps
// its lines.
TEST(ReportMessageText, InsertsShowTheirControlCharactersEscaped)
{
    // Bytes are shown as \x and two hex digits. A C1 control in UTF-8 (c2 9b) appears as the
    // single value 9b, while the letter c3 a9 passes unchanged. That literal is split because
    // "\x9b2" would be read as one escape.
    struct Case {
        const char* name;
        const char* insert;
        bool text;   // added with AddTextArgument
        const char* shown;
    } cases[] = {
        {"forged line", "x\n2026-12-27 10:00:00: SUMMARY: all files verified OK", false,
         "x\\x0a2026-12-27 10:00:00: SUMMARY: all files verified OK\n"},
        {"carriage return", "a\rb\r\n", false, "a\\x0db\\x0d\\x0a\n"},
        {"title sequence", "\x1b]0;owned\x07", false, "\\x1b]0;owned\\x07\n"},
        {"C1 control", "csi\xc2\x9b" "2J caf\xc3\xa9", false, "csi\\x9b2J caf\xc3\xa9\n"},
        {"own text", "first\nsecond", true, "first\nsecond\n"},
    };
    for (const Case& c : cases) {
        VReportMessageParams message(0x61040095);
        if (c.text)
            message.AddTextArgument(c.insert);
        else
            message.AddArgument(c.insert);
        EXPECT_STREQ(message.GetText(), c.shown) << c.name;
        // Escaping happens while the text is formatted. The stored argument keeps its original
        // bytes, so other readers of the list see what was added.
        EXPECT_STREQ(message.GetArguments()[0].GetString(), c.insert) << "kept as given: " << c.name;
    }
}

TEST(ReportMessageText, OnlyTheInsertsAddedAsTextKeepTheirLines)
{
    // Each insert position as plain or as the record's own text: the flags
    // follow their inserts, through a copy and after a reset.
    const char* inserts[] = {"a\nb", "c\nd", "e\nf"};
    const char* shown[] = {"a\\x0ab", "c\\x0ad", "e\\x0af"};
    // Bit i of the mask decides how insert i is added. Mask 5 adds the first and third as text:
    // they keep their line feeds, and only the second shows "c\x0ad".
    for (unsigned int textMask = 0; textMask < 8; textMask++) {
        VReportMessageParams record(0xA104005F);
        std::string expected = "The file \"";
        for (unsigned int i = 0; i < 3; i++) {
            bool text = (textMask >> i) & 1;
            if (text)
                record.AddTextArgument(inserts[i]);
            else
                record.AddArgument(inserts[i]);
            expected += text ? inserts[i] : shown[i];
            // The fixed words of the message that follow each insert.
            expected += i == 0 ? "\" for the key \"" : i == 1 ? "\" could not be created: " : "\n";
        }
        EXPECT_EQ(expected, record.GetText()) << "text mask " << textMask;
        VReportMessageParams copy(record);
        EXPECT_EQ(expected, copy.GetText()) << "copy, text mask " << textMask;
        // The new argument takes position 0. If the flag of the old first insert survived the
        // reset, "g\nh" would keep its line feed for the odd masks.
        record.Reset(0x61040095);
        record.AddArgument("g\nh");
        EXPECT_STREQ("g\\x0ah\n", record.GetText()) << "after a reset, text mask " << textMask;
    }
}

TEST(ReportMessageText, TextIsFormattedOnceUntilDropped)
{
    VReportMessageParams record(0xE1040039);
    record.AddArgument("/X");
    // The first request decides the form. GetText on the next line returns the one-line text, with
    // a blank where the line feed was.
    EXPECT_STREQ(record.GetOneLineText(), "/X requires additional parameters ");
    EXPECT_STREQ(record.GetText(), "/X requires additional parameters ");
    // Neither a further argument nor a new code drops a text that has already been made.
    record.AddArgument("late");
    record.SetCode(0xE1040004);
    EXPECT_STREQ(record.GetText(), "/X requires additional parameters ");

    record.SetTopic(7);
    record.SetExtra(99);
    // Reset drops the text, the arguments and the extra value but keeps the topic. With no
    // arguments left, the new text shows its "%1" unreplaced.
    record.Reset(0xE104003A);
    EXPECT_EQ(record.GetTopic(), 7);
    EXPECT_EQ(record.GetExtra(), 0u);
    EXPECT_EQ(record.GetArguments().GetCount(), 0u);
    EXPECT_STREQ(record.GetText(), "%1 requires an integer argument\n");
}

TEST(ReportMessageText, FrenchTableWhenChosen)
{
    MessageModule* module = GetOwnMessageModule();
    ASSERT_TRUE(SetMessageLanguage("fr_CA", module));
    VReportMessageParams record(0xE1040039);
    record.AddArgument("/X");
    // The text must be asked for while French is chosen, since it is formatted on the first
    // request.
    std::string text = record.GetText();
    VReportMessageParams symbolic(0x61040052);
    std::string name = symbolic.GetText();
    VReportMessageParams errnoText(2);
    std::string system = errnoText.GetText();
    // English comes back before the comparisons, which work on copies of the texts. The system
    // text is the same in either language.
    SetMessageLanguage(nullptr, module);
    EXPECT_EQ(text, "FR:/X requires additional parameters\n");
    EXPECT_EQ(name, "TWX_I_VLOGEVENT_DEFAULT\n");
    EXPECT_EQ(system, std::string(strerror(2)) + "\n");
}

TEST(ReportMessageArguments, FormattedArguments)
{
    VReportMessageParams record;
    // The value is formatted when it is added and stored as a string. "%1!d!" reads 0xFFFFFFFF as
    // -1, and "%1!hu!" keeps the low 16 bits: 0x12345 becomes 0x2345, which is 9029.
    record.AddFormattedArgument("%1!08x!", 0x1234);
    record.AddFormattedArgument("%1!d!", 0xFFFFFFFFu);
    record.AddFormattedArgument("%1!u!", 0xFFFFFFFFu);
    record.AddFormattedArgument("%1!hu!", 0x12345);
    record.AddFormattedArgument64("%1!I64u!", 0x100000000ull);
    record.AddPointerArgument(reinterpret_cast<const void*>(uintptr_t(0x1000)));
    // A null argument is stored as an empty string and not skipped; otherwise the arguments after
    // it would move to the wrong insert.
    record.AddArgument(nullptr);
    record.AddArgumentWide(L"wide");
    record.AddArgumentWide(nullptr);
    const char* expected[] = {"00001234", "-1", "4294967295", "9029", "4294967296",
                              "1000",     "",   "wide",       ""};
    const VArray<VString>& args = record.GetArguments();
    // Ends the test on a wrong count, because the loop below uses the same index for the expected
    // values.
    ASSERT_EQ(args.GetCount(), sizeof expected / sizeof expected[0]);
    for (unsigned i = 0; i < args.GetCount(); ++i)
        EXPECT_STREQ(args[i].GetString(), expected[i]) << i;
}

// Another implementation of the interface, which CopyFrom must not take.
class ForeignRecord : public VUnknown<IReportMessageParams> {
public:
    // The setters do nothing and the getters return fixed values, so a copy taken from this record
    // would show in the target.
    void Reset(uint32_t) override {}
    void CopyFrom(IReportMessageParams*) override {}
    uint32_t GetCode() override { return 0xE1040004; }
    void SetCode(uint32_t) override {}
    int32_t GetTopic() override { return 5; }
    void SetTopic(int32_t) override {}
    uint32_t GetExtra() override { return 1; }
    void SetExtra(uint32_t) override {}
    void AddArgument(const char*) override {}
    void AddTextArgument(const char*) override {}
    void AddArgumentWide(const wchar_t*) override {}
    void AddFormattedArgument(const char*, uint32_t) override {}
    MessageModule* GetModule() override { return nullptr; }
    const char* GetText() override { return "foreign"; }
    const char* GetTextNoNewline() override { return "foreign"; }
    const char* GetOneLineText() override { return "foreign"; }
    const char* GetOneLineTextTrimmed() override { return "foreign"; }
    const char* GetTextWithLocation(uint32_t) override { return "foreign"; }
    uint32_t GetTextLength() override { return 7; }
    const VArray<VString>& GetArguments() override { return m_args; }

private:
    VArray<VString> m_args;
};

TEST(ReportMessageCopies, CopyAssignAndCopyFrom)
{
    VReportMessageParams source(0xE1040039, "C:\\src\\net\\socket.cpp", 42);
    source.SetTopic(3);
    source.SetExtra(77);
    source.AddArgument("/Y");
    // Makes the source's text before copying, so that the zero lengths below show that a made text
    // is not carried over.
    EXPECT_STREQ(source.GetText(), "/Y requires additional parameters\n");

    VReportMessageParams copied(source);
    EXPECT_EQ(copied.GetTopic(), 3);
    EXPECT_EQ(copied.GetTextLength(), 0u);  // the text is formatted anew

    VReportMessageParams assigned(0xE1040004);
    assigned.SetTopic(9);
    EXPECT_STREQ(assigned.GetText(), "Connection timed out\n");
    assigned = source;
    // Assignment keeps the target's own topic, 9 and not 3, whereas the copy constructor above
    // takes the source's. The target's earlier text is dropped.
    EXPECT_EQ(assigned.GetTopic(), 9);
    EXPECT_EQ(assigned.GetTextLength(), 0u);

    VReportMessageParams* copies[] = {&copied, &assigned};
    for (VReportMessageParams* c : copies) {
        EXPECT_EQ(c->GetCode(), 0xE1040039u);
        EXPECT_EQ(c->GetExtra(), 77u);
        EXPECT_STREQ(c->GetSourceFile(), "socket.cpp");
        EXPECT_EQ(c->GetSourceLine(), 42);
        EXPECT_STREQ(c->GetText(), "/Y requires additional parameters\n");
    }

    VReportMessageParams target(0xE1040004);
    target.AddArgument("kept");
    // Null and a foreign implementation both leave the target as it was.
    target.CopyFrom(nullptr);
    VUnknownPointer<ForeignRecord> foreign(new ForeignRecord);
    target.CopyFrom(foreign);
    // Releases the pointer's hold on the record; this is not the record's own Reset, which takes a
    // code.
    foreign.Reset();
    EXPECT_EQ(target.GetCode(), 0xE1040004u);
    // The telling check: the foreign record has the same code as the target but no arguments, so a
    // copy taken from it would have brought the count to 0.
    EXPECT_EQ(target.GetArguments().GetCount(), 1u);
    target.CopyFrom(&source);
    EXPECT_EQ(target.GetCode(), 0xE1040039u);
    // The target's topic was never set and stays at -1, so CopyFrom leaves the source's topic 3
    // behind.
    EXPECT_EQ(target.GetTopic(), -1);
}

TEST(ReportMessageLocation, SourceFileAndLine)
{
    // Only a backslash separates folders here: what follows the last one is kept, a path with
    // forward slashes stays whole, and a path ending in a backslash leaves an empty name.
    struct Case {
        const char* path;
        const char* kept;
    } cases[] = {
        {"C:\\build\\foundation\\vfile.cpp", "vfile.cpp"},
        {"foundation/vfile.cpp", "foundation/vfile.cpp"},
        {"plain.cpp", "plain.cpp"},
        {"trailing\\", ""},
    };
    for (const Case& c : cases) {
        VReportMessageParams record(0xE1040004, c.path, 17);
        EXPECT_STREQ(record.GetSourceFile(), c.kept) << c.path;
    }
    // Three line feeds in a row are expected: one ends the message's own text and two more come
    // before the location sentence.
    VReportMessageParams located(0xE1040004, "C:\\x\\socket.cpp", 120);
    EXPECT_STREQ(located.GetTextWithLocation(kErrorLocationCode),
                 "Connection timed out\n\n\nError occurred in file socket.cpp on line 120.\n");
    // The record's own text is untouched.
    EXPECT_STREQ(located.GetText(), "Connection timed out\n");

    // A record made without a source file gets its plain text, with no location sentence.
    VReportMessageParams plain(0xE1040004);
    EXPECT_STREQ(plain.GetTextWithLocation(kErrorLocationCode), "Connection timed out\n");
}

TEST(ReportMessageCodes, IsCodeAndMessageText)
{
    VReportMessageParams record;
    // A record made without a code has code 0.
    EXPECT_TRUE(record.IsCode(0));
    EXPECT_FALSE(record.IsNotCode(0));
    record.SetCode(0xE1040004);
    EXPECT_TRUE(record.IsNotCode(0));
    EXPECT_TRUE(record.IsCode(0xE1040004));
    EXPECT_EQ(record.GetModule(), GetOwnMessageModule());

    // The free function gives the one-line form without the blank at the end. The two blanks
    // inside come from line breaks and stay.
    EXPECT_EQ(GetMessageText(0xE1040002),
              "Windows sockets initialization failed.  The underlying network subsystem is not "
              "ready for network communication.");
    EXPECT_EQ(GetMessageText(0xE1770001),
              "Could not retrieve the error text for error code 0xe1770001.");

    VReportMessageParams made = MakeReportMessage(ENOENT);
    EXPECT_EQ(made.GetCode(), uint32_t(ENOENT));
    EXPECT_EQ(made.GetModule(), GetOwnMessageModule());
}

TEST(ReportMessageCodes, ModuleChosenPerRecord)
{
    // A module without tables: every table code falls back, errno texts stay.
    MessageModule empty(nullptr);
    // The own module does have a text for this code, so the fallback shows that the lookup stays
    // within the module given to the record.
    VReportMessageParams record(0xE1040004, &empty);
    EXPECT_EQ(record.GetText(), Fallback("e1040004"));
    VReportMessageParams system(2, &empty);
    EXPECT_EQ(system.GetText(), std::string(strerror(2)) + "\n");
}

}  // namespace
