#include "halyard/streams/line_editor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Halyard::LineEditor;

// Types `bytes` and returns the echo.
std::string Type(LineEditor& editor, const std::string& bytes)
{
    std::string echo;
    editor.ProcessInput(bytes.data(), int(bytes.size()), echo);
    return echo;
}

std::string Key(LineEditor& editor, int key, int repeat = 1)
{
    std::string echo;
    EXPECT_TRUE(editor.HandleKey(key, false, repeat, echo));
    return echo;
}

TEST(LineEditor, ControlCharactersShowAsCaretAndGoAsAWhole)
{
    LineEditor editor;
    EXPECT_EQ(Type(editor, "a"), "a");
    EXPECT_EQ(Type(editor, "\x01"), "^A");
    EXPECT_EQ(Type(editor, "b"), "b");
    EXPECT_EQ(Type(editor, "\b"), "\b \b");
    EXPECT_EQ(Type(editor, "\b"), "\b\b  \b\b");
    EXPECT_EQ(editor.GetCurrentLine(), "a");
    // Inserting before the cursor's tail redraws it and steps back over it.
    EXPECT_EQ(Type(editor, "c"), "c");
    EXPECT_EQ(Key(editor, LineEditor::kLeft), "\b");
    EXPECT_EQ(Type(editor, "\x02"), "^Bc\b");
    EXPECT_EQ(editor.GetCurrentLine(), "a\x02" "c");
    std::string echo;
    EXPECT_TRUE(editor.ProcessInput("\r", 1, echo));
    EXPECT_EQ(echo, "\r\n");
    EXPECT_EQ(editor.GetCompletedText(), "a\x02" "c\r\n");
}

TEST(LineEditor, ClustersAndWideCharactersMoveAndEraseWhole)
{
    LineEditor editor;
    // e and a combining acute accent: one cluster, one column.
    Type(editor, "xe\xcc\x81");
    EXPECT_EQ(Key(editor, LineEditor::kLeft), "\b");
    EXPECT_EQ(Key(editor, LineEditor::kLeft), "\b");
    EXPECT_EQ(Key(editor, LineEditor::kRight), "x");
    EXPECT_EQ(Key(editor, LineEditor::kRight), "e\xcc\x81");
    // A wide character takes two columns to erase.
    EXPECT_EQ(Type(editor, "\xe4\xb8\xad"), "\xe4\xb8\xad");
    EXPECT_EQ(Type(editor, "\b"), "\b\b  \b\b");
    EXPECT_EQ(Type(editor, "\b"), "\b \b");
    EXPECT_EQ(editor.GetCurrentLine(), "x");
    // Bytes of one character split across two calls.
    EXPECT_EQ(Type(editor, "\xe4\xb8"), "");
    EXPECT_EQ(Type(editor, "\xad"), "\xe4\xb8\xad");
}

TEST(LineEditor, ImpossibleMovesRingTheBell)
{
    LineEditor editor;
    EXPECT_EQ(Type(editor, "\b"), "\a");
    EXPECT_EQ(Type(editor, "\x7f"), "\a");
    EXPECT_EQ(Key(editor, LineEditor::kLeft), "\a");
    EXPECT_EQ(Key(editor, LineEditor::kRight), "\a");
    EXPECT_EQ(Key(editor, LineEditor::kUp), "\a");
    EXPECT_EQ(Key(editor, LineEditor::kDelete), "\a");
    std::string echo;
    EXPECT_FALSE(editor.HandleKey(LineEditor::kLeft, true, 1, echo)) << "a modified key is the caller's";
    EXPECT_FALSE(editor.HandleKey(65, false, 1, echo));
}

TEST(LineEditor, EraseHomeEndAndDeleteForward)
{
    LineEditor editor;
    Type(editor, "abc");
    EXPECT_EQ(Key(editor, LineEditor::kHome), "\b\b\b");
    EXPECT_EQ(Type(editor, "\x7f"), "bc \b\b\b");
    EXPECT_EQ(Key(editor, LineEditor::kEnd), "bc");
    EXPECT_EQ(Type(editor, "\x15"), "\b\b  \b\b");
    EXPECT_EQ(editor.GetCurrentLine(), "");
}

TEST(LineEditor, HistoryKeepsTheLast127LinesAndEditsOfRecalledOnes)
{
    LineEditor editor;
    for (int i = 1; i <= 130; ++i)
        Type(editor, "line" + std::to_string(i) + "\r");
    editor.Reset();
    EXPECT_EQ(Key(editor, LineEditor::kUp), "line130");
    EXPECT_EQ(Key(editor, LineEditor::kUp, 126), std::string(7, '\b') + std::string(7, ' ') + std::string(7, '\b') + "line4");
    EXPECT_EQ(Key(editor, LineEditor::kUp), "\a") << "line3 and older are gone";
    Type(editor, "x");
    Key(editor, LineEditor::kDown, 200);
    EXPECT_EQ(editor.GetCurrentLine(), "");
    EXPECT_EQ(Key(editor, LineEditor::kUp, 127), "line4x");
    // Enter on an empty line: CR LF and an empty entry.
    editor.Reset();
    std::string echo;
    EXPECT_TRUE(editor.ProcessInput("\r", 1, echo));
    EXPECT_EQ(editor.GetCompletedText(), "\r\n");
}

TEST(LineEditor, CtrlDIsKeptAndEndsInputCtrlCInterrupts)
{
    LineEditor editor;
    EXPECT_EQ(Type(editor, "\x04"), "^D");
    EXPECT_TRUE(editor.IsEndOfInput());
    EXPECT_EQ(editor.GetCurrentLine(), "\x04");
    EXPECT_EQ(Type(editor, "\x03"), "");
    EXPECT_TRUE(editor.IsInterrupted());
    editor.Reset();
    EXPECT_FALSE(editor.IsInterrupted());
    EXPECT_TRUE(editor.IsEndOfInput());
    editor.SetEcho(false);
    EXPECT_EQ(Type(editor, "secret"), "");
    EXPECT_EQ(editor.GetCurrentLine(), "secret");
}

}  // namespace
