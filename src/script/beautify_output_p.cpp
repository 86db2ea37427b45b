/*
 * Turns the formatter's lines into the final text: each non-empty line gets the base indent, four
 * spaces per level and its alignment, and every break, including line feeds inside a line's text,
 * becomes CR LF. finish trims the trailing empty lines and returns the length; copyTo and write
 * both walk the same pieces, so their text has that length.
 */
#include "script/beautify_output_p.h"

#include <algorithm>
#include <iterator>

namespace beautify {

Output::Output(View baseIndent, std::size_t expected)
    : m_base(baseIndent)
{
    grow(expected);
    // About one line per 24 expected characters, plus a margin.
    m_lines.reserve(expected / 24 + 16);
    // There is always at least one line, so back() and current() are valid.
    m_lines.push_back(Line {});
}

void Output::removeIndent(std::int32_t from)
{
    for (std::size_t i = std::size_t(from); i < m_lines.size(); ++i) {
        if (m_lines[i].indent > 0)
            --m_lines[i].indent;
    }
}

std::ptrdiff_t Output::finish()
{
    trim(true);
    std::ptrdiff_t total = 0;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (i > 0)
            total += 2;
        if (line.items == 0)
            continue;
        // A line with indent -1 gets neither base nor levels; base "  ", indent 3, align 1 gives 2
        // + 12 + 1 = 15.
        total += line.align + (line.indent >= 0 ? std::ptrdiff_t(m_base.size()) + line.indent * 4 : 0);
        // A line's text runs to the next line's start, or to m_size for the last line.
        const std::ptrdiff_t end = i + 1 < m_lines.size() ? m_lines[i + 1].start : m_size;
        total += end - line.start;
    }
    // Line feeds inside a line become CR LF too.
    return total + m_lineFeeds;
}

template <typename Put> void Output::pieces(Put put) const
{
    static constexpr char16_t kSpaces[] = u"                                                                ";
    constexpr std::ptrdiff_t kSpacesSize = std::ptrdiff_t(std::size(kSpaces)) - 1;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (i > 0)
            put(View(u"\r\n", 2));
        if (line.items == 0)
            continue;
        if (line.indent >= 0)
            put(m_base);
        // Runs longer than kSpaces go out in several pieces.
        for (std::ptrdiff_t spaces = line.align + (line.indent > 0 ? line.indent * 4 : 0); spaces > 0;
             spaces -= kSpacesSize)
            put(View(kSpaces, std::size_t(std::min(spaces, kSpacesSize))));
        const std::ptrdiff_t end = i + 1 < m_lines.size() ? m_lines[i + 1].start : m_size;
        View text(m_data + line.start, std::size_t(end - line.start));
        // Only lines with counted line feeds are searched; each one becomes CR LF, as finish
        // counted.
        for (std::size_t lf = line.lineFeeds > 0 ? text.find(u'\n') : View::npos; lf != View::npos;
             lf = text.find(u'\n')) {
            put(text.substr(0, lf));
            put(View(u"\r\n", 2));
            text = text.substr(lf + 1);
        }
        put(text);
    }
}

void Output::copyTo(char16_t* out) const
{
    pieces([&out](View piece) {
        std::memcpy(out, piece.data(), piece.size() * sizeof(char16_t));
        out += piece.size();
    });
}

void Output::write(const std::function<void(View)>& write) const
{
    constexpr std::size_t kChunk = 32 * 1024;
    HugeArray<char16_t> chunk;
    chunk.reserve(kChunk);
    std::size_t used = 0;
    auto flush = [&](bool all) {
        // The first half of a surrogate pair waits for its second half.
        std::size_t n = used;
        // A chunk ending in a high surrogate writes all but that character, which memmove then
        // brings to the front.
        if (!all && n > 0 && chunk[n - 1] >= 0xD800 && chunk[n - 1] <= 0xDBFF)
            --n;
        write(View(chunk.data(), n));
        std::memmove(chunk.data(), chunk.data() + n, (used - n) * sizeof(char16_t));
        used -= n;
    };
    pieces([&](View piece) {
        while (!piece.empty()) {
            const std::size_t n = std::min(piece.size(), kChunk - used);
            std::memcpy(chunk.data() + used, piece.data(), n * sizeof(char16_t));
            used += n;
            piece = piece.substr(n);
            if (used == kChunk)
                flush(false);
        }
    });
    if (used > 0)
        flush(true);
}

} // namespace beautify
