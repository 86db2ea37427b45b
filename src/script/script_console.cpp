/*
 * Turns ScriptHost calls into the log text, function list and call templates that the script page
 * shows, and every log line ends in CR LF. LoadScript sets the language, resets the host and runs
 * the code, then at once reads the thread's last-call status, puts any console output first and
 * adds a success line or an error block. RunExpression does the same for one expression and adds a
 * type line and the value. m_procedures keeps the names from the last successful load and is
 * returned when a load fails; FillCallTemplate works on the code text alone.
 */
#include "script/script_console.h"

#include "script/script_host.h"

namespace {

const QString kIndent = QStringLiteral("             "); // 13 blanks before the error fields
const QString kValueIndent = QStringLiteral("              "); // 14 blanks before a result value

// The editor's notion of a word character: letters, digits, "_" and everything beyond ASCII.
bool isWordChar(QChar c)
{
    // Every code point from 0x80 up counts as a word character, so a name followed by a non-ASCII
    // letter is not a whole-word match.
    return c.isLetterOrNumber() || c == u'_' || c.unicode() >= 0x80;
}

QString typeLine(VariantKind kind)
{
    switch (kind) {
    case VariantKind::Number:
        return QStringLiteral("----> 返回类型：整数型\r\n");
    case VariantKind::Text:
        return QStringLiteral("----> 返回类型：文本型\r\n");
    case VariantKind::Boolean:
        return QStringLiteral("----> 返回类型：逻辑性\r\n");
    case VariantKind::Date:
        return QStringLiteral("----> 返回类型：日期型\r\n");
    case VariantKind::ErrorValue:
        return QStringLiteral("----> 返回类型：错误值型\r\n");
    case VariantKind::NumberArray:
        return QStringLiteral("----> 返回类型：数值数组\r\n");
    case VariantKind::TextArray:
        return QStringLiteral("----> 返回类型：文本数组\r\n");
    case VariantKind::BooleanArray:
        return QStringLiteral("----> 返回类型：逻辑数组\r\n");
    case VariantKind::DateArray:
        return QStringLiteral("----> 返回类型：日期数组\r\n");
    case VariantKind::ObjectArray:
        return QStringLiteral("----> 返回类型：对象数组\r\n");
    case VariantKind::ErrorValueArray:
        return QStringLiteral("----> 返回类型：错误值数组\r\n");
    case VariantKind::VariantArray:
        return QStringLiteral("----> 返回类型：变体数组\r\n");
    // Empty, Object and any kind not listed land here, so the log gets no type line for them.
    default:
        return QString(); // Other prints no type line
    }
}

} // namespace

ScriptConsole::ScriptConsole(ScriptHost& host)
    : m_host(host)
{
}

void ScriptConsole::applySettings(const ScriptSettings& settings)
{
    m_host.setBrowserEnvironment(settings.browser);
    // An empty user agent falls back to the host's default, and any limit below 1 is passed as -1.
    m_host.setUserAgent(settings.userAgent.isEmpty() ? ScriptHost::defaultUserAgent() : settings.userAgent);
    m_host.SetTimeout(settings.timeLimitMs > 0 ? settings.timeLimitMs : -1);
}

QString ScriptConsole::consoleLines(const ScriptConsoleOutput& output)
{
    QString lines;
    for (const ScriptConsoleMessage& m : output.messages) {
        QString text = m.text;
        // CR LF is first folded to LF so the next step does not make it CR CR LF; a lone CR is
        // left as is. Example: "a\r\nb" becomes "a\nb" and then "a\r\nb".
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\n', QStringLiteral("\r\n"));
        lines += QStringLiteral("----> console.") + m.level + QStringLiteral("：") + text + QStringLiteral("\r\n");
    }
    // Messages the host did not keep are reported as a single count line.
    if (output.dropped > 0)
        lines += QStringLiteral("----> console：另有 %1 条输出超出上限，未显示\r\n").arg(output.dropped);
    return lines;
}

QString ScriptConsole::debugLine(const QString& label, const QString& value)
{
    return label + value + QStringLiteral("\r\n");
}

QString ScriptConsole::errorBlock(const QString& firstLabel, const ScriptError& error)
{
    // The description stays on the label's line, and the number, line, column and code follow on
    // their own indented lines.
    return debugLine(firstLabel, error.Description()) + kIndent + QStringLiteral("错误号：")
           + QString::number(error.Number()) + QStringLiteral("\r\n")
           + debugLine(kIndent + QStringLiteral("行："), QString::number(error.Line()))
           + debugLine(kIndent + QStringLiteral("字符："), QString::number(error.Column()))
           + debugLine(kIndent + QStringLiteral("代码："), error.Text());
}

ScriptLoadResult ScriptConsole::LoadScript(const QString& code)
{
    ScriptLoadResult result;
    m_host.SetLanguage(QStringLiteral("JScript"));
    m_host.Reset();
    m_host.ExecuteStatement(code);
    // Read at once: the status belongs to the most recent call on this thread.
    const bool loaded = ScriptHost::GetLastErrorText().isEmpty();
    // Console output is taken on both paths and comes before the success line or the error block.
    result.log = consoleLines(m_host.takeConsoleOutput());
    if (loaded) {
        result.loaded = true;
        result.log += QStringLiteral("----> 代码加载成功！\r\n");
        result.procedures = ListProcedures();
        return result;
    }
    const ScriptError error = m_host.GetError();
    result.log += errorBlock(QStringLiteral("----> 发生错误："), error);
    // The engine counts lines from 1, the editor from 0: the caret goes to the line the
    // error names, not the one below it.
    result.caretLine = error.Line() > 0 ? error.Line() - 1 : 0;
    // A failed load leaves m_procedures untouched and returns the list from the last successful
    // load.
    result.procedures = m_procedures;
    return result;
}

QStringList ScriptConsole::ListProcedures()
{
    const ProcedureCollection collection = m_host.GetProcedures();
    QStringList names;
    // Items are numbered from 1 through Count.
    for (int i = 1; i <= collection.Count(); ++i)
        names.append(collection.Item(i).property(QStringLiteral("name")));
    m_procedures = names;
    return names;
}

QString ScriptConsole::RunExpression(const QString& expression)
{
    const Variant result = m_host.Eval(expression);
    // Read at once: the status belongs to the most recent call on this thread.
    const bool failed = !ScriptHost::GetLastErrorText().isEmpty();
    const QString console = consoleLines(m_host.takeConsoleOutput());
    const VariantKind kind = result.kind();
    // An object result shows success with no type line and no value. An empty result without a
    // failure goes to the next branch, where typeLine adds nothing for Empty, so only the indented
    // empty value follows.
    if (kind == VariantKind::Object)
        return console + QStringLiteral("----> 执行成功\r\n");
    // A function called for its effect gives no value without failing; the error fields would
    // be those of some earlier failure, so it shows as an empty value of its kind.
    if (kind != VariantKind::Empty || !failed)
        return console + QStringLiteral("----> 执行成功\r\n") + typeLine(kind) + kValueIndent + result.toText()
               + QStringLiteral("\r\n");
    // Reached only for an empty result together with a failure status. A non-empty result is shown
    // as a success even when the status holds a failure text.
    return console + QStringLiteral("----> 执行出错\r\n")
           + errorBlock(QStringLiteral("---> 发生错误："), m_host.GetError());
}

qsizetype findFunctionDeclaration(const QString& code, const QString& name)
{
    // Only a single blank between "function" and the name is matched.
    const QString needle = QStringLiteral("function ") + name;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = code.indexOf(needle, from, Qt::CaseInsensitive);
        if (at < 0)
            return -1;
        const qsizetype end = at + needle.size();
        const bool startsWord = at == 0 || !isWordChar(code[at - 1]);
        // The end check also passes when the needle's own last character is not a word character.
        // Example: for "foo" in "function foobar(); function foo()", the hit at 0 is followed by
        // "b" and skipped, and 19 is returned.
        const bool endsWord = end >= code.size() || !isWordChar(code[end]) || !isWordChar(code[end - 1]);
        if (startsWord && endsWord)
            return at;
        // Resumes one past the rejected hit, so overlapping matches are still tried.
        from = at + 1;
    }
}

QString callTemplateParameters(const QString& line)
{
    const qsizetype open = line.indexOf(u'(');
    if (open < 0)
        return {};
    const qsizetype close = line.indexOf(u')', open + 1);
    if (close < 0)
        return {};
    // Example: "function add(a, b) {" gives "a, b". Parameters spread over several lines give an
    // empty string, since their ")" is not on this line.
    return line.mid(open + 1, close - open - 1);
}

CallTemplate ScriptConsole::FillCallTemplate(const QString& name, const QString& code)
{
    CallTemplate result;
    result.findText = QStringLiteral("function ") + name;
    // A name that is not found gives -1, which is clamped to 0, so the template takes the
    // parameters of the code's first line.
    const qsizetype at = std::max<qsizetype>(findFunctionDeclaration(code, name), 0);
    qsizetype lineStart = at;
    // Finds the bounds of the line that holds the declaration, stopping at either CR or LF.
    while (lineStart > 0 && code[lineStart - 1] != u'\n' && code[lineStart - 1] != u'\r')
        --lineStart;
    qsizetype lineEnd = at;
    while (lineEnd < code.size() && code[lineEnd] != u'\n' && code[lineEnd] != u'\r')
        ++lineEnd;
    // Example: the name "add" with the line "function add(a, b) {" gives "add (a, b)".
    result.expression = name + QStringLiteral(" (") + callTemplateParameters(code.mid(lineStart, lineEnd - lineStart))
                        + QStringLiteral(")");
    return result;
}
