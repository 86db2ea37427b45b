#include "script/beautify_script.h"

#include "script/beautify_layout_pass.h"

#include <algorithm>
#include <string>

// BeautifyScript with Qt's strings, on the formatter's passes (beautify_layout_pass.h).

namespace {

using beautify::LayoutPass;
using beautify::View;

// Passes over its own result that text breaking the language's rules gets to settle on a
// layout that a further pass keeps; one that still changes comes back as it stands.
constexpr int kSettlePasses = 4;

View viewOf(const QString& text)
{
    return View(reinterpret_cast<const char16_t*>(text.constData()), std::size_t(text.size()));
}

// One pass of the formatter over text with line feeds only. False when the text nests too
// deeply or its layout would be too large.
bool formatOnce(View src, QString* result, bool* irregular)
{
    const LayoutPass pass(src);
    *irregular = pass.irregular();
    if (!pass.laidOut())
        return false;
    QString laidOut(qsizetype(pass.size()), Qt::Uninitialized);
    pass.copyTo(reinterpret_cast<char16_t*>(laidOut.data()));
    *result = std::move(laidOut);
    return true;
}

} // namespace

QString BeautifyScript(const QString& source, bool* formatted)
{
    std::u16string storage;
    const View src = beautify::withLineFeeds(viewOf(source), &storage);
    QString result;
    bool irregular = false;
    bool done = formatOnce(src, &result, &irregular);
    // Text that breaks the language's rules has no layout to agree with; what it must have
    // is a layout that a second pass keeps. Its result is formatted again until a pass
    // changes nothing.
    if (done && irregular) {
        done = false;
        for (int pass = 0; pass < kSettlePasses && !done; ++pass) {
            std::u16string again;
            QString next;
            bool ignored = false;
            if (!formatOnce(beautify::withLineFeeds(viewOf(result), &again), &next, &ignored))
                break;
            done = next == result;
            result = std::move(next);
        }
    }
    if (formatted)
        *formatted = done;
    if (done)
        return result;
    // Given back as it stands, with the line breaks of every result. Whatever decided that
    // depends on nothing but the text with its line breaks made line feeds, which this
    // result gives back: formatting it again gives it again.
    result = QString();
    result.reserve(qsizetype(src.size()) + qsizetype(std::count(src.begin(), src.end(), u'\n')));
    for (const char16_t c : src) {
        if (c == u'\n')
            result.append(u'\r');
        result.append(QChar(c));
    }
    return result;
}

namespace beautify {

void beautifyScriptTo(const QString& source, const std::function<void(std::u16string_view)>& write, bool* formatted)
{
    std::u16string storage;
    const View src = withLineFeeds(viewOf(source), &storage);
    {
        const LayoutPass pass(src);
        if (pass.laidOut() && !pass.irregular()) {
            if (formatted)
                *formatted = true;
            pass.write(write);
            return;
        }
    }
    // Text that needs more than one pass, or none, goes the way of every result.
    const QString result = BeautifyScript(source, formatted);
    write(viewOf(result));
}

} // namespace beautify
