#include "script/beautify_output_p.h"

#include "convert/huge_pages.h"

#include <algorithm>

namespace beautify {

Output::Output(View baseIndent, std::size_t expected) : m_base(baseIndent)
{
    grow(qsizetype(expected));
    m_lines.reserve(expected / 24 + 16);
    adviseHugePages(m_data, std::size_t(m_text.size()) * sizeof(char16_t));
    adviseHugePages(m_lines.data(), m_lines.capacity() * sizeof(Line));
    m_lines.push_back(Line{});
}

void Output::removeIndent(std::int32_t from)
{
    for (std::size_t i = std::size_t(from); i < m_lines.size(); ++i) {
        if (m_lines[i].indent > 0)
            --m_lines[i].indent;
    }
}

bool Output::code(qsizetype limit, QString* result)
{
    trim(true);
    const qsizetype textSize = m_size;
    const char16_t* text = m_data;
    qsizetype total = 0;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (i > 0)
            total += 2;
        if (line.items == 0)
            continue;
        total += line.align + (line.indent >= 0 ? qsizetype(m_base.size()) + line.indent * 4 : 0);
        const qsizetype end = i + 1 < m_lines.size() ? m_lines[i + 1].start : textSize;
        total += end - line.start + std::count(text + line.start, text + end, u'\n');
    }
    if (total > limit)
        return false;
    grow(total);
    m_text.truncate(total);
    char16_t* out = m_data;
    qsizetype w = total;
    for (std::size_t i = m_lines.size(); i-- > 0;) {
        const Line& line = m_lines[i];
        if (line.items > 0) {
            const qsizetype end = i + 1 < m_lines.size() ? m_lines[i + 1].start : textSize;
            // Line feeds inside a line (comments, templates) are rare: most lines move whole.
            if (std::find(out + line.start, out + end, u'\n') == out + end) {
                w -= end - line.start;
                std::memmove(out + w, out + line.start, std::size_t(end - line.start) * sizeof(char16_t));
            } else {
                for (qsizetype k = end; k-- > line.start;) {
                    const char16_t c = out[k];
                    out[--w] = c;
                    if (c == u'\n')
                        out[--w] = u'\r';
                }
            }
            qsizetype spaces = line.align + (line.indent > 0 ? line.indent * 4 : 0);
            while (spaces-- > 0)
                out[--w] = u' ';
            if (line.indent >= 0) {
                for (std::size_t k = m_base.size(); k-- > 0;)
                    out[--w] = m_base[k];
            }
        }
        if (i > 0) {
            out[--w] = u'\n';
            out[--w] = u'\r';
        }
    }
    *result = std::move(m_text);
    return true;
}

} // namespace beautify
