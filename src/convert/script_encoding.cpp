#include "convert/script_encoding_p.h"

#include "convert/ansi.h"

#include <QRegularExpression>

#include <array>

namespace scriptenc {
namespace {

// The three encoded forms of each plain character: tab, then " " to DEL without "<", ">" and
// "@" (those three, CR and LF are written as "@" escapes instead). Which of the three forms a
// character takes depends on its position in the block, through kPick.
constexpr const char* kForms[94] = {
    "7id",  "~,P",  "Ze\"", "ErJ", ":[a",  "yf^",  "Yu]",  "'L[", "vEB", "cv`",    "b*#", "MCe",     "Q3_", "SB~",
    "R O",  " cR",  "&Jz",  "TZ!", "q8F",  "+y ",  "f2&",  "*Wc", "Xl*", "\x7F+v", "{FG", "0R%",     "1O,", "l=)",
    "Ipi",  "x{'",  "_Qg",  ")zb", "$~A",  "/;Z",  "9Gf",  "3A2", "ows", "!VM",    "u_C", "(&q",     "Bx9", "Fn|",
    "JdS",  "\\tH", "Hg1",  "6}r", "Khn",  "}5p",  "]\"I", "jU?", "P:K", "i`j",    "#j.", "\tq\x7F", "po(", "eI5",
    "t\\}", ",]$",  "w'-",  "DYT", "?%7",  "m|{",  "|#=",  "Cml", "8(4", "^1m",    "[9N", "n\x7F+",  "W60", "LTo",
    "44t",  "rbk",  "%NL",  "V03", "s^V",  "hs:",  "U\tx", "GKW", "2aw", "5$;",    ".MD", "dk/",     "ODY", ";!E",
    "-7\\", "ASh",  "aX6",  "zHX", "\".y", "`P\t", "k-u",  "N)8", "=?U", "g/Q",
};

constexpr int kPick[64] = {
    0, 1, 2, 0, 1, 2, 1, 2, 2, 1, 2, 1, 0, 2, 1, 2, 0, 2, 1, 2, 0, 0, 1, 2, 2, 1, 0, 2, 1, 2, 2, 1,
    0, 0, 2, 1, 2, 1, 2, 0, 2, 0, 0, 1, 2, 0, 2, 1, 0, 2, 1, 2, 0, 0, 1, 2, 2, 0, 0, 1, 2, 0, 2, 1,
};

const char kBlockStart[] = "#@~^";
const char kBlockEnd[] = "^#~@";
const char kStartEncodeMarker[] = "//**Start Encode**";

bool isTableCharacter(char16_t c)
{
    return c == u'\t' || (c >= 0x20 && c <= 0x7F && c != u'<' && c != u'>' && c != u'@');
}

struct Tables {
    // encoded[form][plain] and plain[form][encoded]; 0 where a character is not in the tables.
    std::array<std::array<char16_t, 128>, 3> encoded {};
    std::array<std::array<char16_t, 128>, 3> plain {};
};

const Tables& tables()
{
    static const Tables built = [] {
        Tables t;
        int row = 0;
        for (char16_t c = 0; c < 128; ++c) {
            if (!isTableCharacter(c))
                continue;
            for (int form = 0; form < 3; ++form) {
                const char16_t e = char16_t(quint8(kForms[row][form]));
                t.encoded[form][c] = e;
                t.plain[form][e] = c;
            }
            ++row;
        }
        return t;
    }();
    return built;
}

// The 32-bit value as the format writes it: the Base64 text of its four bytes,
// little-endian, which is always six digits and "==".
QString numberField(quint32 value)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const quint8 b0 = quint8(value), b1 = quint8(value >> 8), b2 = quint8(value >> 16), b3 = quint8(value >> 24);
    QString out;
    out += QLatin1Char(alphabet[b0 >> 2]);
    out += QLatin1Char(alphabet[((b0 & 3) << 4) | (b1 >> 4)]);
    out += QLatin1Char(alphabet[((b1 & 15) << 2) | (b2 >> 6)]);
    out += QLatin1Char(alphabet[b2 & 63]);
    out += QLatin1Char(alphabet[b3 >> 2]);
    out += QLatin1Char(alphabet[(b3 & 3) << 4]);
    out += QLatin1String("==");
    return out;
}

int base64Digit(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return 0;
}

// The system code page bytes of one character beyond ASCII: the format counts block lengths
// and checksums in those bytes, so a double-byte character counts two. Each half of a
// surrogate pair is a character of its own here, written as "?".
QByteArray ansiBytesOf(const QChar& c)
{
    return AnsiBytes(QString::fromRawData(&c, 1));
}

QString encodeBlockBody(const QString& plain, quint32* checksum, quint32* length)
{
    const Tables& t = tables();
    QString out;
    out.reserve(plain.size() + plain.size() / 8);
    quint32 sum = 0;
    quint32 count = 0;
    int index = 0;
    for (const QChar ch : plain) {
        const char16_t c = ch.unicode();
        if (c >= 0x80) {
            // Characters beyond ASCII pass unchanged and do not move the pattern on.
            out += ch;
            const QByteArray bytes = ansiBytesOf(ch);
            for (const char b : bytes)
                sum += quint8(b);
            count += quint32(bytes.size());
            continue;
        }
        sum += c;
        const char* escape = nullptr;
        switch (c) {
        case u'\r':
            escape = "@#";
            break;
        case u'\n':
            escape = "@&";
            break;
        case u'<':
            escape = "@!";
            break;
        case u'>':
            escape = "@*";
            break;
        case u'@':
            escape = "@$";
            break;
        default:
            break;
        }
        if (escape) {
            out += QLatin1String(escape);
            count += 2;
        } else if (isTableCharacter(c)) {
            out += QChar(t.encoded[kPick[index % 64]][c]);
            ++count;
        } else {
            out += ch;
            ++count;
        }
        ++index;
    }
    *checksum = sum;
    *length = count;
    return out;
}

} // namespace

QString encode(const QString& script)
{
    QString prefix;
    QString body = script;
    const qsizetype marker = script.indexOf(QLatin1String(kStartEncodeMarker));
    if (marker >= 0) {
        qsizetype lineEnd = script.indexOf(QLatin1Char('\n'), marker);
        lineEnd = lineEnd < 0 ? script.size() : lineEnd + 1;
        prefix = script.left(lineEnd);
        body = script.mid(lineEnd);
    }
    quint32 checksum = 0;
    quint32 length = 0;
    const QString encoded = encodeBlockBody(body, &checksum, &length);
    return prefix + QLatin1String(kBlockStart) + numberField(length) + encoded + numberField(checksum)
           + QLatin1String(kBlockEnd);
}

QString decode(const QString& text)
{
    const Tables& t = tables();
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype pos = 0;
    for (;;) {
        const qsizetype start = text.indexOf(QLatin1String(kBlockStart), pos);
        if (start < 0) {
            out += QStringView(text).mid(pos);
            break;
        }
        out += QStringView(text).mid(pos, start - pos);
        pos = start + 4;

        int d[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4 && pos + i < n; ++i)
            d[i] = base64Digit(text.at(pos + i).unicode());
        qint64 remaining = (d[0] << 2) + (d[1] >> 4) + ((d[1] & 15) << 12) + ((d[2] >> 2) << 8) + ((d[2] & 3) << 22)
                           + (qint64(d[3]) << 16);
        pos = qMin(pos + 8, n);

        int index = 0;
        while (remaining > 0 && pos < n) {
            const QChar ch = text.at(pos++);
            const char16_t c = ch.unicode();
            if (c == u'@') {
                if (pos >= n)
                    break;
                const char16_t e = text.at(pos++).unicode();
                switch (e) {
                case u'#':
                    out += QLatin1Char('\r');
                    break;
                case u'&':
                    out += QLatin1Char('\n');
                    break;
                case u'!':
                    out += QLatin1Char('<');
                    break;
                case u'*':
                    out += QLatin1Char('>');
                    break;
                case u'$':
                    out += QLatin1Char('@');
                    break;
                default:
                    out += e > 126 ? QChar(e) : QLatin1Char('?');
                    break;
                }
                remaining -= 2;
                ++index;
            } else if (c >= 0x80) {
                out += ch;
                remaining -= ansiBytesOf(ch).size();
            } else {
                const char16_t p = t.plain[kPick[index % 64]][c];
                out += p ? QChar(p) : ch;
                --remaining;
                ++index;
            }
        }
        // The checksum field and the end marker are not checked, only skipped.
        pos = qMin(pos + 12, n);
    }
    static const QRegularExpression languageName(QStringLiteral("(JScript|VBscript).encode"),
                                                 QRegularExpression::CaseInsensitiveOption
                                                     | QRegularExpression::MultilineOption);
    out.replace(languageName, QStringLiteral("\\1"));
    return out;
}

} // namespace scriptenc
