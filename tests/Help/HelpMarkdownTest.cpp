/*
 * Pins down the small Markdown dialect of the help files as tables of input and expected result.
 * Text passes through three levels: lines are split and classified, neighbouring lines are grouped
 * into blocks, and the text of a block is cut into plain, bold, code and link runs. The parser and
 * the link splitter are tested apart, and the tables compare whole values, so a stray space or an
 * extra empty run fails a case. Inputs are UTF-8 literals, which lets the cases cover other
 * scripts and combining marks.
 */
#include "Help/HelpMarkdown.h"
#include "Help/HelpAutolink.h"

#include <gtest/gtest.h>

namespace {

using Kind = HelpBlock::Kind;

// Wraps the text as exactly one plain run. An empty argument still gives one run with empty text,
// which is not equal to an empty list of runs.
HelpInlines text(const char* plain) {
    return {HelpInline::plain(QString::fromUtf8(plain))};
}

std::string describe(const HelpInlines& runs) {
    std::string out;
    for (const HelpInline& run : runs) {
        // Indexed by the numeric value of the run's kind, so the order of these names must follow
        // the order of the enumeration; a new kind needs an entry here or the lookup runs past the
        // end.
        static const char* const kinds[] = {"text", "bold", "code", "link"};
        out += std::string(kinds[static_cast<int>(run.kind)]) + "'" + run.text.toStdString() + "'";
        if (run.kind == HelpInline::Kind::link) {
            out += "->" + run.url.toString().toStdString();
        }
        out += " ";
    }
    return out;
}

TEST(HelpMarkdown, ReadsTheWorkedExampleFileBlockByBlock) {
    // Two things are easy to miss in this input: 7. beta continues the list begun by 1. alpha,
    // because the numbers themselves are dropped, and the last line counts although no line feed
    // ends it.
    const QString file = QStringLiteral("# Getting started\n"
                                        "First line\n"
                                        "second line\n"
                                        "\n"
                                        "- one\n"
                                        "- two\n"
                                        "1. alpha\n"
                                        "7. beta\n"
                                        "> Keep the window open\n"
                                        "---\n"
                                        "## Next steps");
    // Numbered items keep the space that followed the full stop, while bullets, notes and headings
    // lose the space of their marker. The two paragraph lines are joined by one space.
    const HelpBlocks expected{
        HelpBlock::makeTitle(QStringLiteral("Getting started")),
        HelpBlock::paragraph(text("First line second line")),
        HelpBlock::bulleted({text("one"), text("two")}),
        HelpBlock::numbered({text(" alpha"), text(" beta")}),
        HelpBlock::note(text("Keep the window open")),
        HelpBlock::divider(),
        HelpBlock::subheading(text("Next steps")),
    };
    EXPECT_EQ(HelpMarkdown::parse(file), expected);
}

struct LineCase {
    const char* line;
    HelpBlock block;
};

// One line alone: what it is. Numerals of any script count, but the full stop and the space after
// it must both be there.
TEST(HelpMarkdown, ClassifiesEachLineByItsFirstCharacters) {
    // The numeral cases include an Arabic-Indic three, a one-half sign and a Roman twelve, so a
    // test for the digits 0 to 9 would not do. Markers count only at the very start of a line, and
    // a divider is exactly three hyphens: four, or three with a space before or after, are a
    // paragraph.
    const std::vector<LineCase> cases{
        {"1. x", HelpBlock::numbered({text(" x")})},
        {"12. x", HelpBlock::numbered({text(" x")})},
        {"\u0663. x", HelpBlock::numbered({text(" x")})},
        {"\u00BD. x", HelpBlock::numbered({text(" x")})},
        {"\u216B. x", HelpBlock::numbered({text(" x")})},
        {"1.x", HelpBlock::paragraph(text("1.x"))},
        {"1.", HelpBlock::paragraph(text("1."))},
        {"1)", HelpBlock::paragraph(text("1)"))},
        {". x", HelpBlock::paragraph(text(". x"))},
        {"---", HelpBlock::divider()},
        {"----", HelpBlock::paragraph(text("----"))},
        {" ---", HelpBlock::paragraph(text(" ---"))},
        {"--- ", HelpBlock::paragraph(text("--- "))},
        {"- --", HelpBlock::bulleted({text("--")})},
        {"#", HelpBlock::paragraph(text("#"))},
        {"# ", HelpBlock::makeTitle(QString())},
        {"#  Spaced ", HelpBlock::makeTitle(QStringLiteral(" Spaced "))},
        {" # x", HelpBlock::paragraph(text(" # x"))},
        {" - x", HelpBlock::paragraph(text(" - x"))},
        {"### deeper", HelpBlock::paragraph(text("### deeper"))},
        {"* star", HelpBlock::paragraph(text("* star"))},
        {"- ", HelpBlock::bulleted({HelpInlines{}})},
        {"> ", HelpBlock::note({})},
        // A space with a combining mark on it is not the space a marker needs.
        {"- \u0301x", HelpBlock::paragraph(text("- \u0301x"))},
        {"1. \u0301x", HelpBlock::paragraph(text("1. \u0301x"))},
    };
    for (const LineCase& c : cases) {
        const HelpBlocks blocks = HelpMarkdown::parse(QString::fromUtf8(c.line));
        // Must stop the test when it fails, since front() on an empty list is undefined.
        ASSERT_EQ(blocks.size(), 1u) << c.line;
        EXPECT_EQ(blocks.front(), c.block) << c.line << ": " << describe(blocks.front().inlines);
    }
}

struct FileCase {
    const char* name;
    const char* file;
    HelpBlocks blocks;
};

TEST(HelpMarkdown, GroupsLinesIntoBlocks) {
    // Joining adds one space and trims nothing: a followed by a line with two leading spaces gives
    // three spaces between a and b. Lines holding nothing but white space, the ideographic space
    // included, produce no block. A list ends at the first line of another kind, so 4. c after a
    // paragraph opens a second list.
    const std::vector<FileCase> cases{
        {"blank lines of spaces and tabs", " \t\n\u3000\n", {}},
        {"indented continuation keeps its spaces", "a\n  b", {HelpBlock::paragraph(text("a   b"))}},
        {"text after a list is a new paragraph",
         "- a\nmore text",
         {HelpBlock::bulleted({text("a")}), HelpBlock::paragraph(text("more text"))}},
        {"a bullet ends a paragraph",
         "text\n- a",
         {HelpBlock::paragraph(text("text")), HelpBlock::bulleted({text("a")})}},
        {"numbers restart after an interruption",
         "3. a\n9. b\nx\n4. c",
         {HelpBlock::numbered({text(" a"), text(" b")}), HelpBlock::paragraph(text("x")),
          HelpBlock::numbered({text(" c")})}},
        {"consecutive notes stay apart",
         "> a\n> b",
         {HelpBlock::note(text("a")), HelpBlock::note(text("b"))}},
        {"several titles",
         "# A\n# B",
         {HelpBlock::makeTitle(QStringLiteral("A")), HelpBlock::makeTitle(QStringLiteral("B"))}},
        {"CR LF ends make one line",
         "# Title\r\nbody\r\n",
         {HelpBlock::makeTitle(QStringLiteral("Title\r\nbody\r\n"))}},
    };
    for (const FileCase& c : cases) {
        EXPECT_EQ(HelpMarkdown::parse(QString::fromUtf8(c.file)), c.blocks) << c.name;
    }
}

TEST(HelpMarkdown, CountsLinesAsLineFeedsPlusOne) {
    // No line feed still means one line, so an empty file has one empty line rather than none.
    EXPECT_EQ(HelpMarkdown::lines(QString()), QStringList{QString()});
    // Two line feeds give three lines: the empty one before the first, a, and the empty one after
    // the last.
    EXPECT_EQ(HelpMarkdown::lines(QStringLiteral("\na\n")),
              (QStringList{QString(), QStringLiteral("a"), QString()}));
    // A carriage return with its line feed does not end a line, which is why a file with such ends
    // reads as one long line.
    EXPECT_EQ(HelpMarkdown::lines(QStringLiteral("a\r\nb")).size(), 1);
}

struct TitleCase {
    const char* file;
    std::optional<QString> title;
};

TEST(HelpMarkdown, TakesTheTrimmedTitleOfTheFirstLineOnly) {
    // Unlike the title block made by parse, which keeps the spaces after its marker, this title is
    // trimmed at both ends, tabs and no-break spaces included. When nothing is left after
    // trimming, there is no title rather than an empty one.
    const std::vector<TitleCase> cases{
        {"#   Title  \nbody", QStringLiteral("Title")},
        {"# \tT\u00A0", QStringLiteral("T")},
        {"#Title", std::nullopt},
        {" # Title", std::nullopt},
        {"", std::nullopt},
        {"\n# Title", std::nullopt},
        {"#    \nbody", std::nullopt},
        {"# A\r\nB", QStringLiteral("A\r\nB")},
    };
    for (const TitleCase& c : cases) {
        EXPECT_EQ(HelpMarkdown::title(QString::fromUtf8(c.file)), c.title) << c.file;
    }
}

struct InlineCase {
    const char* source;
    HelpInlines runs;
};

TEST(HelpMarkdown, ReadsBoldCodeAndPlainRuns) {
    // A marker without its closing partner stays in the text as typed. In ***x** the first two
    // asterisks open the bold run and the third belongs to its text, and **** closes at once as an
    // empty bold run. Runs do not nest: backticks inside bold stay characters, and an address
    // inside code does not become a link.
    const std::vector<InlineCase> cases{
        {"Press **Save** now",
         {HelpInline::plain(QStringLiteral("Press ")), HelpInline::bold(QStringLiteral("Save")),
          HelpInline::plain(QStringLiteral(" now"))}},
        {"a `b", text("a `b")},
        {"``", {HelpInline::code(QString())}},
        {"****", {HelpInline::bold(QString())}},
        {"**", text("**")},
        {"**a", text("**a")},
        {"x * y", text("x * y")},
        {"**a****b**",
         {HelpInline::bold(QStringLiteral("a")), HelpInline::bold(QStringLiteral("b"))}},
        {"***x**", {HelpInline::bold(QStringLiteral("*x"))}},
        {"`https://example.org`", {HelpInline::code(QStringLiteral("https://example.org"))}},
        {"**`a`**", {HelpInline::bold(QStringLiteral("`a`"))}},
    };
    for (const InlineCase& c : cases) {
        const HelpInlines runs = HelpMarkdown::inlines(QString::fromUtf8(c.source));
        EXPECT_EQ(runs, c.runs) << c.source << ": " << describe(runs);
    }
}

HelpInline link(const char* text, const char* url) {
    return HelpInline::link(QString::fromUtf8(text), QUrl(QString::fromUtf8(url)));
}

TEST(HelpAutolink, LinksAddressesAndLeavesTheirClosingPunctuation) {
    const std::vector<InlineCase> cases{
        {"see https://example.org/page).",
         {HelpInline::plain(QStringLiteral("see ")),
          link("https://example.org/page", "https://example.org/page"),
          HelpInline::plain(QStringLiteral(")."))}},
        {"docs.community",
         {link("docs.com", "https://docs.com"), HelpInline::plain(QStringLiteral("munity"))}},
        {"HTTP://example.org",
         {HelpInline::plain(QStringLiteral("HTTP://")),
          link("example.org", "https://example.org")}},
        {"file.md", text("file.md")},
        {"1.5", text("1.5")},
        {"", text("")},
        {"a.b@example.ru", {link("a.b@example.ru", "mailto:a.b@example.ru")}},
        {"example.com/u@x", {link("example.com/u@x", "https://example.com/u@x")}},
        {"mail a@b.ru, or",
         {HelpInline::plain(QStringLiteral("mail ")), link("a@b.ru", "mailto:a@b.ru"),
          HelpInline::plain(QStringLiteral(", or"))}},
        {"\u00ABorsan.io\u00BB",
         {HelpInline::plain(QStringLiteral("\u00AB")), link("orsan.io", "https://orsan.io"),
          HelpInline::plain(QStringLiteral("\u00BB"))}},
        // Nothing but closing punctuation after the scheme's slashes is still an address.
        {"http://.", {link("http://", "http://"), HelpInline::plain(QStringLiteral("."))}},
        // Not a valid address: the percent sign must start an escape.
        {"https://example.org/%zz", text("https://example.org/%zz")},
        // The domain's last letter carries a combining mark: the match ends inside a character.
        {"x.com\u0301", text("x.com\u0301")},
    };
    for (const InlineCase& c : cases) {
        const HelpInlines runs = HelpAutolink::split(QString::fromUtf8(c.source));
        EXPECT_EQ(runs, c.runs) << c.source << ": " << describe(runs);
    }
}

} // namespace
