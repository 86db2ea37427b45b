#include "script/script_snippet.h"

#include "convert/ecode_literal.h"

QStringList scriptSnippetPlaceholders(const QString& expression)
{
    QStringList names;
    qsizetype open = expression.indexOf(u'{');
    while (open >= 0) {
        const qsizetype close = expression.indexOf(u'}', open + 1);
        if (close < 0)
            break;
        names.append(expression.mid(open + 1, close - open - 1));
        open = expression.indexOf(u'{', close + 1);
    }
    return names;
}

QString buildScriptSnippet(const QString& expression)
{
    const QStringList names = scriptSnippetPlaceholders(expression);
    QString code = QStringLiteral(".版本 2\r\n\r\n.子程序 JS计算, 变体型\r\n");
    for (const QString& name : names)
        code += QStringLiteral(".参数 ") + name + QStringLiteral(", 文本型\r\n");
    code += QStringLiteral(".局部变量 js, _Jscript\r\n.局部变量 result, 变体型\r\n.局部变量 str, 文本型\r\n\r\n"
                           "js.SetLanguage (“JScript”)\r\njs.ExecuteStatement (“此处常量值”)\r\n");
    code += QStringLiteral("str=") + ecodeTextLiteral(expression) + QStringLiteral("\r\n");
    for (const QString& name : names) {
        code += QStringLiteral("str = 子文本替换 (str, ") + ecodeTextLiteral(QLatin1Char('{') + name + QLatin1Char('}'))
                + QStringLiteral(", ") + name + QStringLiteral(", , , 真)\r\n");
    }
    code += QStringLiteral("result ＝ js.Eval (str)\r\n返回 (result)");
    return code;
}
