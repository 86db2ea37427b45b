/*
 * Checks the HTML that EcodeHtmlRenderer builds from dot-keyword source text: routines,
 * parameters, locals, assemblies, data types, constants, DLL commands, support libraries and code
 * lines. load parses CRLF-separated lines, keeps declarations only when its second argument is 1,
 * and returns false once a fatal line stops it. html then joins the sections in a fixed order,
 * with a credit footer when asked. Most tests compare whole strings built from the pieces declared
 * below. Others read the result with QTextDocument as a viewer would, or count table tags to make
 * sure tables are closed once and never nested.
 */
#include "http/ecode_html_renderer.h"

#include <QSet>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

// Lets gtest print QString values as readable text in failure messages instead of raw bytes.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << text.toStdString();
}

namespace {

// The pieces the code view is made of, written out here once so each expectation reads
// like the HTML it checks.
const QString kTab
    = "<table border=0 cellpadding=4 cellspacing=1 bgcolor=#999999 style='font-size: 9pt;color: #000000;'>";
const QString kRow = "<tr bgcolor=#FFFFFF><td>";
// Same row with two blanks before bgcolor; assembly variables and DLL commands use this form, and
// whole-string comparisons depend on the exact spacing.
const QString kRow2 = "<tr  bgcolor=#FFFFFF><td>";
const QString kSep = "</td><td>";
const QString kEnd = "</td></tr>";
const QString kNb = "&nbsp;";
// Two tick forms: centred for routines and parameters, plain for data types, members, constants
// and DLL commands.
const QString kTick = "<font color=maroon><b><center>√</center></b></font>";
const QString kTick2 = "<font color=maroon><b>√</b></font>";
const QString kRoutineHead
    = "<tr style='background-color:#E6EDE4;'><td>子程序名</td><td>返回值类型</td><td>公开</td><td colspan=3>备注</td></tr>";
const QString kParamHead
    = "<tr style='background-color:#E6EDE4;'><td>参数名</td><td>类型</td><td>参考</td><td>可空</td><td>数组</td><td>备注</td></tr>";
const QString kLocalsOpen
    = "<table border=0><tr><td height=3></td></tr></table>" + kTab
      + "<tr style='background-color:#D9E3F0;'><td>变量名</td><td>类型</td><td>静态</td><td>数组</td><td>备注</td></tr>";
const QString kCodeTable
    = "<table border=0 cellpadding=0 cellspacing=0 bgcolor=#FFFFFF style='font-size: 9pt;color: #000000;font-family: 宋体;'>";
// The code table always follows a closed declaration table, so its opening here includes that
// "</table>".
const QString kCodeOpen = "</table>" + kCodeTable;
const QString kTypeHead
    = "<tr style='background-color:#E6EDE4;'><td>数据类型名</td><td>公开</td><td colspan=3>备注</td></tr>";
const QString kMemberHead
    = "<tr style='background-color:#E6EDE4;'><td>成员名</td><td>类型</td><td>传址</td><td>数组</td><td>备注</td></tr>";
const QString kConstHead
    = "<tr style='background-color:#E6EDE4;'><td>常量名称</td><td>常量值</td><td>公开</td><td>备注</td></tr>";
// Put at the very top of the page when load hits a fatal line; the page also ends without
// libraries and without a footer.
const QString kErrorBox
    = "<table width=400 border=0 cellpadding=4 cellspacing=1 bgcolor=#999999 style='font-size: 9pt;color: #000000;'>"
      "<tr style='background-color:#E6EDE4;color: green;'><td colspan=2><font face=Webdings color=red>i</font>"
      "转换过程中遇到致命错误，请检查代码的完整性，建议直接从易语言IDE中复制代码进行转换，请不要手动编辑代码，以免产生转换错误！"
      "</td></tr></table><br />";
const QString kLibHead
    = "<table width=300 border=0 cellpadding=4 cellspacing=1 bgcolor=#999999 style='font-size: 9pt;color: #000000;'>"
      "<tr><td bgcolor=#E6EDE4 colspan=2><font face=Webdings color=red>i</font>本程序使用的支持库列表</td></tr>";

QString code(const QString& row)
{
    // One code row, 22 pixels high, around already escaped text.
    return "<tr><td height=22>" + row + "</td></tr>";
}

// Source text as the page must carry it: Qt's own escaping, and "'" as well.
QString escapedText(const QString& text)
{
    // toHtmlEscaped leaves "'" as it is, and the renderer also turns it into &#39;, so expected
    // rows must do the same.
    return text.toHtmlEscaped().replace("'", "&#39;");
}

QString lines(const QStringList& list)
{
    // Every line, the last one included, ends in CRLF, as the renderer's input does.
    return list.join("\r\n") + "\r\n";
}

QString render(const QString& source, int declarationsOnly = 0)
{
    // A new renderer each call, so no state carries over between renders; html(false) leaves out
    // the footer.
    EcodeHtmlRenderer renderer;
    renderer.load(source, declarationsOnly);
    return renderer.html(false);
}

// What a GET without header lines writes, ticked "忽略错误" and not "禁止重定向".
const QStringList kGetSnippet = {
    ".版本 2",
    "",
    ".子程序 Winhttp",
    ".局部变量 http, _WinHttp2",
    ".局部变量 url, 文本型",
    ".局部变量 body, 文本型",
    ".局部变量 bin, 字节集",
    ".局部变量 ResponseHeaders, 文本型",
    ".局部变量 ResponseBody, 字节集",
    ".局部变量 Session, 文本型",
    "url = \"http://127.0.0.1:8080/a?b=1\"",
    "body = \"\"",
    "http.open(url)",
    "http.IgnoreError (真)",
    "http.Location (假)",
    "bin = 到字节集 (body)",
    "http.Send (bin)",
    "ResponseHeaders = http.GetAllResponseHeaders ()",
    "ResponseBody = http.GetResponseBody ()",
    "Session = http.GetCookie ()",
};

TEST(EcodeHtmlRenderer, GetSnippetRendersExactly)
{
    // A routine with no type or remark still writes its cells: an empty type, one blank in the
    // public cell and one in the remark.
    QString expected = kTab + kRoutineHead + kRow + "<font color=#000080>  Winhttp</font>" + kSep
                       + "</td><td> </td><td colspan=3> " + kEnd + "</table>" + kLocalsOpen;
    const QStringList locals = {"http",   "_WinHttp2",       "url",    "文本型",       "body",   "文本型",  "bin",
                                "字节集", "ResponseHeaders", "文本型", "ResponseBody", "字节集", "Session", "文本型"};
    // Each local gives a name cell, a blue type, &nbsp; for the empty static column, and empty
    // array and remark cells.
    for (qsizetype i = 0; i < locals.size(); i += 2)
        expected += kRow + " " + locals[i] + kSep + "<font color=#0000FF> " + locals[i + 1] + "</font>" + kSep + kNb
                    + kSep + kSep + kEnd;
    expected += kCodeOpen;
    // Index 10 is the first code line, after the version, blank, routine and seven locals; spaces
    // in code rows become &nbsp;.
    for (qsizetype i = 10; i < kGetSnippet.size(); ++i)
        expected += code(escapedText(kGetSnippet[i]).replace(" ", kNb));
    expected += "</table>";

    EcodeHtmlRenderer renderer;
    EXPECT_TRUE(renderer.load(lines(kGetSnippet), 0));
    EXPECT_FALSE(renderer.fatal());
    EXPECT_EQ(renderer.html(false), expected);
}

TEST(EcodeHtmlRenderer, PostSnippetHasOneRowPerStatementAndNoErrorBox)
{
    QStringList snippet = kGetSnippet;
    // Index 11 is the body line and 12 the open call; the two header lines inserted at 15 and 16
    // raise the snippet to 22 lines.
    snippet[11] = "body = \"a=1&b=2\"";
    snippet[12] = "http.open(url , 真)";
    snippet.insert(15, "http.SetRequestHeader (\"Content-Type\", \"application/x-www-form-urlencoded\")");
    snippet.insert(16, "http.SetRequestHeader (\"X-Token\", \"t\")");
    const QString html = render(lines(snippet));
    EXPECT_FALSE(html.contains(kErrorBox));
    // One row per statement: 22 lines less the 10 declaration lines gives 12 rows.
    EXPECT_EQ(html.count("<tr><td height=22>"), snippet.size() - 10);
    // Each local's row starts with kRow and one blank, so this counts the seven locals.
    EXPECT_EQ(html.count(kRow + " "), 7); // the seven locals
    EXPECT_TRUE(html.contains(code("http.open(url&nbsp;,&nbsp;真)")));
    EXPECT_TRUE(html.contains(code("body&nbsp;=&nbsp;&quot;a=1&amp;b=2&quot;")));
    EXPECT_TRUE(html.contains(code("http.SetRequestHeader&nbsp;(&quot;Content-Type&quot;,&nbsp;"
                                   "&quot;application/x-www-form-urlencoded&quot;)")));
    EXPECT_TRUE(html.endsWith(code("Session&nbsp;=&nbsp;http.GetCookie&nbsp;()") + "</table>"));
}

// One declaration case: a name for SCOPED_TRACE, the source lines and the whole HTML expected.
struct Case {
    const char* name;
    QStringList source;
    QString expected;
};

// Declaration lines, one kind (and its column rules) per case, each checked as the whole HTML.
TEST(EcodeHtmlRenderer, DeclarationKinds)
{
    // Assembly headings use a grey background, unlike the green-tinted routine heading.
    const QString asmHead
        = kTab + "<tr style='background-color:#F0F0F0;'><td>程序集名</td><td>基类</td><td>公开</td><td>备注</td></tr>";
    const QString asmVarHead
        = "<tr style='background-color:#F0F0F0;'><td>变量名</td><td>类型</td><td>数组</td><td>备注</td></tr>";
    // The assembly's public cell always shows a bold centred tick without the maroon colour, even
    // with no public mark in the source.
    const QString asmTick = "</td><td><b><center>√</center></b></td><td>";
    const QString dllHead
        = kTab
          + "<tr style='background-color:#E6EDE4;'><td>DLL命令名</td><td>返回值数据类型</td><td>公开</td><td colspan=3>备注</td></tr>";
    const QString dllFile
        = "<tr style='background-color:#E6EDE4;'><td colspan=5>DLL库文件名</td></tr><tr bgcolor=#FFFFFF><td colspan=5>";
    const QString dllEntry
        = "<tr style='background-color:#E6EDE4;'><td colspan=5>在DLL库中对应命令名</td></tr><tr bgcolor=#FFFFFF><td colspan=5>";
    const QString dllParamHead
        = "<tr style='background-color:#E6EDE4;'><td>参数名</td><td>类型</td><td>传址</td><td>数组</td><td>备注</td></tr>";
    // A routine named "a" with no other columns, used as the start of the parameter and local
    // cases.
    const QString routineA = kTab + kRoutineHead + kRow + "<font color=#000080>  a</font>" + kSep
                             + "</td><td> </td><td colspan=3> " + kEnd;

    // Fields are split at commas: type names turn blue and remarks green, and quoted values (array
    // sizes, constant values, DLL file and entry names) lose their quotes. Empty cells get &nbsp;
    // or nothing depending on the column. Routine and parameter names carry two leading blanks,
    // while assembly, local and member names carry one.
    const Case cases[] = {
        {"assembly without commas",
         {".程序集 窗口程序集1"},
         asmHead + kRow + "<font color=#000080> 窗口程序集1</font>" + kSep + asmTick + kNb + kEnd + "</table>"},
        {"assembly with base and remark",
         {".程序集 集1, 基类, , 说明"},
         asmHead + kRow + " 集1" + kSep + " 基类" + asmTick + "<font color=#008000> 说明</font>" + kEnd + "</table>"},
        {"assembly variables: type only, then every column",
         {".程序集 集1", ".程序集变量 甲, 整数型", ".程序集变量 乙, 文本型, , \"3\", 备注"},
         asmHead + kRow + "<font color=#000080> 集1</font>" + kSep + asmTick + kNb + kEnd + asmVarHead + kRow2 + " 甲"
             + kSep + "<font color=#0000FF> 整数型</font>" + kSep + kNb + kSep + kEnd + kRow2 + " 乙" + kSep
             + "<font color=#0000FF> 文本型</font>" + kSep + "3" + kSep + "<font color=#008000> 备注</font>" + kEnd
             + "</table>"},
        {"routine with type, public mark and remark",
         {".子程序 取值, 整数型, 公开, 说明"},
         kTab + kRoutineHead + kRow + "<font color=#000080>  取值</font>" + kSep + "<font color=#0000FF>  整数型</font>"
             + "</td><td> " + kTick + "</td><td colspan=3> " + "<font color=#008000>  说明</font>" + kEnd + "</table>"},
        {"routine with a type only shows a blank public cell",
         {".子程序 取值, 整数型"},
         kTab + kRoutineHead + kRow + "<font color=#000080>  取值</font>" + kSep + "<font color=#0000FF>  整数型</font>"
             + "</td><td> " + kNb + "</td><td colspan=3> " + kEnd + "</table>"},
        {"parameters: name only, flags, flags with remark",
         {".子程序 a", ".参数 x", ".参数 y, 文本型, 参考 数组", ".参数 z, 整数型, 可空, 说明"},
         routineA + kParamHead + "<tr bgcolor=#FFFFFF><td>  x" + kSep + kNb + kSep + kSep + kSep + kSep + kEnd
             + "<tr bgcolor=#FFFFFF><td>  y" + kSep + "<font color=#0000FF>  文本型</font>" + kSep + kTick + kSep + kNb
             + kSep + kTick + kSep + kNb + kEnd + "<tr bgcolor=#FFFFFF><td>  z" + kSep
             + "<font color=#0000FF>  整数型</font>" + kSep + kNb + kSep + kTick + kSep + kNb + kSep
             + "<font color=#008000>  说明</font>" + kEnd + "</table>"},
        {"locals after parameters close the routine table; static and array columns",
         {".子程序 a", ".参数 x, 整数型", ".局部变量 s, 整数型, 静态, \"10\", 计数", ".局部变量 t, 文本型, , \"0\""},
         routineA + kParamHead + "<tr bgcolor=#FFFFFF><td>  x" + kSep + "<font color=#0000FF>  整数型</font>" + kSep
             + kSep + kSep + kSep + kEnd + "</table>" + kLocalsOpen + kRow + " s" + kSep
             + "<font color=#0000FF> 整数型</font>" + kSep + kTick + kSep + "10" + kSep
             + "<font color=#008000> 计数</font>" + kEnd + kRow + " t" + kSep + "<font color=#0000FF> 文本型</font>"
             + kSep + " " + kSep + "0" + kSep + kNb + kEnd + "</table>"},
        {"data types with members; a second type closes the first",
         {".数据类型 点, 公开, 坐标", "    .成员 x, 整数型, 传址, \"2\", 横", "    .成员 y", ".数据类型 空, 私有"},
         "<br />" + kTab + kTypeHead + kRow + " 点" + kSep + kTick2 + "</td><td colspan=3>"
             + "<font color=#008000> 坐标</font>" + kEnd + kMemberHead + kRow + " x" + kSep
             + "<font color=#0000FF> 整数型</font>" + kSep + kTick2 + kSep + "2" + kSep + " 横" + kEnd + kRow + " y"
             + kSep + kNb + kSep + kSep + kSep + kEnd + "</table><br />" + kTab + kTypeHead + kRow + " 空" + kSep
             + kTick2 + "</td><td colspan=3>" + kNb + kEnd + kMemberHead + "</table>"},
        {"member without 传址 leaves its cell empty",
         {".数据类型 点", "    .成员 x, 整数型, , \"2\""},
         "<br />" + kTab + kTypeHead + kRow + " 点" + kSep + kNb + "</td><td colspan=3>" + kEnd + kMemberHead + kRow
             + " x" + kSep + "<font color=#0000FF> 整数型</font>" + kSep + kSep + "2" + kSep + kNb + kEnd + "</table>"},
        {"constants split at comma and blank; value loses its quotes",
         {".常量 圆周率, \"3.14\", 公开, 备注", ".常量 名称, \"a, b\""},
         "<br />" + kTab + kConstHead + kRow + " 圆周率" + kSep + "3.14" + kSep + kTick2 + kSep
             + "<font color=#008000>备注</font>" + kEnd + kRow + " 名称" + kSep + kSep + kSep + kNb + kEnd
             + "</table>"},
        {"DLL command with every column and its parameters",
         {".DLL命令 取窗口, 整数型, \"user32.dll\", \"FindWindowA\", 公开, 查找", "    .参数 类名",
          "    .参数 标题, 文本型", "    .参数 句柄, 整数型, 传址 数组, 说明"},
         "<br />" + dllHead + kRow2 + "<font color=#000080> 取窗口</font>" + kSep + "<font color=#0000FF> 整数型</font>"
             + kSep + kTick2 + "</td><td colspan=2>" + "<font color=#008000> 查找</font>" + kEnd + dllFile
             + "<font color=maroon>user32.dll</font>" + kEnd + dllEntry + "<font color=maroon>FindWindowA</font>" + kEnd
             + dllParamHead + kRow + " 类名" + kSep + kNb + kSep + kSep + kSep + kEnd + kRow + " 标题" + kSep
             + "<font color=#0000FF> 文本型</font>" + kSep + kNb + kSep + kNb + kSep + kEnd + kRow + " 句柄" + kSep
             + "<font color=#0000FF> 整数型</font>" + kSep + kTick2 + kSep + kTick2 + kSep
             + "<font color=#008000> 说明</font>" + kEnd + "</table>"},
        {"DLL command with a name only; a second one closes the first",
         {".DLL命令 甲", ".DLL命令 乙, 整数型"},
         "<br />" + dllHead + kRow2 + "<font color=#000080> 甲</font>" + kSep + kNb + kSep + "</td><td colspan=2>"
             + kEnd + dllFile + kEnd + dllEntry + kEnd + dllParamHead + "</table><br />" + dllHead + kRow2
             + "<font color=#000080> 乙</font>" + kSep + "<font color=#0000FF> 整数型</font>" + kSep
             + "</td><td colspan=2>" + kEnd + dllFile + kNb + kEnd + dllEntry + kEnd + dllParamHead + "</table>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EcodeHtmlRenderer renderer;
        EXPECT_TRUE(renderer.load(lines(c.source), 0));
        // Sections without a main part lose their leading "<br />".
        QString expected = c.expected;
        // The renderer drops the "<br />" that would stand before the first section, so cases that
        // begin with a data type, constant or DLL command start without it.
        if (expected.startsWith("<br />"))
            expected.remove(0, 6);
        EXPECT_EQ(renderer.html(false), expected);
    }
}

TEST(EcodeHtmlRenderer, CodeLineKinds)
{
    const QString head = ".子程序 a\r\n";
    // Teal marks text literals, green comments and blue block keywords.
    const QString teal = "<font color=#008080>";
    const QString green = "<font color=#008000>";
    const QString blue = "<font color=#0000FF>";
    struct CodeCase {
        const char* name;
        QString line;
        QString row;
    } cases[] = {
        {"plain statement keeps its indent as blanks", "    a ＝ 1", code("&nbsp;&nbsp;&nbsp;&nbsp;a&nbsp;＝&nbsp;1")},
        {"ampersand, angle brackets and quotes are escaped", "b ＝ a < 2 & c > \"&lt;\"",
         code("b&nbsp;＝&nbsp;a&nbsp;&lt;&nbsp;2&nbsp;&amp;&nbsp;c&nbsp;&gt;&nbsp;&quot;&amp;lt;&quot;")},
        {"text literals in teal", "信息框 (“你 好”, 0, “标题”)",
         code("信息框&nbsp;(" + teal + "“你&nbsp;好”</font>,&nbsp;0,&nbsp;" + teal + "“标题”</font>)")},
        {"an unclosed literal stays plain", "a ＝ “abc", code("a&nbsp;＝&nbsp;“abc")},
        {"statement with literal and trailing comment", "a ＝ “x” ' 注释",
         code("a&nbsp;＝&nbsp;" + teal + "“x”</font>&nbsp;&#39;" + green + "&nbsp;注释</font>")},
        {"comment follows the last quote mark", "a ＝ 1 'b' 说明",
         code("a&nbsp;＝&nbsp;1&nbsp;&#39;b&#39;" + green + "&nbsp;说明</font>")},
        {"comment line", "  ' 说明 “x”",
         code(green + "&nbsp;&nbsp;&#39;&nbsp;说明&nbsp;" + teal + "“x”</font></font>")},
        {"dot comment line", ".' 说明", code(green + ".&#39;&nbsp;说明</font>")},
        {"如果真 without its dot in blue", ".如果真 (a ＝ 1)", code(blue + "如果真&nbsp;</font>(a&nbsp;＝&nbsp;1)")},
        {"indented 否则 and 如果结束", "    .否则", code("&nbsp;&nbsp;&nbsp;&nbsp;" + blue + "否则</font>")},
        {"block line with literal and comment", ".判断开始 (s ＝ “x”)  ' 选择",
         code(blue + "判断开始&nbsp;</font>(s&nbsp;＝&nbsp;" + teal + "“x”</font>)&nbsp;&nbsp;&#39;" + green
              + "&nbsp;选择</font>")},
        {"every keyword in the line turns blue once", ".计次循环首 (3, i) .计次循环尾 ()",
         code(blue + "计次循环首&nbsp;</font>(3,&nbsp;i)&nbsp;" + blue + "计次循环尾&nbsp;</font>()")},
        {"a line of blanks gives an empty row", "    ", "<tr><td height=22>&nbsp;</td></tr>"},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EcodeHtmlRenderer renderer;
        // The "x" line opens the code table, so the line under test is always the second code row.
        EXPECT_TRUE(renderer.load(head + "x\r\n" + c.line + "\r\n", 0));
        const QString html = renderer.html(false);
        const qsizetype codeStart = html.indexOf(kCodeOpen);
        ASSERT_GE(codeStart, 0);
        // Only what follows the code table's opening is compared; "x" comes first and the tested
        // row second.
        EXPECT_EQ(html.mid(codeStart + kCodeOpen.size()), code("x") + c.row + "</table>");
    }
}

// Whatever the source holds, a real HTML reader shows it as written: every kind of line,
// with the characters HTML gives a meaning.
TEST(EcodeHtmlRenderer, EveryTextShowsAsWrittenInAnHtmlReader)
{
    // Holds a bare ampersand, a tag, an entity already written out and both quote marks. Each
    // field gets its own leading word so every place in the source can be found on its own in the
    // shown text.
    const QString odd = "a&b<i>&lt;\"q\"'s";
    const QStringList source = {
        ".程序集 集" + odd + ", 基" + odd + ", , 注" + odd,
        ".程序集变量 变" + odd + ", 类" + odd + ", , \"数" + odd + "\", 备" + odd,
        ".子程序 子" + odd + ", 整数型, 公开, 说" + odd,
        ".参数 参" + odd + ", 文本型, 参考, 明" + odd,
        ".局部变量 局" + odd + ", 文本型, , \"1\", 记" + odd,
        "码 ＝ “字" + odd + "” ' 评" + odd,
        ".如果真 (条" + odd + ")",
        ".数据类型 型" + odd + ", 公开, 述" + odd,
        "    .成员 员" + odd + ", 整数型, , \"2\", 解" + odd,
        ".常量 常" + odd + ", \"值" + odd + "\", 公开, 附" + odd,
        ".DLL命令 令" + odd + ", 整数型, \"库" + odd + "\", \"入" + odd + "\", 公开, 叙" + odd,
        "    .参数 数" + odd + ", 整数型, 传址, 讲" + odd,
    };
    EcodeHtmlRenderer renderer;
    ASSERT_TRUE(renderer.load(lines(source), 0));
    QTextDocument document;
    document.setHtml(renderer.html(false));
    // &nbsp; reads back as U+00A0, so it is turned into a blank before the words are matched.
    const QString shown = document.toPlainText().replace(QChar(0xA0), ' ');
    for (const char* word : {"集", "基", "注", "变", "类", "数", "备", "子", "说", "参", "明", "局", "记", "码 ＝ “字",
                             "评", "条", "型", "述", "员", "解", "常", "值", "附", "令", "库", "入", "叙", "讲"}) {
        EXPECT_TRUE(shown.contains(QString::fromUtf8(word) + odd)) << word << "\n" << shown.toStdString();
    }
    // If "&lt;" from the source were left unescaped, a reader would show it as "<".
    EXPECT_FALSE(shown.contains("a&b<i><\"")) << "an entity of the source was read as one";
}

TEST(EcodeHtmlRenderer, VersionAndEmptyLinesProduceNothing)
{
    // A version line and blank lines give nothing, as does a renderer that never loaded anything.
    EXPECT_EQ(render(".版本 2\r\n\r\n\r\n"), "");
    EXPECT_EQ(render(""), "");
    EcodeHtmlRenderer fresh;
    EXPECT_EQ(fresh.html(false), "");
}

TEST(EcodeHtmlRenderer, SupportLibrariesListedAfterEverythingElse)
{
    const QString html
        = render(lines({".版本 2", ".支持库 krnln", ".支持库  spec ", ".支持库 nosuchlib", ".子程序 a", "b ()"}));
    const QString libs = kLibHead + kRow + "krnln</td><td><font color=#008000>(系统核心支持库)</font></td></tr>" + kRow
                         + "spec</td><td><font color=#008000>(特殊功能支持库)</font></td></tr>" + kRow
                         + "nosuchlib</td><td><font color=red>(未知的支持库)</font></td></tr></table>";
    // The library block always comes last, after "</table><br />".
    EXPECT_TRUE(html.endsWith("</table><br />" + libs)) << qPrintable(html);
    // Alone, the library block starts the page.
    EXPECT_EQ(render(".支持库 krnln\r\n"),
              kLibHead + kRow + "krnln</td><td><font color=#008000>(系统核心支持库)</font></td></tr></table>");
}

TEST(EcodeHtmlRenderer, SectionsJoinInFixedOrder)
{
    // Sections are given in the reverse of their output order, to show the order comes from the
    // renderer and not from the source.
    const QString html
        = render(lines({".支持库 iext", ".常量 c, \"1\"", ".DLL命令 d", ".数据类型 t", ".子程序 a", "b ()"}));
    const qsizetype main = html.indexOf("子程序名");
    const qsizetype types = html.indexOf("数据类型名");
    const qsizetype dlls = html.indexOf("DLL命令名");
    const qsizetype consts = html.indexOf("常量名称");
    const qsizetype libs = html.indexOf("本程序使用的支持库列表");
    EXPECT_TRUE(html.startsWith(kTab + kRoutineHead));
    EXPECT_TRUE(main < types && types < dlls && dlls < consts && consts < libs) << qPrintable(html);
    // Types, DLL commands and constants each start with "<br />" and a table; the library head is
    // 300 wide, so it does not match kTab and is not counted.
    EXPECT_EQ(html.count("<br />" + kTab), 3);
}

TEST(EcodeHtmlRenderer, CreditFooterOnlyWhenAskedAndNotFatal)
{
    EcodeHtmlRenderer renderer;
    renderer.load(".子程序 a\r\n", 0);
    const QString plain = renderer.html(false);
    const QString credited = renderer.html(true);
    ASSERT_TRUE(credited.startsWith(plain));
    // The footer is exactly what html(true) adds after the plain page.
    const QString footer = credited.mid(plain.size());
    EXPECT_TRUE(
        footer.startsWith("<br /><table width=300 border=0 cellpadding=4 cellspacing=1 bgcolor=#999999 "
                          "style='font-size: 9pt;color: #000000;'><tr style='background-color:#E6EDE4;color: green;'>"
                          "<td colspan=2><font face=Webdings color=red>i</font></td></tr><tr bgcolor=#FFFFFF>"
                          "<td>墨川码坊</td><td>"));
    EXPECT_TRUE(footer.contains("target=_blank"));
    EXPECT_TRUE(footer.contains("<font color=#0000FF>"));
    EXPECT_TRUE(footer.endsWith("</td></tr></table>"));

    // With nothing else the footer starts the page.
    renderer.load("", 0);
    // With an empty source the footer is the whole page, without its leading "<br />" (6
    // characters).
    EXPECT_EQ(renderer.html(true), footer.mid(6));

    // A code line with no routine before it is fatal, and a fatal page never gets the footer.
    renderer.load("a ()\r\n", 0);
    EXPECT_TRUE(renderer.fatal());
    EXPECT_EQ(renderer.html(true), renderer.html(false));
}

TEST(EcodeHtmlRenderer, FatalLinesStopTheConversion)
{
    struct FatalCase {
        const char* name;
        QStringList source;
        int line;
    } cases[] = {
        {"second assembly", {".程序集 甲", ".子程序 a", ".程序集 乙", "never"}, 3},
        {"assembly variable before any assembly", {".程序集变量 x, 整数型"}, 1},
        {"member before any data type", {".常量 c, \"1\"", "    .成员 x, 整数型"}, 2},
        {"DLL parameter before any DLL command", {"    .参数 x, 整数型"}, 1},
        {"code line before any routine", {".版本 2", "", "a ＝ 1"}, 3},
        {"global variable declaration", {".子程序 a", ".全局变量 g, 整数型", "b ()"}, 2},
        {"dot line that is no block keyword", {".子程序 a", "    .如果真结束了吗", "    .循环 ()"}, 3},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.name);
        EcodeHtmlRenderer renderer;
        EXPECT_FALSE(renderer.load(lines(c.source), 0));
        EXPECT_TRUE(renderer.fatal());
        EXPECT_EQ(renderer.fatalLine(), c.line);
        const QString html = renderer.html(false);
        EXPECT_TRUE(html.startsWith(kErrorBox));
        // Lines after the fatal one are not rendered.
        EXPECT_FALSE(html.contains("never"));
        // The message fatalMessage returns is the text inside the error box.
        EXPECT_TRUE(kErrorBox.contains(EcodeHtmlRenderer::fatalMessage()));
    }
}

TEST(EcodeHtmlRenderer, FatalKeepsWhatCameBeforeButDropsLibraries)
{
    EcodeHtmlRenderer renderer;
    // The constant and the routine's first code line come before the fatal global variable, so
    // they stay; "c ()" after it and the library block are dropped.
    renderer.load(lines({".支持库 krnln", ".常量 c, \"1\"", ".子程序 a", "b ()", ".全局变量 g", "c ()"}), 0);
    const QString html = renderer.html(false);
    const QString main = kErrorBox + kTab + kRoutineHead + kRow + "<font color=#000080>  a</font>" + kSep
                         + "</td><td> </td><td colspan=3> " + kEnd + kCodeOpen + code("b&nbsp;()");
    EXPECT_EQ(html, main + "</table><br />" + kTab + kConstHead + kRow + " c" + kSep + "1" + kSep + kNb + kSep + kEnd
                        + "</table>");
}

TEST(EcodeHtmlRenderer, FatalOnTheLastLineStillClosesTables)
{
    // Even when the fatal line is the last one, the open code table still gets its "</table>".
    const QString html = render(lines({".子程序 a", "b ()", ".全局变量 g"}));
    EXPECT_TRUE(html.startsWith(kErrorBox));
    EXPECT_TRUE(html.endsWith(code("b&nbsp;()") + "</table>"));
}

TEST(EcodeHtmlRenderer, DeclarationsOnlySkipsLocalsCodeBlanksAndLibraries)
{
    const QStringList source
        = {".版本 2", ".支持库 krnln", ".程序集 集1", ".子程序 a, , 公开", ".参数 x, 整数型", ".局部变量 y, 整数型",
           "    ",    ".全局变量 g",   "b ()",        ".子程序 c"};
    EcodeHtmlRenderer renderer;
    // With declarations only, the global variable that is fatal in full view is passed over, and
    // load succeeds.
    EXPECT_TRUE(renderer.load(lines(source), 1));
    const QString html = renderer.html(false);
    EXPECT_TRUE(html.contains("集1"));
    EXPECT_TRUE(html.contains("  x"));
    EXPECT_FALSE(html.contains("变量名"));
    EXPECT_FALSE(html.contains("height=22"));
    EXPECT_FALSE(html.contains("支持库列表"));
    // Both routines are described, the second after the skipped global variable and code.
    EXPECT_EQ(html.count("子程序名"), 2);
    // The same source in full view stops at the global variable.
    EXPECT_FALSE(renderer.load(lines(source), 0));
}

TEST(EcodeHtmlRenderer, ReloadDescribesOnlyTheNewSource)
{
    EcodeHtmlRenderer renderer;
    // Fails on the global variable while the assembly and routine are still open.
    renderer.load(lines({".程序集 甲", ".子程序 a", "x ()", ".全局变量 g"}), 0);
    ASSERT_TRUE(renderer.fatal());
    // Open flags from the failed load would make this assembly a second one.
    EXPECT_TRUE(renderer.load(lines({".程序集 乙", ".子程序 b", "y ()"}), 0));
    // A new load must start from nothing: no earlier names, no error box, and the same HTML a
    // fresh renderer gives.
    const QString html = renderer.html(false);
    EXPECT_FALSE(html.contains("甲"));
    EXPECT_FALSE(html.contains(kErrorBox));
    EXPECT_EQ(html, render(lines({".程序集 乙", ".子程序 b", "y ()"})));
}

TEST(EcodeHtmlRenderer, BlankLinesAroundLocals)
{
    // Between the locals and the code a blank line closes the locals table with a small gap.
    QString html = render(lines({".子程序 a", ".局部变量 i, 整数型", "    ", "x ()"}));
    // A blank line right after the locals closes the locals table and adds a gap table 5 high. The
    // code table then opens on its own, without a leading "</table>".
    qsizetype codeStart = html.indexOf(kCodeTable);
    ASSERT_GE(codeStart, 0);
    EXPECT_TRUE(html.left(codeStart).endsWith(kNb + kSep + kSep + kEnd
                                              + "</table><table border=0><tr><td height=5></td></tr></table>"));

    // Once the code has begun the locals table is closed already: a blank line is only an
    // empty row and the rest of the code stays in the same table.
    html = render(lines({".子程序 a", ".局部变量 i, 整数型", "x ()", "    ", "y ()"}));
    codeStart = html.indexOf(kCodeOpen);
    ASSERT_GE(codeStart, 0);
    EXPECT_EQ(html.mid(codeStart + kCodeOpen.size()),
              code("x&nbsp;()") + "<tr><td height=22>&nbsp;</td></tr>" + code("y&nbsp;()") + "</table>");
}

TEST(EcodeHtmlRenderer, DeclarationTextCannotOpenTags)
{
    // Quotes, tags and remarks from declarations must all come out escaped, so no tag from the
    // source reaches the page.
    const QString html = render(lines({".常量 标签, \"<b>\", , <i>注释</i>", ".子程序 <x>, 文本型"}));
    EXPECT_FALSE(html.contains("<b>"));
    EXPECT_FALSE(html.contains("<i>"));
    EXPECT_FALSE(html.contains("<x>"));
    EXPECT_TRUE(html.contains("&lt;b&gt;"));
    EXPECT_TRUE(html.contains("&lt;i&gt;注释&lt;/i&gt;"));
}

TEST(EcodeHtmlRenderer, LibraryTable)
{
    EcodeHtmlRenderer renderer;
    const QStringList& titles = renderer.libraryTitles();
    // 88 entries of the form name=title; every title is non-empty and the name set also has 88
    // members, so no name repeats.
    ASSERT_EQ(titles.size(), 88);
    QSet<QString> names;
    for (const QString& entry : titles) {
        const qsizetype eq = entry.indexOf('=');
        ASSERT_GT(eq, 0) << qPrintable(entry);
        EXPECT_FALSE(entry.mid(eq + 1).isEmpty()) << qPrintable(entry);
        names.insert(entry.left(eq));
    }
    EXPECT_EQ(names.size(), 88);
    for (const char* row :
         {"krnln=系统核心支持库", "spec=特殊功能支持库", "iext=扩展界面支持库一", "HtmlView=超文本浏览框支持库",
          "CodeStyleEdit=代码编辑框支持库", "cncnv=文字编码转换支持库"})
        EXPECT_TRUE(titles.contains(QString::fromUtf8(row))) << row;
    // Pinning the first and last entries catches a change of order as well as of content.
    EXPECT_EQ(titles.first().left(11), "BmpOperate=");
    EXPECT_EQ(titles.last().left(10), "YunMDIWnd=");
}

} // namespace

namespace {

// The code view does not close a table when the next one starts (a browser does), so every
// table must be closed explicitly, once, and none may sit inside another.
TEST(EcodeHtmlRenderer, TablesAreClosedOnceAndNeverNested)
{
    // The composer snippet, a file with every kind of declaration, a routine with no code, and a
    // fatal line part way through. Each is rendered in both views.
    const QStringList sources[] = {
        kGetSnippet,
        {".程序集 集1", ".程序集变量 a, 整数型", ".子程序 甲", ".局部变量 i, 整数型", "x ()", "    ", ".子程序 乙",
         ".参数 p", ".子程序 丙", "y ()", ".数据类型 t", "    .成员 m", ".DLL命令 d", "    .参数 q", ".常量 c, \"1\""},
        {".子程序 甲", ".子程序 乙", ".局部变量 i, 整数型"},
        {".子程序 甲", ".局部变量 i, 整数型", "x ()", ".全局变量 g", "y ()"},
    };
    for (const QStringList& source : sources) {
        for (int declarationsOnly : {0, 1}) {
            SCOPED_TRACE(source.join(" / ").toStdString());
            const QString html = render(lines(source), declarationsOnly);
            int depth = 0;
            for (qsizetype at = 0; at < html.size(); ++at) {
                // Every "<table" counts, the small gap tables included, and depth must stay
                // between 0 and 1 at each position.
                if (QStringView(html).mid(at).startsWith(u"<table"))
                    ++depth;
                else if (QStringView(html).mid(at).startsWith(u"</table>"))
                    --depth;
                ASSERT_GE(depth, 0) << "closed twice at " << at;
                ASSERT_LE(depth, 1) << "nested at " << at;
            }
            EXPECT_EQ(depth, 0);
        }
    }

    // In the view itself the composer's snippet is a row of tables: the routine, a small gap,
    // its seven locals and the code.
    QTextDocument document;
    document.setHtml(render(lines(kGetSnippet)));
    QList<QTextTable*> tables;
    // The root frame's children are the top-level tables, and none may hold a frame of its own.
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(frame))
            tables.append(table);
        EXPECT_TRUE(frame->childFrames().isEmpty());
    }
    // Four tables: the routine (heading and one row), the gap (one row), the locals (heading and
    // seven rows) and the code.
    ASSERT_EQ(tables.size(), 4);
    EXPECT_EQ(tables[0]->rows(), 2);
    EXPECT_EQ(tables[1]->rows(), 1);
    EXPECT_EQ(tables[2]->rows(), 8);
    // One row per code line: the snippet's 20 lines less its 10 declaration lines.
    EXPECT_EQ(tables[3]->rows(), kGetSnippet.size() - 10);
}

} // namespace
