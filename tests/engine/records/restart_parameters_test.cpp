// The transfer restart record: the version-7 text it writes, the older
// versions it reads, refusal of unknown versions and damaged texts, and its
// file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/records/directory_list.h"
#include "engine/records/restart_parameters.h"
#include "support/temp_dir.h"

namespace {

// The folder comes before the name in this helper, and both are needed: the source and destination
// texts are joined from them.
VUnknownPointer<FileAttributes> Entry(uint32_t bits, const char* folder, const char* name)
{
    VUnknownPointer<FileAttributes> e(new FileAttributes());
    e->SetAttributeBits(bits);
    e->SetParentPath(folder, -1);
    e->SetName(name);
    return e;
}

// A record as a transfer sets it: one file of a download into /home/u/dl.
TransferRestartParameters MakeRecord(int items)
{
    // Most values differ from zero, so a field lost in writing or reading shows up in the round
    // trip.
    TransferRestartParameters::Values v;
    v.move = 1;
    v.direction = 1;
    v.operationKind = 3;
    v.optionText = "opt";
    v.optionFlag = true;
    v.temporaryName = true;
    v.temporarySuffix = ".tw_temp";
    v.currentLevel = 1;
    v.undefinedTypeChoice = 2;
    v.existingFileAction = 4;
    v.transferMode = 3;
    v.automaticModeSetting = 1;
    v.currentFileType = 2;
    v.currentFileAction = 1;
    v.currentOffset = 5000000000ull;   // past 4 GiB
    v.totalBytes = 6000000000ull;
    v.bytesDone = 12;
    v.filesStarted = 2;
    v.totalFiles = 3;
    v.summaryCount = 1;
    v.usePgp = true;
    v.pgpCommand = "02:AbCdEf";
    FileOperationDirectoryList tree;
    for (int i = 0; i < items; i++)
        tree.AddEntry(0, Entry(0x80, "/srv/tree", i ? "second.bin" : "big.bin"), nullptr);
    VUnknownPointer<FileAttributes> taken;
    // Takes the first entry, as a running transfer would, so the saved list has big.bin as its
    // current item.
    tree.NextEntry(0, &taken, nullptr, nullptr);
    SerialBuffer list, spare;
    int kind = 0;
    tree.Save(list, &kind);
    TransferRestartParameters record;
    // Save reports the kind that goes with the list, and Set takes the two together. The same
    // empty buffer serves for both spares.
    record.Set(v, Entry(0x10, "/home/u", "dl"), kind, list, spare, spare);
    return record;
}

// Gives an empty string for a record that holds nothing.
std::string Text(const TransferRestartParameters& record)
{
    VString text;
    record.Serialize(&text);
    return text.GetString();
}

// The fields of a record of `version`, written by hand as that version's
// writer laid them out.
std::string OlderText(int version, const char* offsetText = "123")
{
    // The version comes first, since it decides which of the later fields are there. Fields that
    // came with a version sit in the middle of the layout, not at its end, so the order of these
    // pushes matters: one missing or extra field shifts what follows.
    SerialBuffer b;
    b.PushInt32(uint32_t(version));
    b.PushInt32(2);
    b.PushInt32(2);
    b.PushInt32(0);    // move
    b.PushInt32(2);    // upload
    b.PushInt32(1);
    b.PushString(VString("opt"));
    if (version >= 5)
        b.PushInt32(1);
    if (version >= 6) {
        b.PushInt32(1);
        b.PushString(VString(".part"));
    }
    // Six numbers that each version has, with values 10 to 15 so that no two are alike.
    for (int i = 0; i < 6; i++)
        b.PushInt32(uint32_t(i + 10));
    if (version >= 4)
        b.PushInt32(2);
    // Version 1 keeps the offset as decimal text, the later ones as a 64-bit number. offsetText is
    // thus used for version 1 alone.
    if (version == 1)
        b.PushString(VString(offsetText));
    else
        b.PushInt64(123);
    b.PushInt64(1000);
    b.PushInt64(500);
    b.PushInt32(1);
    b.PushInt32(2);
    b.PushInt32(0);
    // The destination is built in a buffer of its own and pushed as one nested piece, as are the
    // item list and the spares.
    SerialBuffer destination;
    Entry(0x10, "C:\\Data", "dl")->Serialize(destination);
    b.PushBuffer(destination);
    SerialBuffer emptyList;
    // A lone zero is the saved form of an item tree without entries.
    emptyList.PushInt32(0);
    b.PushBuffer(emptyList);
    if (version >= 2) {
        SerialBuffer spare;
        spare.PushInt32(0x55);
        b.PushBuffer(spare);
        b.PushBuffer(SerialBuffer());
    }
    if (version >= 7) {
        b.PushInt32(0);
        b.PushString(VString(""));
    }
    VString text;
    b.ToHexText(&text);
    return text.GetString();
}

TEST(RestartRecord, WritesVersionSevenAsUpperCaseHexAndRoundTrips)
{
    TransferRestartParameters record = MakeRecord(1);
    std::string text = Text(record);
    // The number is written with its low byte first: 7 becomes 07 00 00 00, after the leading x.
    ASSERT_EQ(text.compare(0, 9, "x07000000"), 0);
    EXPECT_EQ(text.find_first_not_of("x0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);

    TransferRestartParameters back;
    ASSERT_TRUE(back.Parse(text.c_str()));
    // Comparing the whole text also covers the fields not checked one by one below.
    EXPECT_EQ(Text(back), text);
    const auto& v = back.GetValues();
    EXPECT_EQ(v.move, 1);
    EXPECT_EQ(v.operationKind, 3);
    EXPECT_STREQ(v.optionText.GetString(), "opt");
    EXPECT_TRUE(v.optionFlag);
    EXPECT_TRUE(v.temporaryName);
    EXPECT_STREQ(v.temporarySuffix.GetString(), ".tw_temp");
    EXPECT_EQ(v.currentFileAction, 1);
    EXPECT_EQ(v.currentOffset, 5000000000ull);
    EXPECT_EQ(v.totalFiles, 3u);
    EXPECT_TRUE(v.usePgp);
    EXPECT_STREQ(v.pgpCommand.GetString(), "02:AbCdEf");
    EXPECT_EQ(back.GetItemKind(), 2);
    EXPECT_EQ(back.GetDestinationKind(), 2);
    // Folder and name of the single item, joined.
    EXPECT_STREQ(back.GetSourceText().GetString(), "/srv/tree/big.bin");
    EXPECT_STREQ(back.GetDestinationText().GetString(), "/home/u/dl");
}

TEST(RestartRecord, OlderVersionsFillTheFieldsTheyLack)
{
    TransferRestartParameters v4;
    ASSERT_TRUE(v4.Parse(OlderText(4).c_str()));
    // Version 4 has none of the fields that came with 5, 6 and 7, so they get false or an empty
    // text.
    EXPECT_FALSE(v4.GetValues().optionFlag);
    EXPECT_FALSE(v4.GetValues().temporaryName);
    EXPECT_TRUE(v4.GetValues().temporarySuffix.IsEmpty());
    // The 2 that the record itself holds. Version 3 has no such field and gets 4, as checked
    // further down.
    EXPECT_EQ(v4.GetValues().currentFileAction, 2);
    EXPECT_FALSE(v4.GetValues().usePgp);
    EXPECT_TRUE(v4.GetValues().pgpCommand.IsEmpty());
    EXPECT_EQ(v4.GetValues().currentOffset, 123u);
    // The separator follows the folder's own style: a backslash after C:\Data, a slash after
    // /home/u.
    EXPECT_STREQ(v4.GetDestinationText().GetString(), "C:\\Data\\dl");
    // The item list is empty, so there is no path to show.
    EXPECT_TRUE(v4.GetSourceText().IsEmpty());
    // Written back, it is a version-7 record.
    EXPECT_EQ(Text(v4).compare(0, 9, "x07000000"), 0);

    TransferRestartParameters v6;
    ASSERT_TRUE(v6.Parse(OlderText(6).c_str()));
    EXPECT_TRUE(v6.GetValues().optionFlag);
    EXPECT_STREQ(v6.GetValues().temporarySuffix.GetString(), ".part");

    TransferRestartParameters v3;
    ASSERT_TRUE(v3.Parse(OlderText(3).c_str()));
    EXPECT_EQ(v3.GetValues().currentFileAction, 4);

    TransferRestartParameters v1;
    ASSERT_TRUE(v1.Parse(OlderText(1, "123").c_str()));
    EXPECT_EQ(v1.GetValues().currentOffset, 123u);
    EXPECT_TRUE(v1.GetSpare1().IsEmpty());
    // The offset text must be decimal digits from start to end and fit into 64 bits: a trailing
    // letter, an empty text, a sign, a leading space and twenty nines are refused.
    for (const char* bad : {"12a", "", "-1", " 1", "99999999999999999999"}) {
        TransferRestartParameters refused;
        EXPECT_FALSE(refused.Parse(OlderText(1, bad).c_str())) << bad;
        // A failed Parse leaves an empty record, not one filled up to the bad field.
        EXPECT_TRUE(refused.IsEmpty()) << bad;
    }
}

TEST(RestartRecord, UnknownVersionsAreRefused)
{
    // The numbers just outside 1 to 7 on either side, and -1, which is written as FFFFFFFF.
    for (int version : {0, 8, -1}) {
        std::string text = OlderText(7);
        SerialBuffer head;
        head.PushInt32(uint32_t(version));
        VString hex;
        head.ToHexText(&hex);
        // The first nine characters are the x and the eight digits of the version. The rest stays
        // a version-7 body, so the changed number is the reason for the refusal.
        text.replace(0, 9, hex.GetString());
        TransferRestartParameters record;
        EXPECT_FALSE(record.Parse(text.c_str())) << version;
        EXPECT_TRUE(record.IsEmpty()) << version;
    }
}

TEST(RestartRecord, EveryTruncationFailsCleanly)
{
    for (const std::string& text : {Text(MakeRecord(2)), OlderText(1), OlderText(4)}) {
        // Starts with the empty text and the x alone, and also cuts between the two digits of a
        // byte. It stops one short of the full length, where the text would be complete.
        for (size_t n = 0; n < text.size(); n++) {
            // A heap copy of exactly n characters, so a read past it shows.
            std::unique_ptr<char[]> cut(new char[n + 1]);
            memcpy(cut.get(), text.data(), n);
            // Parse is given no length and relies on this zero to find the end.
            cut[n] = '\0';
            TransferRestartParameters record;
            EXPECT_FALSE(record.Parse(cut.get())) << n;
            EXPECT_TRUE(record.IsEmpty()) << n;
        }
    }
}

TEST(RestartRecord, SourceTextOfSeveralItemsIsMultiple)
{
    TransferRestartParameters record = MakeRecord(2);
    // With more than one item no single path stands for the record, so a fixed text takes its
    // place.
    EXPECT_STREQ(record.GetSourceText().GetString(), "<multiple>");
}

TEST(RestartRecord, EmptyRecordWritesNothing)
{
    twtest::TempDir dir("restart");
    TransferRestartParameters empty;
    EXPECT_TRUE(Text(empty).empty());
    std::string path = dir.File("s__restartparams__.txt");
    // A return of 0 means that nothing was written; for an empty record no file is made either.
    EXPECT_EQ(empty.WriteFile(path.c_str()), 0u);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(RestartRecord, FileIsWrittenPrivatelyAndDeletedOnRead)
{
    twtest::TempDir dir("restart");
    std::string path = dir.File("site__restartparams__.txt");
    TransferRestartParameters record = MakeRecord(1);
    uint32_t size = record.WriteFile(path.c_str());
    std::string text = Text(record);
    // WriteFile returns the number of bytes in the file, which is the text and nothing more.
    ASSERT_EQ(size, text.size());
    EXPECT_EQ(twtest::ReadFileContents(path), text);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // Owner may read and write, nobody else: the record holds paths and the PGP command.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // A stored size far beyond the file reads the file as it is.
    TransferRestartParameters back;
    // The stored size is a hint and must not be trusted as a length to allocate or read.
    back.ReadFile(path.c_str(), 0xFFFFFFF0u);
    ASSERT_FALSE(back.IsEmpty());
    EXPECT_EQ(Text(back), text);
    // ReadFile has deleted the file, so from here on the record in memory is the one copy.
    EXPECT_NE(access(path.c_str(), F_OK), 0);

    // A damaged file is deleted all the same; a missing one is left alone.
    dir.Write("damaged.txt", "x07zz");
    TransferRestartParameters damaged;
    // 5 is the true length of "x07zz"; the text fails because z is not a hex digit.
    damaged.ReadFile(dir.File("damaged.txt").c_str(), 5);
    EXPECT_TRUE(damaged.IsEmpty());
    EXPECT_NE(access(dir.File("damaged.txt").c_str(), F_OK), 0);

    // Discard removes the file last used.
    record.WriteFile(path.c_str());
    // Discard takes no path: the record remembers the one WriteFile used, deletes that file and
    // empties itself.
    EXPECT_TRUE(record.Discard());
    EXPECT_TRUE(record.IsEmpty());
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

}  // namespace
