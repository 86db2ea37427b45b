#pragma once

#include "script/beautify_lexer_p.h"
#include "script/beautify_script.h"

#include <QString>

// What BeautifyScript promises for every text, JavaScript or not: the result keeps every
// character that is not a blank, in order; its line breaks are CR LF and nothing else; and
// formatting the result again gives the same text. The fuzz target and the tests check
// each result with this one function. (Time and memory are bounded by the beautifier's own
// limits, which the fuzzer's time-out and memory limit watch.)

namespace beautify {

// The blanks a result may add, drop or change: the language's white space and line
// terminators, and the carriage returns of CR LF.
inline bool isBlankForLayout(char16_t c)
{
    return c == u'\r' || isNewlineChar(c) || isSpaceChar(c);
}

// Empty when result, the beautifier's result for input, keeps the promises above; otherwise
// which one it breaks, in a few words.
inline QString beautifyPropertyFailure(const QString& input, const QString& result)
{
    // Every non-blank character of the input, in order, and no other.
    qsizetype i = 0;
    qsizetype o = 0;
    for (;;) {
        while (i < input.size() && isBlankForLayout(input[i].unicode()))
            ++i;
        while (o < result.size() && isBlankForLayout(result[o].unicode()))
            ++o;
        if (i == input.size() || o == result.size())
            break;
        if (input[i] != result[o])
            return QStringLiteral("character %1 of the input (U+%2) became U+%3 at %4 of the result")
                .arg(i)
                .arg(input[i].unicode(), 4, 16, QLatin1Char('0'))
                .arg(result[o].unicode(), 4, 16, QLatin1Char('0'))
                .arg(o);
        ++i;
        ++o;
    }
    if (i != input.size())
        return QStringLiteral("the result lost the input from character %1 on").arg(i);
    if (o != result.size())
        return QStringLiteral("the result added text at character %1").arg(o);
    for (qsizetype k = 0; k < result.size(); ++k) {
        const bool cr = result[k] == u'\r';
        const bool lf = result[k] == u'\n';
        if ((cr && (k + 1 >= result.size() || result[k + 1] != u'\n')) || (lf && (k == 0 || result[k - 1] != u'\r')))
            return QStringLiteral("a line break other than CR LF at character %1 of the result").arg(k);
    }
    if (BeautifyScript(result) != result)
        return QStringLiteral("a second pass changed the result");
    return {};
}

} // namespace beautify
