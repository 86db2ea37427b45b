#include "script/string_unescape.h"

#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

namespace {

std::string unescaped(const char* text)
{
    const std::u16string source = QString::fromUtf8(text).toStdU16String();
    const std::u16string out = beautify::unescapeStrings(beautify::View(source.data(), source.size()));
    return QString::fromStdU16String(out).toStdString();
}

struct Case {
    const char* input;
    const char* expected;
};

// One literal a row: what becomes its character and what stays escaped, and why.
const Case kLiterals[] = {
    {R"('\x41\x62c')", "'Abc'"},
    {R"("\u4f60\u597D")", "\"你好\""},
    {R"('\u{1F600}\ud83d\ude00')", "'😀😀'"},
    {R"("\xe9\u00E9")", "\"éé\""},
    {R"('\x27\x22')", R"('\x27"')"}, // the literal's own quote stays
    {R"("\x27\u0022")", R"("'\u0022")"},
    {R"('\x5c\u005C\\x41')", R"('\x5c\u005C\\x41')"}, // backslashes, and an escaped one
    {R"('\x0a\u000D\x09\x00\x7f\x85')", R"('\x0a\u000D\x09\x00\x7f\x85')"}, // control characters
    {R"('\u2028\u2029')", R"('\u2028\u2029')"}, // line and paragraph separators
    {R"('\ud83d-\ude00-\u{D800}')", R"('\ud83d-\ude00-\u{D800}')"}, // halves of a pair
    {R"('\0\x31\x41')", R"('\0\x31A')"}, // a digit would join \0
    {R"('\1\x32')", R"('\1\x32')"}, // or a legacy octal escape
    {R"('\12' + '3\x34')", R"('\12' + '34')"},
    {R"('\xG1\u12\u{}\u{110000}')", R"('\xG1\u12\u{}\u{110000}')"}, // not escapes of a character
    {R"('a\
\x62')",
     R"('a\
b')"}, // a line continuation stays
};

TEST(UnescapeStrings, LiteralsAsTheTableSays)
{
    for (const Case& c : kLiterals)
        EXPECT_EQ(unescaped(c.input), c.expected) << c.input;
}

// Only string literals change: templates, regular expressions, comments and names keep
// their escapes, and a literal left open is copied as it stands.
TEST(UnescapeStrings, OnlyStringLiteralsChange)
{
    EXPECT_EQ(unescaped(R"(f('\x41',`\x42${'\x43'}`,/\x44/) // '\x45'
/* "\x46" */ var \u0061='\x47';x="\x48)"),
              R"(f('A',`\x42${'\x43'}`,/\x44/) // '\x45'
/* "\x46" */ var \u0061='G';x="\x48)");
    EXPECT_EQ(unescaped(""), "");
    EXPECT_EQ(unescaped(R"('\)"), R"('\)");
}

// Node.js evaluates each literal before and after to the same string (or to the same error,
// for a row that is no valid literal).
TEST(UnescapeStrings, SameStringAsNodeEvaluates)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        GTEST_SKIP() << "node not installed";
    QJsonArray pairs;
    for (const Case& c : kLiterals)
        pairs.append(QJsonArray {QString::fromUtf8(c.input), QString::fromStdString(unescaped(c.input))});
    const QString script = QStringLiteral(
        "let s='';process.stdin.on('data',d=>s+=d).on('end',()=>{const e=x=>{try{return(0,eval)(x)}catch(f){return "
        "f.name}};process.stdout.write(JSON.stringify("
        "JSON.parse(s).map(([a,b])=>e(a)===e(b)&&(b.includes('\\n')||!/[\\u2028\\u2029]/.test(b)))))})");
    const testsupport::ProcessResult r
        = testsupport::runProgram(node, {QStringLiteral("-e"), script}, QJsonDocument(pairs).toJson());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray same = QJsonDocument::fromJson(r.out).array();
    ASSERT_EQ(same.size(), pairs.size());
    for (qsizetype i = 0; i < same.size(); ++i)
        EXPECT_TRUE(same[i].toBool()) << kLiterals[i].input;
}

} // namespace
