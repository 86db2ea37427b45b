/*
 * Turns source text of a line-oriented language into an HTML page: load() takes the text one
 * CRLF-separated line at a time, matches each line's leading prefix to a handler and appends HTML
 * to one of several string sections, and html() joins those sections afterwards. Routines with
 * their parameters, locals and code rows go into a main section kept as a row of top-level tables.
 * Data types, DLL commands and constants each build a section of their own, and library lines
 * build a list looked up in the title table. Flags in m_open record which tables are open, so each
 * handler knows whether to add a header row, close the previous table, or stop the load as fatal
 * at the current line. load() must run before html(); both, like fatal() and fatalLine(), check
 * the owning thread.
 */
#include "http/ecode_html_renderer.h"

#include "http/ecode_library_titles_p.h"
#include "http/param_table.h"

#include <array>

namespace {

// The table opening shared by every declaration table.
const QString kTab = QStringLiteral(
    "<table border=0 cellpadding=4 cellspacing=1 bgcolor=#999999 style='font-size: 9pt;color: #000000;'>");
// Opens a white body row and its first cell; kRow2 differs only by an extra blank inside the tag,
// which HTML reads the same way.
const QString kRow = QStringLiteral("<tr bgcolor=#FFFFFF><td>");
const QString kRow2 = QStringLiteral("<tr  bgcolor=#FFFFFF><td>");
const QString kSep = QStringLiteral("</td><td>");
const QString kEnd = QStringLiteral("</td></tr>");
const QString kNb = QStringLiteral("&nbsp;");
// Ticks mark a flag that is set: kTick centres it in its cell, while kTick2 leaves it at the left.
const QString kTick = QStringLiteral("<font color=maroon><b><center>√</center></b></font>");
const QString kTick2 = QStringLiteral("<font color=maroon><b>√</b></font>");
const QString kNavy = QStringLiteral("<font color=#000080>");
const QString kBlue = QStringLiteral("<font color=#0000FF>");
const QString kGreen = QStringLiteral("<font color=#008000>");
// The forms ending in Sp put a blank after the tag, ahead of the cell text.
const QString kNavySp = QStringLiteral("<font color=#000080> ");
const QString kBlueSp = QStringLiteral("<font color=#0000FF> ");
const QString kGreenSp = QStringLiteral("<font color=#008000> ");
const QString kFontEnd = QStringLiteral("</font>");
const QString kTeal = QStringLiteral("<font color=#008080>");

// Markers put around keywords and text literals before blanks are turned into &nbsp;
// (the font tags themselves hold blanks, so they go in last).
const QString kKeywordMark = QStringLiteral("###color###");
const QString kKeywordEndMark = QStringLiteral("###color_end###");
const QString kLiteralMark = QStringLiteral("###char_color###");
const QString kLiteralEndMark = QStringLiteral("###char_color_end###");

// Code lines go into this borderless table, one fixed-height row (kCodeRow) per line.
const QString kCodeTable = QStringLiteral(
    "<table border=0 cellpadding=0 cellspacing=0 bgcolor=#FFFFFF style='font-size: 9pt;color: #000000;font-family: 宋体;'>");
const QString kCodeRow = QStringLiteral("<tr><td height=22>");

// Shown above the partial output when load() stops on a line it cannot place.
const QString kFatalText = QStringLiteral(
    "转换过程中遇到致命错误，请检查代码的完整性，建议直接从易语言IDE中复制代码进行转换，请不要手动编辑代码，以免产生转换错误！");

const QString kCreditLink = QStringLiteral(
    "<a href=\"https://lanzhou.example.org/\" target=_blank><font color=#0000FF>lanzhou.example.org</font></a>");

// Declaration lines keep at most this much after their prefix, as the IDE's own lines do.
constexpr int kMaxRest = 999;

// Prefixes that route a line to its handler in load(); the member and DLL parameter prefixes begin
// with four blanks, so only indented lines match them.
const QString kPrefixAssembly = QStringLiteral(".程序集 ");
const QString kPrefixAssemblyVar = QStringLiteral(".程序集变量 ");
const QString kPrefixRoutine = QStringLiteral(".子程序 ");
const QString kPrefixParameter = QStringLiteral(".参数 ");
const QString kPrefixLocal = QStringLiteral(".局部变量 ");
const QString kPrefixDataType = QStringLiteral(".数据类型 ");
const QString kPrefixMember = QStringLiteral("    .成员 ");
const QString kPrefixDll = QStringLiteral(".DLL命令 ");
const QString kPrefixDllParameter = QStringLiteral("    .参数 ");
const QString kPrefixConstant = QStringLiteral(".常量 ");
const QString kPrefixVersion = QStringLiteral(".版本");
const QString kPrefixLibrary = QStringLiteral(".支持库 ");

// Text literals are delimited by these curly quotes, not by ASCII ones, and markLiterals searches
// for them.
const char16_t kOpenQuote = u'“';
const char16_t kCloseQuote = u'”';

// Every text of the source goes into the page through here: a "<" would open a tag, an "&"
// start an entity ("&lt;" in the source must show as written) and a quote end an attribute.
QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Example: a<b & 'c' becomes a&lt;b &amp; &#39;c&#39;. Every other character is copied, so the
    // output is never shorter than the input, which is why the input size is reserved.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The part without its first two and its last character: a blank and a quoted value.
QString strip3(const QString& part)
{
    // Parts of three characters or fewer give an empty text. Example: the part blank, quote, 10,
    // quote has size 5 and gives mid(2, 2) = 10.
    return part.size() > 3 ? part.mid(2, part.size() - 3) : QString();
}

// Drops the quotes around a constant's value: "abc" (size 5) gives abc; parts of two characters or
// fewer give an empty text.
QString withoutEnds(const QString& part)
{
    return part.size() > 2 ? part.mid(1, part.size() - 2) : QString();
}

// The declaration columns rules fill left to right; the first one left unfilled shows a blank.
template <std::size_t N> struct Columns {
    std::array<QString, N> cell;
    std::size_t filled = 0;

    // Indexes must be filled in rising order: filled holds one past the last index written, not
    // how many cells were written.
    void fill(std::size_t index, const QString& text)
    {
        cell[index] = text;
        filled = index + 1;
    }
    // Example with N = 4 and cells 0 and 1 filled: cell 2 becomes &nbsp; and cell 3 stays an empty
    // text.
    void blankFirstUnfilled()
    {
        if (filled < N)
            cell[filled] = kNb;
    }
};

// Used for flag columns, so an unset flag still puts &nbsp; into its cell.
QString tickIf(bool condition, const QString& tick)
{
    return condition ? tick : kNb;
}

// Turns text literals into marked spans. Appends into a fresh text so a line with many
// literals stays linear.
QString markLiterals(const QString& line)
{
    // Example: a“x”b becomes a, kLiteralMark, “x”, kLiteralEndMark, b, with the quotes kept inside
    // the span. An opening quote with no closing one after it ends the scan, and the rest of the
    // line is copied unchanged.
    QString out;
    out.reserve(line.size() + 64);
    qsizetype from = 0;
    while (true) {
        const qsizetype open = line.indexOf(QChar(kOpenQuote), from);
        if (open < 0)
            break;
        const qsizetype close = line.indexOf(QChar(kCloseQuote), open + 1);
        if (close < 0)
            break;
        out += QStringView(line).mid(from, open - from);
        out += kLiteralMark;
        out += QStringView(line).mid(open, close + 1 - open);
        out += kLiteralEndMark;
        from = close + 1;
    }
    out += QStringView(line).mid(from);
    return out;
}

// HTML collapses runs of blanks, so each blank becomes &nbsp; to keep indentation at its width.
QString blanksToNbsp(QString text)
{
    return text.replace(u' ', kNb);
}

QString literalMarksToHtml(QString text)
{
    text.replace(kLiteralMark, kTeal);
    return text.replace(kLiteralEndMark, kFontEnd);
}

// Runs only for lines where block keywords were marked, after the blanks and the literal marks
// have been converted.
QString keywordMarksToHtml(QString text)
{
    text.replace(kKeywordMark, kBlue);
    return text.replace(kKeywordEndMark, kFontEnd);
}

// Writes one code row: when the line holds "'", what follows the last one is the comment,
// shown in green after the code part. The line is the source's text with markers only
// (which hold no character that needs escaping); it is escaped here.
QString codeRow(const QString& line, bool withKeywords)
{
    // The source text is escaped before the marks become tags; escaping afterwards would turn the
    // inserted tags into visible text.
    auto finish = [withKeywords](const QString& text) {
        QString html = literalMarksToHtml(blanksToNbsp(escaped(text)));
        return withKeywords ? keywordMarksToHtml(html) : html;
    };
    // Example: a = 1 ' note splits after its last quote into the code part a = 1 ', which keeps
    // the quote, and the green comment part " note".
    const qsizetype quote = line.lastIndexOf(u'\'');
    if (quote < 0)
        return kCodeRow + finish(line) + kEnd;
    return kCodeRow + finish(line.left(quote + 1)) + kGreen + finish(line.mid(quote + 1)) + kFontEnd + kEnd;
}

const QStringList& blockKeywordList()
{
    // Block keywords recognised in code lines that start with a dot. The trailing blank on some of
    // them stops one from matching another with the same start, as .如果 would otherwise match .如果真
    // and .如果结束.
    static const QStringList keywords = {
        QStringLiteral(".计次循环首 "), QStringLiteral(".计次循环尾 "), QStringLiteral(".判断循环首 "),
        QStringLiteral(".判断循环尾 "), QStringLiteral(".变量循环首 "), QStringLiteral(".变量循环尾 "),
        QStringLiteral(".循环判断首 "), QStringLiteral(".循环判断尾 "), QStringLiteral(".如果 "),
        QStringLiteral(".否则"),        QStringLiteral(".如果结束"),    QStringLiteral(".如果真 "),
        QStringLiteral(".如果真结束"),  QStringLiteral(".判断开始 "),   QStringLiteral(".判断 "),
        QStringLiteral(".默认"),        QStringLiteral(".判断结束"),
    };
    return keywords;
}

} // namespace

// Both lists are copied once per renderer. The library titles arrive as one text of name=title
// entries separated by '|', and codeLine searches them by the name plus '='.
EcodeHtmlRenderer::EcodeHtmlRenderer()
    : m_blockKeywords(blockKeywordList())
    , m_libraryTitles(ecodeLibraryTitleText().split(u'|'))
{
}

EcodeHtmlRenderer::~EcodeHtmlRenderer() = default;
EcodeHtmlRenderer::EcodeHtmlRenderer(const EcodeHtmlRenderer&) = default;
EcodeHtmlRenderer& EcodeHtmlRenderer::operator=(const EcodeHtmlRenderer&) = default;

// Whether the last load() stopped on a line it could not place; fatalLine() gives that line,
// counted from 1.
bool EcodeHtmlRenderer::fatal() const
{
    m_owner.check("EcodeHtmlRenderer");
    return m_fatal;
}

int EcodeHtmlRenderer::fatalLine() const
{
    m_owner.check("EcodeHtmlRenderer");
    return m_fatalLine;
}

// Only the notice text: the same text load() puts above the output on a fatal stop.
QString EcodeHtmlRenderer::fatalMessage()
{
    return kFatalText;
}

const QStringList& EcodeHtmlRenderer::libraryTitles() const
{
    return m_libraryTitles;
}

bool EcodeHtmlRenderer::load(const QString& source, int declarationsOnly)
{
    m_owner.check("EcodeHtmlRenderer");
    const QStringList lines = splitParts(source, QStringLiteral("\r\n"));
    // All state from an earlier load is reset here, so one renderer can be loaded again. A nonzero
    // m_declarationsOnly drops local, code, blank and library lines; parameters are still shown.
    m_declarationsOnly = declarationsOnly;
    m_main.clear();
    m_constants.clear();
    m_types.clear();
    m_dlls.clear();
    m_libraries.clear();
    m_libraryRows.clear();
    m_fatal = false;
    m_fatalLine = 0;
    m_open = OpenFlags();
    m_mainTableOpen = false;

    // Each prefix maps to its handler, and the first match wins. No prefix is the start of
    // another, so the order does not change which one matches: .程序集变量 differs from .程序集 before the
    // blank, and the indented DLL .参数 cannot match the unindented one.
    struct Dispatch {
        const QString* prefix;
        void (EcodeHtmlRenderer::*handler)(const QString&);
    };
    static const Dispatch dispatch[] = {
        {&kPrefixAssembly, &EcodeHtmlRenderer::assembly},
        {&kPrefixAssemblyVar, &EcodeHtmlRenderer::assemblyVariable},
        {&kPrefixRoutine, &EcodeHtmlRenderer::routine},
        {&kPrefixParameter, &EcodeHtmlRenderer::parameter},
        {&kPrefixLocal, &EcodeHtmlRenderer::localVariable},
        {&kPrefixDataType, &EcodeHtmlRenderer::dataType},
        {&kPrefixMember, &EcodeHtmlRenderer::member},
        {&kPrefixDll, &EcodeHtmlRenderer::dllCommand},
        {&kPrefixDllParameter, &EcodeHtmlRenderer::dllParameter},
        {&kPrefixConstant, &EcodeHtmlRenderer::constant},
    };

    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // One-based; setFatal() records this number.
        m_lineNumber = int(i + 1);
        bool handled = false;
        for (const Dispatch& entry : dispatch) {
            if (line.startsWith(*entry.prefix)) {
                (this->*entry.handler)(line);
                handled = true;
                break;
            }
        }
        // Empty lines are skipped outright. Lines of blanks only go to blankLine(), and every
        // other line not matched by a prefix goes to codeLine().
        if (!handled && !line.isEmpty()) {
            if (line.trimmed().isEmpty())
                blankLine(line);
            else
                codeLine(line);
        }
        // On the last line every open section is closed. A fatal stop before that line skips this
        // step, and html() then closes the side sections itself.
        if (i == lines.size() - 1)
            closeOpenTables();
        // The line that set the flag is the last one processed, and its partial output stays in
        // the sections.
        if (m_fatal)
            break;
    }

    // A stop or a routine without code leaves a table open; close it here rather than leave
    // it to the view.
    closeMainTable();
    // On a fatal stop the notice goes in front of the partial main section and no library table is
    // built, so m_libraries stays as it was cleared above.
    if (m_fatal) {
        m_main.prepend(QStringLiteral("<table width=400 border=0 cellpadding=4 cellspacing=1 bgcolor=#999999 "
                                      "style='font-size: 9pt;color: #000000;'><tr style='background-color:#E6EDE4;"
                                      "color: green;'><td colspan=2><font face=Webdings color=red>i</font>")
                       + kFatalText + QStringLiteral("</td></tr></table><br />"));
    } else if (!m_libraryRows.isEmpty()) {
        m_libraries = QStringLiteral("<table width=300 border=0 cellpadding=4 cellspacing=1 bgcolor=#999999 "
                                     "style='font-size: 9pt;color: #000000;'><tr><td bgcolor=#E6EDE4 colspan=2>"
                                     "<font face=Webdings color=red>i</font>本程序使用的支持库列表</td></tr>")
                      + m_libraryRows + QStringLiteral("</table>");
    }
    m_open = OpenFlags();
    return !m_fatal;
}

// Joins the sections in a fixed order: main, data types, DLL commands, constants, libraries, then
// the credit table, which is added only when asked for and when no fatal stop happened. Each side
// section is preceded by <br />, and one still ending inside a table gets its </table> here.
QString EcodeHtmlRenderer::html(bool withCredit) const
{
    m_owner.check("EcodeHtmlRenderer");
    QString tail;
    auto addSection = [&tail](QString section) {
        if (section.isEmpty())
            return;
        if (!section.endsWith(QStringLiteral("</table>")))
            section += QStringLiteral("</table>");
        tail += QStringLiteral("<br />") + section;
    };
    addSection(m_types);
    addSection(m_dlls);
    addSection(m_constants);
    if (!m_libraries.isEmpty())
        tail += QStringLiteral("<br />") + m_libraries;
    if (withCredit && !m_fatal) {
        tail += QStringLiteral("<br /><table width=300 border=0 cellpadding=4 cellspacing=1 bgcolor=#999999 "
                               "style='font-size: 9pt;color: #000000;'><tr style='background-color:#E6EDE4;"
                               "color: green;'><td colspan=2><font face=Webdings color=red>i</font></td></tr>"
                               "<tr bgcolor=#FFFFFF><td>墨川码坊</td><td>")
                + kCreditLink + QStringLiteral("</td></tr></table>");
    }
    // With no main section the tail would start with a line break; remove(0, 6) drops exactly that
    // leading <br />, and it does nothing on an empty tail.
    if (m_main.isEmpty())
        tail.remove(0, 6);
    return m_main + tail;
}

void EcodeHtmlRenderer::closeOpenTables()
{
    // closeMainTable() checks m_mainTableOpen itself, so this flag test only limits when it is
    // called.
    if (m_open.assembly || m_open.assemblyVars || m_open.code)
        closeMainTable();
    if (m_open.type || m_open.members)
        m_types += QStringLiteral("</table>");
    if (m_open.constants)
        m_constants += QStringLiteral("</table>");
    if (m_open.dll)
        m_dlls += QStringLiteral("</table>");
}

// The main section is a row of top-level tables. A browser closes an open table when the next
// one starts and ignores a close with nothing open; the code view does neither and would nest
// the tables instead, so the section is kept well-formed here: exactly what a browser makes
// of it, and the same in every view.
void EcodeHtmlRenderer::openMainTable(const QString& html)
{
    // Any table still open is closed first, so the main section never holds one table inside
    // another, and m_mainTableOpen is true exactly while m_main ends inside an unclosed table.
    closeMainTable();
    m_main += html;
    m_mainTableOpen = true;
}

void EcodeHtmlRenderer::closeMainTable()
{
    if (m_mainTableOpen) {
        m_main += QStringLiteral("</table>");
        m_mainTableOpen = false;
    }
}

void EcodeHtmlRenderer::addMainSpacer(const QString& html)
{
    // Spacers are complete tables, so the main table flag stays cleared after one.
    closeMainTable();
    m_main += html;
}

void EcodeHtmlRenderer::setFatal()
{
    // Only sets the flag and records the line; load() checks the flag after the handler returns
    // and stops there.
    m_fatal = true;
    m_fatalLine = m_lineNumber;
}

namespace {

// What follows a declaration prefix, still starting with the prefix's last blank.
QString restAfter(const QString& line, const QString& prefix)
{
    // Example: for .常量 the prefix has four characters, so the rest starts at index 3, the blank;
    // anything past 999 characters is cut off.
    return line.mid(prefix.size() - 1, kMaxRest);
}

// The comma-separated parts as written: each is escaped where it goes into a cell, after
// its quotes are taken off.
QStringList declarationParts(const QString& line, const QString& prefix)
{
    return splitParts(restAfter(line, prefix), QStringLiteral(","));
}

} // namespace

void EcodeHtmlRenderer::assembly(const QString& line)
{
    // A second assembly line in one source is fatal, because m_open.assembly is not cleared again
    // until the next load().
    if (m_open.assembly) {
        setFatal();
        return;
    }
    m_open.assembly = true;
    openMainTable(kTab
                  + QStringLiteral("<tr style='background-color:#F0F0F0;'><td>程序集名</td><td>基类</td><td>公开</td>"
                                   "<td>备注</td></tr>"));
    const QString rest = restAfter(line, kPrefixAssembly);
    QString name;
    QString base;
    QString remark;
    // Example: a rest of " Main, Base, note" gives the name " Main", the base " Base" between the
    // first two commas, and the remark after the last comma. With one comma the base stays empty
    // and the remark is everything after it; with no comma the whole rest is the name, in navy.
    const qsizetype firstComma = rest.indexOf(u',');
    if (firstComma < 0) {
        name = kNavy + escaped(rest) + kFontEnd;
        remark = kNb;
    } else {
        name = escaped(rest.left(firstComma));
        const qsizetype secondComma = rest.indexOf(u',', firstComma + 1);
        if (secondComma >= 0)
            base = escaped(rest.mid(firstComma + 1, secondComma - firstComma - 1));
        remark = kGreen + escaped(rest.mid(rest.lastIndexOf(u',') + 1)) + kFontEnd;
    }
    // The public column always shows a tick for an assembly.
    m_main += kRow + name + kSep + base + QStringLiteral("</td><td><b><center>√</center></b></td><td>") + remark + kEnd;
}

void EcodeHtmlRenderer::assemblyVariable(const QString& line)
{
    // Needs an assembly line before it, or the load is fatal; the variables' header row is added
    // once, inside the assembly's table.
    if (!m_open.assembly) {
        setFatal();
        return;
    }
    if (!m_open.assemblyVars) {
        m_open.assemblyVars = true;
        m_main += QStringLiteral("<tr style='background-color:#F0F0F0;'><td>变量名</td><td>类型</td><td>数组</td>"
                                 "<td>备注</td></tr>");
    }
    const QStringList parts = declarationParts(line, kPrefixAssemblyVar);
    const qsizetype n = parts.size();
    Columns<4> c;
    c.fill(0, escaped(parts.value(0)));
    if (n >= 2)
        c.fill(1, kBlue + escaped(parts[1]) + kFontEnd);
    // The third part is not shown. The fourth part goes into the third column with its blank and
    // quotes removed.
    if (n >= 4)
        c.fill(2, escaped(strip3(parts[3])));
    if (n > 4)
        c.fill(3, kGreen + escaped(parts[4]) + kFontEnd);
    c.blankFirstUnfilled();
    m_main += kRow2 + c.cell[0] + kSep + c.cell[1] + kSep + c.cell[2] + kSep + c.cell[3] + kEnd;
}

void EcodeHtmlRenderer::routine(const QString& line)
{
    // m_open.assembly stays set for the rest of the load, so every routine, not only the first one
    // after the assembly, closes the main table and adds a break here.
    if (m_open.assembly || m_open.assemblyVars) {
        closeMainTable();
        m_main += QStringLiteral("<br />");
    }
    // The previous routine's table, or its locals or code table, is closed and its flags are
    // reset; the extra break is added only when that routine had no code table.
    if (m_open.routine) {
        closeMainTable();
        if (!m_open.code)
            m_main += QStringLiteral("<br />");
        m_open.locals = false;
        m_open.code = false;
        m_open.params = false;
    }
    m_open.routine = true;
    openMainTable(kTab
                  + QStringLiteral("<tr style='background-color:#E6EDE4;'><td>子程序名</td><td>返回值类型</td>"
                                   "<td>公开</td><td colspan=3>备注</td></tr>"));
    const QString rest = restAfter(line, kPrefixRoutine);
    Columns<4> c;
    // Without a comma the whole rest is the name, and the other cells stay empty, without the
    // &nbsp; that blankFirstUnfilled would add.
    if (!rest.contains(u',')) {
        c.fill(0, kNavySp + escaped(rest) + kFontEnd);
    } else {
        const QStringList parts = declarationParts(line, kPrefixRoutine);
        const qsizetype n = parts.size();
        c.fill(0, kNavySp + escaped(parts.value(0)) + kFontEnd);
        if (n >= 2)
            c.fill(1, kBlueSp + escaped(parts[1]) + kFontEnd);
        if (n >= 3)
            c.fill(2, tickIf(parts[2].contains(QStringLiteral("公开")), kTick));
        if (n > 3)
            c.fill(3, kGreenSp + escaped(parts[3]) + kFontEnd);
        c.blankFirstUnfilled();
    }
    m_main += kRow + c.cell[0] + kSep + c.cell[1] + QStringLiteral("</td><td> ") + c.cell[2]
              + QStringLiteral("</td><td colspan=3> ") + c.cell[3] + kEnd;
}

void EcodeHtmlRenderer::parameter(const QString& line)
{
    // Parameters outside a routine are dropped quietly rather than treated as fatal.
    if (!m_open.routine)
        return;
    if (!m_open.params) {
        m_open.params = true;
        m_main += QStringLiteral("<tr style='background-color:#E6EDE4;'><td>参数名</td><td>类型</td><td>参考</td>"
                                 "<td>可空</td><td>数组</td><td>备注</td></tr>");
    }
    const QStringList parts = declarationParts(line, kPrefixParameter);
    const qsizetype n = parts.size();
    std::array<QString, 6> c;
    c[0] = escaped(parts.value(0));
    if (n >= 2)
        c[1] = kBlueSp + escaped(parts[1]) + kFontEnd;
    else
        c[1] = kNb;
    // The three flag columns all come from the third part, each ticked when that part contains its
    // column's header word. With fewer than three parts these four cells stay empty.
    if (n >= 3) {
        c[2] = tickIf(parts[2].contains(QStringLiteral("参考")), kTick);
        c[3] = tickIf(parts[2].contains(QStringLiteral("可空")), kTick);
        c[4] = tickIf(parts[2].contains(QStringLiteral("数组")), kTick);
        c[5] = n > 3 ? kGreenSp + escaped(parts[3]) + kFontEnd : kNb;
    }
    m_main += QStringLiteral("<tr bgcolor=#FFFFFF><td> ") + c[0] + kSep + c[1] + kSep + c[2] + kSep + c[3] + kSep + c[4]
              + kSep + c[5] + kEnd;
}

void EcodeHtmlRenderer::localVariable(const QString& line)
{
    // Locals are skipped in declarations-only mode and outside a routine.
    if (m_declarationsOnly != 0 || !m_open.routine)
        return;
    // The first local after the parameters ends the routine table. The locals then get a table of
    // their own after a 3-pixel spacer.
    if (m_open.params) {
        closeMainTable();
        m_open.params = false;
    }
    if (!m_open.locals) {
        addMainSpacer(QStringLiteral("<table border=0><tr><td height=3></td></tr></table>"));
        openMainTable(kTab
                      + QStringLiteral("<tr style='background-color:#D9E3F0;'><td>变量名</td><td>类型</td>"
                                       "<td>静态</td><td>数组</td><td>备注</td></tr>"));
        m_open.locals = true;
    }
    const QStringList parts = declarationParts(line, kPrefixLocal);
    const qsizetype n = parts.size();
    Columns<5> c;
    c.fill(0, escaped(parts.value(0)));
    if (n >= 2)
        c.fill(1, kBlue + escaped(parts[1]) + kFontEnd);
    // The static column shows a tick when the part holds 静态, and otherwise shows the part's own
    // text.
    if (n >= 3)
        c.fill(2, parts[2].contains(QStringLiteral("静态")) ? kTick : escaped(parts[2]));
    if (n >= 4)
        c.fill(3, escaped(strip3(parts[3])));
    if (n > 4)
        c.fill(4, kGreen + escaped(parts[4]) + kFontEnd);
    c.blankFirstUnfilled();
    m_main += kRow + c.cell[0] + kSep + c.cell[1] + kSep + c.cell[2] + kSep + c.cell[3] + kSep + c.cell[4] + kEnd;
}

void EcodeHtmlRenderer::dataType(const QString& line)
{
    // A new data type closes the previous type's table and adds a break, so each type gets its own
    // table.
    if (m_open.type || m_open.members) {
        m_types += QStringLiteral("</table><br />");
        m_open.type = false;
        m_open.members = false;
    }
    if (!m_open.type) {
        m_types += kTab
                   + QStringLiteral("<tr style='background-color:#E6EDE4;'><td>数据类型名</td><td>公开</td>"
                                    "<td colspan=3>备注</td></tr>");
        m_open.type = true;
    }
    const QStringList parts = declarationParts(line, kPrefixDataType);
    const qsizetype n = parts.size();
    const QString c1 = escaped(parts.value(0));
    // The public column is ticked whenever a second part exists, whatever its text. The remark
    // cell is &nbsp; with exactly two parts and an empty text with one.
    const QString c2 = n >= 2 ? kTick2 : kNb;
    const QString c3 = n >= 3 ? kGreen + escaped(parts[2]) + kFontEnd : (n == 2 ? kNb : QString());
    // The member header row is written straight after the type row, even for a type that has no
    // members.
    m_types += kRow + c1 + kSep + c2 + QStringLiteral("</td><td colspan=3>") + c3 + kEnd
               + QStringLiteral("<tr style='background-color:#E6EDE4;'><td>成员名</td><td>类型</td><td>传址</td>"
                                "<td>数组</td><td>备注</td></tr>");
}

void EcodeHtmlRenderer::member(const QString& line)
{
    // A member line with no data type before it is fatal.
    if (!m_open.type) {
        setFatal();
        return;
    }
    m_open.members = true;
    const QStringList parts = declarationParts(line, kPrefixMember);
    const qsizetype n = parts.size();
    Columns<5> c;
    c.fill(0, escaped(parts.value(0)));
    if (n >= 2)
        c.fill(1, kBlue + escaped(parts[1]) + kFontEnd);
    if (n >= 3)
        c.fill(2, parts[2].contains(QStringLiteral("传址")) ? kTick2 : QString());
    if (n >= 4)
        c.fill(3, escaped(strip3(parts[3])));
    // Unlike the other remark columns, the member remark is not coloured.
    if (n > 4)
        c.fill(4, escaped(parts[4]));
    c.blankFirstUnfilled();
    m_types += kRow + c.cell[0] + kSep + c.cell[1] + kSep + c.cell[2] + kSep + c.cell[3] + kSep + c.cell[4] + kEnd;
}

void EcodeHtmlRenderer::constant(const QString& line)
{
    // All constants share one table, opened by the first constant and closed on the last line.
    if (!m_open.constants) {
        m_constants += kTab
                       + QStringLiteral("<tr style='background-color:#E6EDE4;'><td>常量名称</td><td>常量值</td>"
                                        "<td>公开</td><td>备注</td></tr>");
        m_open.constants = true;
    }
    // Split on a comma followed by a blank, unlike the other declarations, so a comma with no
    // blank after it stays inside a value. The first part keeps the prefix's blank, and the value
    // loses its first and last character through withoutEnds.
    const QStringList raw = splitParts(restAfter(line, kPrefixConstant), QStringLiteral(", "));
    const qsizetype n = raw.size();
    Columns<4> c;
    c.fill(0, escaped(raw.value(0)));
    if (n >= 2)
        c.fill(1, escaped(withoutEnds(raw[1])));
    if (n >= 3)
        c.fill(2, raw[2].contains(QStringLiteral("公开")) ? kTick2 : QString());
    if (n > 3)
        c.fill(3, kGreen + escaped(raw[3]) + kFontEnd);
    c.blankFirstUnfilled();
    m_constants += kRow + c.cell[0] + kSep + c.cell[1] + kSep + c.cell[2] + kSep + c.cell[3] + kEnd;
}

void EcodeHtmlRenderer::dllCommand(const QString& line)
{
    // Each DLL command gets a table of its own; the previous one is closed with a break after it.
    if (m_open.dll) {
        m_dlls += QStringLiteral("</table><br />");
        m_open.dll = false;
    }
    m_open.dll = true;
    const QStringList parts = declarationParts(line, kPrefixDll);
    const qsizetype n = parts.size();
    const QString maroon = QStringLiteral("<font color=maroon>");
    // name, return type, library file, entry name, public, remark
    Columns<6> c;
    c.fill(0, kNavy + escaped(parts.value(0)) + kFontEnd);
    if (n >= 2)
        c.fill(1, kBlue + escaped(parts[1]) + kFontEnd);
    if (n >= 3)
        c.fill(2, maroon + escaped(strip3(parts[2])) + kFontEnd);
    if (n >= 4)
        c.fill(3, maroon + escaped(strip3(parts[3])) + kFontEnd);
    if (n >= 5)
        c.fill(4, parts[4].contains(QStringLiteral("公开")) ? kTick2 : QString());
    if (n > 5)
        c.fill(5, kGreen + escaped(parts[5]) + kFontEnd);
    c.blankFirstUnfilled();
    // Cells are not laid out in the order they were filled: name, return type, public and remark
    // form the first row, the library file (cell 2) and the entry name (cell 3) each get a
    // full-width row, and the parameter header follows.
    m_dlls += kTab
              + QStringLiteral("<tr style='background-color:#E6EDE4;'><td>DLL命令名</td><td>返回值数据类型</td>"
                               "<td>公开</td><td colspan=3>备注</td></tr>")
              + kRow2 + c.cell[0] + kSep + c.cell[1] + kSep + c.cell[4] + QStringLiteral("</td><td colspan=2>")
              + c.cell[5] + kEnd
              + QStringLiteral("<tr style='background-color:#E6EDE4;'><td colspan=5>DLL库文件名</td></tr>"
                               "<tr bgcolor=#FFFFFF><td colspan=5>")
              + c.cell[2] + kEnd
              + QStringLiteral("<tr style='background-color:#E6EDE4;'><td colspan=5>在DLL库中对应命令名</td></tr>"
                               "<tr bgcolor=#FFFFFF><td colspan=5>")
              + c.cell[3] + kEnd
              + QStringLiteral("<tr style='background-color:#E6EDE4;'><td>参数名</td><td>类型</td><td>传址</td>"
                               "<td>数组</td><td>备注</td></tr>");
}

void EcodeHtmlRenderer::dllParameter(const QString& line)
{
    // Needs a DLL command before it, or the load is fatal. That command's table stays open for
    // parameter rows until the next DLL command or the last line.
    if (!m_open.dll) {
        setFatal();
        return;
    }
    const QStringList parts = declarationParts(line, kPrefixDllParameter);
    const qsizetype n = parts.size();
    std::array<QString, 5> c;
    c[0] = escaped(parts.value(0));
    c[1] = n >= 2 ? kBlue + escaped(parts[1]) + kFontEnd : kNb;
    // Example: with two parts the flag cells are &nbsp; and the remark cell is empty; with one
    // part all three cells stay empty.
    if (n >= 3) {
        c[2] = tickIf(parts[2].contains(QStringLiteral("传址")), kTick2);
        c[3] = tickIf(parts[2].contains(QStringLiteral("数组")), kTick2);
        c[4] = n > 3 ? kGreen + escaped(parts[3]) + kFontEnd : kNb;
    } else if (n == 2) {
        c[2] = kNb;
        c[3] = kNb;
    }
    m_dlls += kRow + c[0] + kSep + c[1] + kSep + c[2] + kSep + c[3] + kSep + c[4] + kEnd;
}

void EcodeHtmlRenderer::codeLine(const QString& line)
{
    if (m_declarationsOnly != 0)
        return;
    // Version lines produce no output.
    if (line.startsWith(kPrefixVersion))
        return;
    if (line.startsWith(kPrefixLibrary)) {
        // The name is everything after the prefix, trimmed. It is looked up as an entry starting
        // with name=, the first match wins, and an unknown name still gets a row, in red.
        const QString name = line.mid(kPrefixLibrary.size() - 1).trimmed();
        QString title;
        bool known = false;
        const QString key = name + u'=';
        for (const QString& entry : m_libraryTitles) {
            if (entry.startsWith(key)) {
                title = entry.mid(key.size());
                known = true;
                break;
            }
        }
        // Library rows are only collected here; load() wraps them into their table at the end, and
        // only when no fatal stop happened.
        m_libraryRows += kRow + escaped(name)
                         + (known ? QStringLiteral("</td><td><font color=#008000>(") + escaped(title)
                                        + QStringLiteral(")</font></td></tr>")
                                  : QStringLiteral("</td><td><font color=red>(未知的支持库)</font></td></tr>"));
        return;
    }
    if (!m_open.code) {
        // Code outside any routine is fatal.
        if (!m_open.routine) {
            setFatal();
            return;
        }
        // This ends the locals table (or the routine table) for good, so the locals table
        // counts as closed from here on.
        closeMainTable();
        openMainTable(kCodeTable);
        m_open.code = true;
        m_open.locals = false;
    }

    // Literals are marked first. The markers hold no quote and no blank, so the trimming and the
    // comment split below see the line as written.
    QString text = markLiterals(line);

    const QString trimmed = text.trimmed();
    // A line whose first non-blank text is a quote, or a dot followed by a quote, is a whole-line
    // comment, shown in green with no split.
    if (trimmed.startsWith(u'\'') || trimmed.startsWith(QStringLiteral(".'"))) {
        m_main += kCodeRow + kGreen + literalMarksToHtml(blanksToNbsp(escaped(text))) + kFontEnd + kEnd;
        return;
    }
    // Lines that do not start with a dot are plain statements: they get the comment split but no
    // keyword colouring.
    if (!trimmed.startsWith(u'.')) {
        m_main += codeRow(text, false);
        return;
    }
    bool keywordFound = false;
    // Each keyword's first occurrence is wrapped in marks with its dot dropped, so .如果 x shows 如果
    // in blue. A dotted line that matches none of the keywords is fatal.
    for (const QString& keyword : m_blockKeywords) {
        const qsizetype at = text.indexOf(keyword);
        if (at < 0)
            continue;
        text.replace(at, keyword.size(), kKeywordMark + keyword.mid(1) + kKeywordEndMark);
        keywordFound = true;
    }
    if (!keywordFound) {
        setFatal();
        return;
    }
    m_main += codeRow(text, true);
}

void EcodeHtmlRenderer::blankLine(const QString&)
{
    if (m_declarationsOnly != 0)
        return;
    // Inside code, a blank line becomes an empty row of the same 22-pixel height.
    if (m_open.code)
        m_main += QStringLiteral("<tr><td height=22>&nbsp;</td></tr>");
    // A blank line also ends the locals table, with a 5-pixel spacer after it, so the next local
    // starts a new table.
    if (m_open.locals) {
        closeMainTable();
        addMainSpacer(QStringLiteral("<table border=0><tr><td height=5></td></tr></table>"));
        m_open.locals = false;
    }
}
