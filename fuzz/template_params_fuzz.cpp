// The call template of a chosen function: built from any code text and any name without
// crashing, and always of the form "NAME (PARAMETERS)" with the parameters taken from
// between a "(" and the next ")" of one line. Also the scan for function definitions that
// orders the function list.
#include "script/procedure_collection.h"
#include "script/script_console.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // The first line names the function, the rest is the code.
    const qsizetype split = input.indexOf(u'\n');
    const QString name = split < 0 ? input : input.left(split);
    const QString code = split < 0 ? QString() : input.mid(split + 1);

    const QString parameters = callTemplateParameters(code);
    if (!parameters.isEmpty() && !code.contains(u'(' + parameters + u')'))
        std::abort();
    if (parameters.contains(u')'))
        std::abort();

    const qsizetype at = findFunctionDeclaration(code, name);
    if (at >= 0 && code.mid(at, 9 + name.size()).compare(QStringLiteral("function ") + name, Qt::CaseInsensitive) != 0)
        std::abort();

    const CallTemplate t = ScriptConsole::FillCallTemplate(name, code);
    if (t.findText != QStringLiteral("function ") + name)
        std::abort();
    if (!t.expression.startsWith(name + QStringLiteral(" (")) || !t.expression.endsWith(u')'))
        std::abort();
    const QString inner = t.expression.mid(name.size() + 2, t.expression.size() - name.size() - 3);
    if (inner.contains(u'\r') || inner.contains(u'\n') || inner.contains(u')'))
        std::abort();
    // The scan that orders a script's functions points only at "function" keywords.
    const QHash<QString, qsizetype> offsets = functionDefinitionOffsets(code);
    for (auto it = offsets.cbegin(); it != offsets.cend(); ++it) {
        if (it.key().isEmpty() || it.value() < 0 || QStringView(code).mid(it.value(), 8) != u"function")
            std::abort();
    }
    return 0;
}
