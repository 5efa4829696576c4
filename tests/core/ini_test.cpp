// Ini files: the line syntax, window refills, searches and the writer.
#include <cstring>

#include "core/kmod_ini.h"
#include "tests/core/files_fixture.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Reads from the current cursor to the end of the source, so a second call on the same object
// needs ResetCursor or SetParseBufferSize first.
Pairs ReadAll(ClassKIni& ini) {
    Pairs out;
    char key[KINI_TEXTSIZE], value[KINI_TEXTSIZE];
    while (ini.ReadLine(key, value)) out.emplace_back(key, value);
    return out;
}

// A window of 0 keeps the default size. A refused OpenData gives an empty list, which is how the
// empty text in the syntax cases gets its result.
Pairs ParseText(const std::string& text, uint32_t window = 0) {
    ClassKIni ini;
    if (!ini.OpenData(text.data(), static_cast<uint32_t>(text.size()))) return {};
    if (window) {
        EXPECT_TRUE(ini.SetParseBufferSize(window));
    }
    return ReadAll(ini);
}

struct SyntaxCase {
    const char* text;
    Pairs expected;
};

// Comment signs and '=' lose their meaning inside quotes. Outside them, a line with several '='
// keeps the first part as key and the last as value, a line with an empty key is skipped, and a
// lone quote stays as text.
TEST(IniSyntax, LinesKeysAndValues) {
    const SyntaxCase cases[] = {
        {"a = 1\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}},
        {"a = 1\nb=2\n", {{"a", "1"}, {"b", "2"}}},
        {"a = 1\rb=2\r", {{"a", "1"}, {"b", "2"}}},
        {"a = 1\r\n\r\n\n  \nb=2", {{"a", "1"}, {"b", "2"}}},  // last line without line end
        {"n = \"a # b\"", {{"n", "a # b"}}},
        {"n = a # b", {{"n", "a"}}},
        {"n = a ; b", {{"n", "a"}}},
        {"# comment\n; other\nk=v", {{"k", "v"}}},
        {"a = b = c", {{"a", "c"}}},
        {"= x\nkey alone\n", {{"key alone", ""}}},
        {"q = \"", {{"q", "\""}}},
        {"\"quoted key\" = \"x=y;z\"", {{"quoted key", "x=y;z"}}},
        {"k = \" padded \"", {{"k", " padded "}}},
        {"k\t=\tv\t", {{"k", "v"}}},
        {"", {}},
        {"\n\n# only\n", {}},
    };
    for (const SyntaxCase& c : cases) EXPECT_EQ(ParseText(c.text), c.expected) << c.text;
    char text[] = "  \"x\"  ";
    EXPECT_STREQ(KIni_QuoteTrim(text), "x");
}

TEST(IniSyntax, LinesLongerThanTheWindowOrTheBuffers) {
    std::string longValue(3000, 'v');
    std::string text = "first = 1\n" + std::string("key = ") + longValue.substr(0, 200) + "\nlast = end";
    // Small windows force refills in the middle of lines.
    for (uint32_t window : {1u, 3u, 7u, 64u, 4096u})
        EXPECT_EQ(ParseText(text, window), (Pairs{{"first", "1"}, {"key", longValue.substr(0, 200)}, {"last", "end"}}))
            << window;
    // Texts beyond the 255 characters of the buffers are cut.
    Pairs cut = ParseText("k = " + longValue + "\n" + std::string(400, 'K') + " = x\nz = 1");
    // Exactly three pairs show that the cut-off rest of a long line is skipped and does not come
    // back as a line of its own.
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[0].second, std::string(255, 'v'));
    EXPECT_EQ(cut[1].first, std::string(255, 'K'));
    EXPECT_EQ(cut[2], (std::pair<std::string, std::string>{"z", "1"}));
}

TEST(IniSyntax, FindMovesForwardOnly) {
    const std::string text = "alpha = 1\nBeta = two\ngamma = 3\n";
    ClassKIni ini;
    ASSERT_TRUE(ini.OpenData(text.data(), static_cast<uint32_t>(text.size())));
    char value[KINI_TEXTSIZE], key[KINI_TEXTSIZE];
    // The search reads lines until one matches, so finding gamma uses up alpha and Beta as well. A
    // failed search leaves the cursor at the end, hence the resets below.
    EXPECT_TRUE(ini.FindKey("gamma", value, true));
    EXPECT_STREQ(value, "3");
    EXPECT_FALSE(ini.FindKey("beta", value, false));  // already passed
    ini.ResetCursor();
    EXPECT_FALSE(ini.FindKey("beta", value, true));   // case matters
    ini.ResetCursor();
    EXPECT_TRUE(ini.FindKey("beta", value, false));
    EXPECT_STREQ(value, "two");
    ini.ResetCursor();
    // Here the first argument receives the key and the second is the value looked for. The key
    // comes back in the case it has in the text.
    EXPECT_TRUE(ini.FindValue(key, "TWO", false));
    EXPECT_STREQ(key, "Beta");
    EXPECT_FALSE(ini.WriteLine("k", "v"));  // memory sources are not written
    // A size of 0 is refused before the open source is touched: the cursor still stands behind
    // Beta, so the gamma line can be read next.
    EXPECT_FALSE(ini.OpenData(text.data(), 0));
    EXPECT_TRUE(ini.ReadLine(key, value));  // unchanged by the refused OpenData
    EXPECT_FALSE(ini.ReadLine(nullptr, value));
}

TEST(IniSyntax, NothingOpen) {
    ClassKIni ini;
    char key[KINI_TEXTSIZE], value[KINI_TEXTSIZE];
    EXPECT_FALSE(ini.ReadLine(key, value));
    EXPECT_FALSE(ini.WriteLine("a", "b"));
    EXPECT_FALSE(ini.WriteNewline());
    EXPECT_FALSE(ini.SetParseBufferSize(16));
    EXPECT_FALSE(ini.HandleFilebuf());
}

using IniFile = TempFolderTest;

TEST_F(IniFile, WrittenForm) {
    ClassKIni ini;
    ASSERT_TRUE(ini.New("w.ini"));
    EXPECT_TRUE(ini.WriteLine("k", "v"));
    EXPECT_TRUE(ini.WriteLine("n", 42));
    EXPECT_TRUE(ini.WriteLine("neg", -7));
    EXPECT_TRUE(ini.WriteComment("c"));
    EXPECT_TRUE(ini.WriteNewline());
    EXPECT_TRUE(ini.WriteLine("empty", ""));
    char key[KINI_TEXTSIZE], value[KINI_TEXTSIZE];
    EXPECT_FALSE(ini.ReadLine(key, value));  // a new file has no parse window
    // Closed before the file is read back from disk, so the comparison sees the finished file.
    ini.Close();
    EXPECT_EQ(ReadText(Path("w.ini")), "k = \"v\"\r\nn = 42\r\nneg = -7\r\n# c\r\n\r\nempty = \"\"\r\n");
}

TEST_F(IniFile, RoundTripAndAppend) {
    {
        // No Close here: the end of the block destroys the object, and the next block relies on
        // the file being complete by then.
        ClassKIni ini;
        ASSERT_TRUE(ini.New("r.ini"));
        ASSERT_TRUE(ini.WriteComment("settings"));
        ASSERT_TRUE(ini.WriteLine("name", "a # b; c = d"));
        ASSERT_TRUE(ini.WriteLine("level", 12));
    }
    {
        ClassKIni ini;
        ASSERT_TRUE(ini.Open("r.ini"));
        ASSERT_TRUE(ini.WriteLine("added", "later"));  // appended at the end
        // Writing and reading share one object, so the cursor goes back to the top to read the old
        // lines and the appended one.
        ini.ResetCursor();
        EXPECT_EQ(ReadAll(ini), (Pairs{{"name", "a # b; c = d"}, {"level", "12"}, {"added", "later"}}));
    }
    // The writer looks at the last byte of the file: unless it is CR or LF, a line end goes in
    // before the new line. An empty file gets none.
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"a = 1", "a = 1\r\nb = \"2\"\r\n"},          // last line without line end
        {"x\na = 1", "x\na = 1\r\nb = \"2\"\r\n"},    // the line before it ended
        {"z", "z\r\nb = \"2\"\r\n"},                   // a one-byte file
        {"a = 1\n", "a = 1\nb = \"2\"\r\n"},
        {"a = 1\r", "a = 1\rb = \"2\"\r\n"},
        {"", "b = \"2\"\r\n"},
    };
    for (const Case& c : cases) {
        WriteText(Path("a.ini"), c.before);
        ClassKIni ini;
        ASSERT_TRUE(ini.Open("a.ini"));
        EXPECT_TRUE(ini.WriteLine("b", "2"));
        ini.Close();
        EXPECT_EQ(ReadText(Path("a.ini")), c.after) << c.before;
    }
}

TEST_F(IniFile, FileSourceAcrossRefills) {
    std::string text;
    Pairs expected;
    for (int i = 0; i < 400; ++i) {
        // Lengths run from 0 to 36, so every 37th value is empty, and the three kinds of line end
        // take turns.
        std::string key = "key" + std::to_string(i), value = std::string(static_cast<size_t>(i % 37), 'x');
        text += key + " = " + value + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
        expected.emplace_back(key, value);
    }
    WriteText(Path("big.ini"), text);
    ClassKIni ini;
    EXPECT_FALSE(ini.Open("missing.ini", KFILE_MODE_READ));
    ASSERT_TRUE(ini.Open(W(u"big.ini").data(), KFILE_MODE_READ));
    EXPECT_EQ(ReadAll(ini), expected);
    // Changing the window size also rewinds: the read before this ended at the end of the file,
    // yet the next one returns all 400 pairs again.
    ASSERT_TRUE(ini.SetParseBufferSize(5));
    EXPECT_EQ(ReadAll(ini), expected);
    char value[KINI_TEXTSIZE];
    ini.ResetCursor();
    EXPECT_TRUE(ini.FindKey("KEY399", value, false));
    // The last line of the file, reached in windows of 5 bytes; 399 % 37 = 29 characters.
    EXPECT_EQ(std::string(value), std::string(399 % 37, 'x'));
    EXPECT_FALSE(ini.WriteLine("k", "v"));  // opened read-only
}

}  // namespace
