/*
 * Builds a flat, compact tree of a JSON text's values with simdjson, and answers questions about
 * that tree: children, names, raw text, re-serialized text, search and paths. parseJsonNative
 * checks the UTF-8 and pads the text. JsonNativeBuilder then appends nodes in document order into
 * JsonNativeTree's parallel arrays: a kind byte, an offset kept relative to a run of nodes, and a
 * container end. Texts over kPieceBytes are read piece by piece. A refused text may be retried
 * after jsonSetAside blanks comments, a wrapping call and trailing commas, and again after
 * JsonDocument::Repair. Readers rebuild names and values from the stored byte offsets into the
 * kept text, and jsonInString parses strings that hold JSON as nested trees for the search and
 * path functions.
 */
#include "json/json_native.h"

#include "json/json_browser.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace od = simdjson::ondemand;

namespace {

// A part of the text as characters. QString::fromUtf8 drops a leading byte-order mark, which
// inside a JSON text is a character like any other.
QString utf8Text(QByteArrayView utf8)
{
    // The three leading bytes are kept as one U+FEFF character ahead of the decoded rest, so the
    // result holds every character the bytes spell.
    if (utf8.startsWith("\xEF\xBB\xBF"))
        return QChar(0xFEFF) + QString::fromUtf8(utf8.sliced(3));
    return QString::fromUtf8(utf8);
}

// How many values are read between two questions to the progress callback.
constexpr std::uint32_t kProgressNodes = 1 << 16;

// Only JSON's four whitespace bytes count as blanks. A scalar token therefore ends only at one of
// these, a comma or a closing bracket.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHex(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The end (after the closing quote) of a valid string starting at its opening quote.
qsizetype stringEnd(const char* p, qsizetype at, bool* escaped = nullptr)
{
    // Starts past the opening quote, and a backslash skips the byte after it, so an escaped quote
    // never ends the string. Example: for "a\"b" starting at 0, index 3 is skipped as escaped and
    // the quote at 5 gives 6. The string must be closed.
    for (++at;; ++at) {
        if (p[at] == '\\') {
            if (escaped)
                *escaped = true;
            ++at;
        } else if (p[at] == '"')
            return at + 1;
    }
}

// True when the name (as written, a JSON string's inside) is an array index for the engine:
// a canonical decimal up to 2^32 - 2.
bool isArrayIndex(std::string_view name)
{
    // Ten digits is the longest an index can be. A leading zero, as in "01", makes the name an
    // ordinary one, while "0" alone is an index.
    if (name.empty() || name.size() > 10 || !isDigit(name[0]) || (name[0] == '0' && name.size() > 1))
        return false;
    std::uint64_t value = 0;
    for (const char c : name) {
        if (!isDigit(c))
            return false;
        value = value * 10 + std::uint64_t(c - '0');
    }
    // 4294967295 itself fails this test, so a member named that way keeps its written place among
    // named members.
    return value <= 0xFFFFFFFEull;
}

// JSON's number grammar, the whole token.
bool validNumber(std::string_view t)
{
    // Walks sign, integer part, fraction and exponent in that order. For example "-0.5e+3" passes,
    // "1." fails at the empty fraction, and "01" fails at the end check.
    size_t i = 0;
    const size_t n = t.size();
    if (i < n && t[i] == '-')
        ++i;
    if (i >= n)
        return false;
    // A leading zero stands alone, so after it only '.', an exponent or the end may follow.
    if (t[i] == '0') {
        ++i;
    } else if (t[i] >= '1' && t[i] <= '9') {
        while (i < n && isDigit(t[i]))
            ++i;
    } else {
        return false;
    }
    if (i < n && t[i] == '.') {
        const size_t digits = ++i;
        while (i < n && isDigit(t[i]))
            ++i;
        // A point must have at least one digit after it.
        if (i == digits)
            return false;
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-'))
            ++i;
        const size_t digits = i;
        while (i < n && isDigit(t[i]))
            ++i;
        // An exponent marker, with or without a sign, must have at least one digit after it.
        if (i == digits)
            return false;
    }
    // Anything left over refuses the token, such as the "1" of "01" or a trailing letter.
    return i == n;
}

void appendStringified(QString& out, QByteArrayView raw)
{
    // Without a backslash the validated inside holds no quote, backslash or control byte, so it
    // needs no escape.
    if (!raw.contains('\\')) {
        out += QLatin1Char('"');
        out += utf8Text(raw);
        out += QLatin1Char('"');
        return;
    }
    // Decoding first means every escape is written again in one form, whatever form it had in the
    // source.
    const QString value = decodeJsonString(raw);
    out += QLatin1Char('"');
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value.at(i).unicode();
        switch (c) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\b':
            out += QLatin1String("\\b");
            break;
        case u'\f':
            out += QLatin1String("\\f");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default: {
            bool escape = c < 0x20;
            if (QChar::isHighSurrogate(c))
                escape = !(i + 1 < value.size() && value.at(i + 1).isLowSurrogate());
            else if (QChar::isLowSurrogate(c))
                escape = !(i > 0 && value.at(i - 1).isHighSurrogate());
            if (escape)
                out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
            else
                out += QChar(c);
        }
        }
    }
    out += QLatin1Char('"');
}

} // namespace

// Reads the document with simdjson's On-Demand parser, which indexes the text in one pass and
// leaves every value to be read: strings, numbers and literals are checked here against the
// grammar JSON.parse takes, which is wider than simdjson's own (numbers beyond a double's
// range, lone surrogate escapes).
class JsonNativeBuilder {
public:
    // Refused means the text is outside the grammar. Deep means nesting went past
    // kJsonBrowserMaxDepth. Stopped means the progress callback declined to go on.
    enum class Failure { None, Refused, Deep, Stopped };

    // Holds one names list and one decoded-names deque for each depth from 0 to
    // kJsonBrowserMaxDepth + 1. An object's names stay intact while the objects nested in it use
    // the deeper slots.
    JsonNativeBuilder(JsonNativeTree& tree, const char* base, qint64 total, const JsonParseProgress& progress)
        : m_tree(tree)
        , m_base(base)
        , m_total(total)
        , m_progress(progress)
        , m_names(size_t(kJsonBrowserMaxDepth) + 2)
        , m_decoded(size_t(kJsonBrowserMaxDepth) + 2)
    {
    }

    // The root must be an array or an object. It is pushed first, as node 0, and then filled. On
    // failure the nodes appended so far stay in the tree; attempt's caller keeps a tree only when
    // the parse succeeded.
    Failure build(od::document& document)
    {
        od::json_type type;
        if (document.type().get(type))
            return Failure::Refused;
        // Offset 0 on a container marks it as unplaced in push, since no one asks where the root
        // starts.
        const Container root = pushContainer(0);
        if (type == od::json_type::array) {
            od::array array;
            if (document.get_array().get(array) || !readArray(array, 1, root.node))
                return failure();
        } else if (type == od::json_type::object) {
            od::object object;
            if (document.get_object().get(object) || !readObject(object, 1, root.node))
                return failure();
        } else {
            return Failure::Refused;
        }
        // The root's end is set only once all its descendants are pushed, so it equals the final
        // node count.
        finish(root);
        // Nothing but blanks after the value.
        if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
            return Failure::Refused;
        // Reached only when the root was read fully and nothing but blanks follows it.
        return Failure::None;
    }

    // The same tree read in pieces: the containers longer than pieceBytes are read here, a
    // value at a time, and each of their smaller values is handed to simdjson on its own, so
    // simdjson's index (four bytes for each bracket, comma, colon and value) covers at most a
    // piece, never the whole text. The text must be readable up to its terminating zero.
    Failure buildInPieces(const char* end, od::parser& parser, std::size_t pieceBytes)
    {
        // These three fields are set only here, and readBig and readPiece rely on them.
        m_textEnd = end;
        m_parser = &parser;
        m_pieceBytes = pieceBytes;
        const char* p = skipBlanks(m_base);
        // A text that is empty, all blanks, or starts with a scalar is refused, just as build
        // refuses it.
        if (p == m_textEnd || (*p != '[' && *p != '{'))
            return Failure::Refused;
        const Container root = pushContainer(0);
        const char* after = nullptr;
        if (!readBig(p, 1, root.node, &after))
            return failure();
        finish(root);
        // Anything but blanks after the root's closing bracket refuses the text.
        return skipBlanks(after) == m_textEnd ? Failure::None : Failure::Refused;
    }

private:
    // Most reading steps only return false. Only the depth and progress checks set m_failure
    // first, so every other failure reports as Refused.
    Failure failure() const { return m_failure == Failure::None ? Failure::Refused : m_failure; }

    // Stops at m_textEnd even when blanks run on, so callers compare the result with m_textEnd
    // before reading it.
    const char* skipBlanks(const char* p) const
    {
        while (p < m_textEnd && isBlank(*p))
            ++p;
        return p;
    }

    // The bracket closing the one at open, when it is at most limit bytes on; else null.
    const char* closingBracket(const char* open, std::size_t limit) const
    {
        // The scan never goes past the text's end. It counts brackets outside strings, skipping
        // each string's inside with its escapes. For "[1,[2]]" the depth goes 1, 2, 1, 0 and the
        // bracket at index 6 is returned. It returns null when the limit comes before the depth is
        // back to zero.
        const char* stop = open + std::min<std::size_t>(limit, std::size_t(m_textEnd - open));
        int depth = 0;
        for (const char* p = open; p < stop; ++p) {
            switch (*p) {
            case '"':
                for (++p; p < stop && *p != '"'; ++p) {
                    if (*p == '\\')
                        ++p;
                }
                break;
            case '[':
            case '{':
                ++depth;
                break;
            case ']':
            case '}':
                if (--depth == 0)
                    return p;
                break;
            default:
                break;
            }
        }
        return nullptr;
    }

    // A container too long for one piece, from its bracket; after: past its closing bracket.
    bool readBig(const char* open, int depth, JsonNativeTree::Node self, const char** after)
    {
        // Reads the container by hand, member by member or element by element. Each value goes to
        // readPiece, which hands a small container to simdjson or comes back here for a big one.
        const bool isObject = *open == '{';
        const char close = isObject ? '}' : ']';
        // The slot for this depth is reused. Clearing it drops the names of an earlier object at
        // the same depth, which was finished already.
        std::vector<std::string_view>& names = m_names[size_t(depth)];
        names.clear();
        m_decoded[size_t(depth)].clear();
        bool reordered = false;
        bool any = false;
        const char* p = skipBlanks(open + 1);
        // An empty container is only its two brackets with blanks between.
        if (p < m_textEnd && *p == close) {
            ++p;
        } else {
            for (;;) {
                std::uint32_t nameAt = 0;
                if (isObject) {
                    size_t length = 0;
                    bool escaped = false;
                    // A member must start with a valid quoted name. validString also gives the
                    // name's length and whether it holds escapes.
                    if (p == m_textEnd || *p != '"' || !validString(p, &length, &escaped))
                        return false;
                    std::string_view name(p + 1, length);
                    // An escaped name is stored decoded, so that repeats and index names are
                    // judged by the characters it spells. The deque keeps each decoded string at a
                    // fixed address while the views point into it.
                    if (escaped) {
                        std::deque<std::string>& decoded = m_decoded[size_t(depth)];
                        decoded.push_back(
                            decodeJsonString(QByteArrayView(name.data(), qsizetype(name.size()))).toStdString());
                        name = decoded.back();
                    }
                    // One index-like name is enough to mark the object reordered. The search for
                    // repeated names then runs only if none was found.
                    reordered = reordered || isArrayIndex(name);
                    names.push_back(name);
                    // A member's stored place is its name's opening quote. The readers find both
                    // the name and the value from there.
                    nameAt = std::uint32_t(p - m_base);
                    // Length plus two steps past both quotes.
                    p = skipBlanks(p + length + 2);
                    if (p == m_textEnd || *p != ':')
                        return false;
                    p = skipBlanks(p + 1);
                }
                // Elements pass nameAt 0, and readPiece then stores their own start instead.
                if (!readPiece(p, isObject, nameAt, depth, &p))
                    return false;
                any = true;
                p = skipBlanks(p);
                if (p == m_textEnd)
                    return false;
                // A comma must be followed by another value. "[1,]" is refused when readPiece
                // meets ']'.
                if (*p == ',') {
                    p = skipBlanks(p + 1);
                    continue;
                }
                if (*p != close)
                    return false;
                ++p;
                break;
            }
        }
        std::uint8_t kind;
        if (isObject) {
            // Repeated names also mark the object, since children() then merges them.
            if (!reordered && names.size() > 1)
                reordered = hasRepeatedName(names);
            kind = std::uint8_t(any ? JsonNodeKind::Object : JsonNodeKind::EmptyObject);
            if (reordered)
                kind |= JsonNativeTree::kReordered;
        } else {
            kind = std::uint8_t(any ? JsonNodeKind::Array : JsonNodeKind::EmptyArray);
        }
        // The kind is set after the members are read, since whether the container is empty is
        // known only then.
        setKind(self, kind);
        *after = p;
        return true;
    }

    // One value of a container read by readBig; after: past it.
    bool readPiece(const char* p, bool isMember, std::uint32_t nameAt, int depth, const char** after)
    {
        // Reads one value for readBig and sets *after past it. Every leaf counts toward progress;
        // a container is counted through its own leaves.
        if (p == m_textEnd)
            return false;
        if (*p == '[' || *p == '{') {
            // The same depth limit as readValue, checked before any node is pushed.
            if (depth + 1 > kJsonBrowserMaxDepth) {
                m_failure = Failure::Deep;
                return false;
            }
            // Element containers are pushed with offset 0, so push leaves them unplaced.
            const Container node = pushContainer(isMember ? nameAt : 0);
            // A container whose closing bracket lies within pieceBytes is handed to simdjson as
            // its own document.
            if (const char* close = closingBracket(p, m_pieceBytes)) {
                od::document document;
                // The document covers only the container. The capacity given reaches the text's
                // end plus padding, which the padded text provides.
                if (m_parser->iterate(p, size_t(close + 1 - p), size_t(m_textEnd - p) + simdjson::SIMDJSON_PADDING)
                        .get(document))
                    return false;
                if (*p == '[') {
                    od::array array;
                    if (document.get_array().get(array) || !readArray(array, depth + 1, node.node))
                        return false;
                } else {
                    od::object object;
                    if (document.get_object().get(object) || !readObject(object, depth + 1, node.node))
                        return false;
                }
                // Only OUT_OF_BOUNDS after the container means the piece held nothing past its
                // value.
                if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
                    return false;
                *after = close + 1;
            } else if (!readBig(p, depth + 1, node.node, after)) {
                return false;
            }
            finish(node);
            return true;
        }
        // A scalar is checked here by hand: a string by validString, anything else as a literal or
        // a number.
        const char* end = p;
        if (*p == '"') {
            size_t length = 0;
            bool escaped = false;
            if (!validString(p, &length, &escaped))
                return false;
            end = p + length + 2;
        } else {
            // The token runs up to a blank, comma or closing bracket. For "12}" the token is "12".
            while (end < m_textEnd && !isBlank(*end) && *end != ',' && *end != ']' && *end != '}')
                ++end;
            const std::string_view token(p, size_t(end - p));
            if (token != "true" && token != "false" && token != "null" && !validNumber(token))
                return false;
        }
        // A member leaf keeps its name's quote offset, and an element leaf its own first byte.
        push(isMember ? nameAt : std::uint32_t(p - m_base));
        *after = end;
        return progress(p);
    }
    bool refuse() { return false; }

    // Appends one node and returns its index. Nodes form runs of kRankRun. At each run's start,
    // push records how many containers came before it and opens a run offset, which the first
    // placed node of the run fills. Each node stores its distance from that offset in 16 bits.
    // When the distance does not fit, it stores kFarOffset and the full offset goes into
    // m_farOffset.
    JsonNativeTree::Node push(std::uint32_t offset, bool container = false)
    {
        const auto node = JsonNativeTree::Node(m_tree.m_kind.size());
        if (node % JsonNativeTree::kRankRun == 0) {
            m_tree.m_containersBefore.push_back(std::uint32_t(m_tree.m_containerEnd.size()));
            m_tree.m_runOffset.push_back(kNoOffset);
        }
        // An element container's place is never asked for.
        const bool placed = !container || offset != 0;
        std::uint32_t& runOffset = m_tree.m_runOffset.back();
        if (placed && runOffset == kNoOffset)
            runOffset = offset;
        if (!placed) {
            m_tree.m_offsetInRun.push_back(0);
        } else if (offset - runOffset < JsonNativeTree::kFarOffset) {
            m_tree.m_offsetInRun.push_back(std::uint16_t(offset - runOffset));
        } else {
            m_tree.m_offsetInRun.push_back(JsonNativeTree::kFarOffset);
            // m_farOffset is appended in node order, so it stays sorted for offset()'s binary
            // search.
            m_tree.m_farOffset.emplace_back(node, offset);
        }
        // A container gets the bare kContainer kind until setKind, and an end slot holding node +
        // 1 until finish. The end slots are kept in container order, so a container's rank is the
        // index of its slot.
        if (container) {
            m_tree.m_containerEnd.push_back(node + 1);
            m_tree.m_kind.push_back(JsonNativeTree::kContainer);
        } else {
            m_tree.m_kind.push_back(std::uint8_t(JsonNodeKind::Leaf));
        }
        return node;
    }
    // A container's node, and where its end is kept, for finish.
    struct Container {
        JsonNativeTree::Node node;
        std::size_t slot;
    };
    // Returns the slot with the node, since finish needs it after deeper containers have added
    // slots of their own.
    Container pushContainer(std::uint32_t offset)
    {
        const JsonNativeTree::Node node = push(offset, true);
        return {node, m_tree.m_containerEnd.size() - 1};
    }
    void finish(const Container& container)
    {
        // A subtree spans from its container up to, but not including, the node count at the time
        // it finishes.
        m_tree.m_containerEnd[container.slot] = JsonNativeTree::Node(m_tree.m_kind.size());
    }
    void setKind(JsonNativeTree::Node node, std::uint8_t kind)
    {
        // The kContainer bit is kept on every container kind, and containerRank counts nodes by
        // it.
        m_tree.m_kind[node] = kind | JsonNativeTree::kContainer;
    }

    // Calls the callback once every kProgressNodes leaves, passing the leaf's byte offset in the
    // text and the total length. A false answer stops the parse with Failure::Stopped.
    bool progress(const char* at)
    {
        if (!m_progress || ++m_sinceReport < kProgressNodes)
            return true;
        m_sinceReport = 0;
        if (m_progress(qint64(at - m_base), m_total))
            return true;
        m_failure = Failure::Stopped;
        return false;
    }

    // A string from its opening quote: no control character, only JSON's escapes. Gives the
    // length of its inside and whether it has an escape.
    bool validString(const char* quote, size_t* length, bool* escaped)
    {
        // Scans from the quote up to the next unescaped quote. For "a\n" it gives length 3 and
        // escaped true. Bytes of 0x80 and above pass, since the UTF-8 was checked before parsing.
        const char* p = quote + 1;
        *escaped = false;
        for (;; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"')
                break;
            // A raw control byte inside a string refuses it, and so does a tab.
            if (c < 0x20)
                return false;
            if (c == '\\') {
                *escaped = true;
                ++p;
                switch (*p) {
                case '"':
                case '\\':
                case '/':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't':
                    break;
                case 'u':
                    if (!isHex(p[1]) || !isHex(p[2]) || !isHex(p[3]) || !isHex(p[4]))
                        return false;
                    p += 4;
                    break;
                default:
                    return false;
                }
            }
        }
        *length = size_t(p - quote - 1);
        return true;
    }

    // Reads one value that simdjson has located. A container is recursed into. A scalar is checked
    // against the grammar and pushed as a leaf.
    bool readValue(od::value& value, bool isMember, std::uint32_t nameAt, int depth)
    {
        od::json_type type;
        if (value.type().get(type))
            return refuse();
        // Containers are checked against the depth limit before anything is pushed for them.
        if (type == od::json_type::array || type == od::json_type::object) {
            if (depth + 1 > kJsonBrowserMaxDepth) {
                m_failure = Failure::Deep;
                return false;
            }
            const Container node = pushContainer(isMember ? nameAt : 0);
            if (type == od::json_type::array) {
                od::array array;
                if (value.get_array().get(array) || !readArray(array, depth + 1, node.node))
                    return false;
            } else {
                od::object object;
                if (value.get_object().get(object) || !readObject(object, depth + 1, node.node))
                    return false;
            }
            finish(node);
            return true;
        }
        // Trailing blanks are trimmed from the raw token so that the grammar checks see the token
        // alone.
        std::string_view token = value.raw_json_token();
        while (!token.empty() && isBlank(token.back()))
            token.remove_suffix(1);
        if (token.empty())
            return refuse();
        switch (type) {
        case od::json_type::string: {
            size_t length = 0;
            bool escaped = false;
            // The closing quote validString finds must end the token. Otherwise the token holds
            // more than one string.
            if (!validString(token.data(), &length, &escaped) || length + 2 != token.size())
                return refuse();
            break;
        }
        case od::json_type::number:
            // Number tokens are checked by JSON's grammar only. Their value is never converted, so
            // a number beyond a double's range still passes.
            if (!validNumber(token))
                return refuse();
            break;
        case od::json_type::boolean:
            if (token != "true" && token != "false")
                return refuse();
            break;
        case od::json_type::null:
            if (token != "null")
                return refuse();
            break;
        default:
            return refuse();
        }
        // A scalar is left for the parser to skip, which would pass over whatever follows
        // it up to the next comma or bracket: what follows is looked at here.
        const char* after = token.data() + token.size();
        // The padding after the text lets this scan stop without a bounds check at the last value.
        while (isBlank(*after))
            ++after;
        // A value must be followed by a comma or by its container's own closing bracket. "[1 2]"
        // is refused at the '2', and "[1}" at the '}'.
        if (*after != ',' && *after != (isMember ? '}' : ']'))
            return refuse();
        // Elements store the offset of their own token. Members store their name's quote.
        push(isMember ? nameAt : std::uint32_t(token.data() - m_base));
        return progress(token.data());
    }

    // Fills an array's children through readValue. Afterwards the array's own kind records whether
    // any element was read.
    bool readArray(od::array& array, int depth, JsonNativeTree::Node self)
    {
        bool any = false;
        for (auto element : array) {
            od::value value;
            if (std::move(element).get(value) || !readValue(value, false, 0, depth))
                return false;
            any = true;
        }
        setKind(self, std::uint8_t(any ? JsonNodeKind::Array : JsonNodeKind::EmptyArray));
        return true;
    }

    // Fills an object's members. It validates and records each name, reads each value, and then
    // marks the object reordered when an index-like or repeated name means children() cannot use
    // written order.
    bool readObject(od::object& object, int depth, JsonNativeTree::Node self)
    {
        std::vector<std::string_view>& names = m_names[size_t(depth)];
        names.clear();
        m_decoded[size_t(depth)].clear();
        bool reordered = false;
        for (auto member : object) {
            od::field field;
            if (std::move(member).get(field))
                return false;
            // The key's raw text starts after its opening quote, so stepping back one byte gives
            // the quote. Its offset becomes the member's stored place.
            const char* quote = field.key().raw() - 1;
            size_t length = 0;
            bool escaped = false;
            if (!validString(quote, &length, &escaped))
                return false;
            std::string_view name(quote + 1, length);
            if (escaped) {
                // Compared and judged by what it spells, kept until the object ends.
                std::deque<std::string>& decoded = m_decoded[size_t(depth)];
                decoded.push_back(decodeJsonString(QByteArrayView(name.data(), qsizetype(name.size()))).toStdString());
                name = decoded.back();
            }
            reordered = reordered || isArrayIndex(name);
            names.push_back(name);
            if (!readValue(field.value(), true, std::uint32_t(quote - m_base), depth))
                return false;
        }
        // Only worth checking when no index name was found and there are two names or more.
        if (!reordered && names.size() > 1)
            reordered = hasRepeatedName(names);
        std::uint8_t kind = std::uint8_t(names.empty() ? JsonNodeKind::EmptyObject : JsonNodeKind::Object);
        if (reordered)
            kind |= JsonNativeTree::kReordered;
        setKind(self, kind);
        return true;
    }

    // Up to 16 names are compared pairwise, at most 120 comparisons. Longer lists are sorted in
    // place, which is harmless since the list is only used again after clearing.
    static bool hasRepeatedName(std::vector<std::string_view>& names)
    {
        if (names.size() <= 16) {
            for (size_t i = 1; i < names.size(); ++i) {
                for (size_t j = 0; j < i; ++j) {
                    if (names[i] == names[j])
                        return true;
                }
            }
            return false;
        }
        std::sort(names.begin(), names.end());
        return std::adjacent_find(names.begin(), names.end()) != names.end();
    }

    // The tree whose arrays are appended to. m_base is the start of the text, and every stored
    // offset counts from it.
    JsonNativeTree& m_tree;
    const char* m_base;
    qint64 m_total;
    // Held by reference, so the callback must live as long as the builder.
    const JsonParseProgress& m_progress;
    // Counts leaves since the callback was last called.
    std::uint32_t m_sinceReport = 0;
    // Set only by the depth and progress checks, and read by failure().
    Failure m_failure = Failure::None;
    std::vector<std::vector<std::string_view>> m_names; // per depth, the object's names
    std::vector<std::deque<std::string>> m_decoded; // per depth, its names written with escapes
    static constexpr std::uint32_t kNoOffset = 0xFFFFFFFF; // a run without a placed node yet
    const char* m_textEnd = nullptr; // for buildInPieces
    // Set only by buildInPieces. readPiece reuses this parser for each small container.
    od::parser* m_parser = nullptr;
    std::size_t m_pieceBytes = 0;
};

namespace {

// The outcome of one parse of one text, which parseJsonNative uses to decide whether to retry.
enum class Attempt { Parsed, Refused, Deep, Stopped };

// Texts longer than this are read in pieces of at most this size (JsonNativeBuilder::buildInPieces).
constexpr std::size_t kPieceBytes = 1 << 20;

// One parse of the tree's text, which has room for simdjson's padding after it.
Attempt attempt(JsonNativeTree& tree, const JsonParseProgress& progress)
{
    // The tree's text starts at data(). Its length excludes the padding that padded() reserved
    // after it.
    const char* base = tree.data();
    const size_t length = size_t(tree.size());
    od::parser parser;
    // The callback is asked at 0 before reading and at the full length after a success, so a
    // caller sees both ends.
    if (progress && !progress(0, qint64(length)))
        return Attempt::Stopped;
    JsonNativeBuilder builder(tree, base, qint64(length), progress);
    JsonNativeBuilder::Failure failure;
    // Texts up to kPieceBytes are indexed by simdjson in one document. Longer ones go through
    // buildInPieces, which bounds the size of simdjson's index.
    if (length > kPieceBytes) {
        failure = builder.buildInPieces(base + length, parser, kPieceBytes);
    } else {
        od::document document;
        // An error from iterate, such as a text simdjson cannot index, refuses the text before any
        // node is built.
        if (parser.iterate(base, length, length + simdjson::SIMDJSON_PADDING).get(document))
            return Attempt::Refused;
        failure = builder.build(document);
    }
    switch (failure) {
    case JsonNativeBuilder::Failure::None:
        break;
    case JsonNativeBuilder::Failure::Deep:
        return Attempt::Deep;
    case JsonNativeBuilder::Failure::Stopped:
        return Attempt::Stopped;
    case JsonNativeBuilder::Failure::Refused:
        return Attempt::Refused;
    }
    if (progress && !progress(qint64(length), qint64(length)))
        return Attempt::Stopped;
    return Attempt::Parsed;
}

// The text with the padding simdjson reads past its end (without copying when it has it).
QByteArray padded(const QByteArray& text)
{
    // Spare capacity at least as large as the padding means the text can be shared as it is.
    // Otherwise a copy is made with that room reserved.
    if (text.capacity() - text.size() >= qsizetype(simdjson::SIMDJSON_PADDING))
        return text;
    QByteArray copy;
    copy.reserve(text.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    copy.append(text);
    return copy;
}

} // namespace

// Parses with up to three attempts: the text as given; in Browser mode, after jsonSetAside; and in
// any mode but Strict, after JsonDocument::Repair. The first attempt that does not end in Refused
// decides the result.
JsonNativeParse parseJsonNative(const QByteArray& utf8, const JsonParseProgress& progress, JsonNativeMode mode)
{
    JsonNativeParse result;
    // Stored offsets are 32-bit, so texts of this size or more are refused with a fixed message.
    if (utf8.size() >= qsizetype(0xFFFFFFF0u)) {
        result.errorLine = kJsonParseErrorText + QStringLiteral("：文本超过4GB");
        return result;
    }
    const qsizetype bom = utf8.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // This copy is replaced only when the UTF-8 is broken. It is then re-encoded, with each broken
    // sequence read as U+FFFD and the byte-order mark dropped.
    QByteArray text = utf8;
    // The engine reads a broken sequence as U+FFFD; so does this parse.
    if (!simdjson::validate_utf8(text.constData() + bom, size_t(text.size() - bom)))
        text = utf8Text(QByteArrayView(text).sliced(bom)).toUtf8();
    // A copy taken as it was still holds the mark, so the parse starts past it. A re-encoded copy
    // no longer has one.
    const qsizetype skip = text.size() == utf8.size() ? bom : 0;

    // Builds a fresh tree for each candidate text. The tree is kept in the result only when the
    // parse succeeded, so a refused attempt leaves no partial tree.
    const auto tryText = [&](const QByteArray& candidate, qsizetype from) {
        auto tree = std::make_shared<JsonNativeTree>();
        tree->m_text = padded(candidate);
        // from is where the JSON starts within the kept text, past any byte-order mark.
        tree->m_base = from;
        // Every value takes a character and its comma: reserving once spares the copies of
        // growing, and pages never written cost no memory; so the room left is kept, as
        // shrinking would copy each list while it is still held.
        const size_t most = size_t((candidate.size() - from) / 2 + 2);
        tree->m_offsetInRun.reserve(most);
        tree->m_runOffset.reserve(most / JsonNativeTree::kRankRun + 1);
        tree->m_kind.reserve(most);
        tree->m_containerEnd.reserve(most);
        tree->m_containersBefore.reserve(most / JsonNativeTree::kRankRun + 1);
        const Attempt outcome = attempt(*tree, progress);
        if (outcome == Attempt::Parsed)
            result.tree = std::move(tree);
        return outcome;
    };

    Attempt outcome = tryText(text, skip);
    // In Browser mode, comments, a wrapping call and trailing commas are blanked and the text is
    // tried again. The blanks keep every byte's place.
    if (outcome == Attempt::Refused && mode == JsonNativeMode::Browser) {
        const JsonLenientText lenient = jsonSetAside(QByteArrayView(text).sliced(skip));
        if (lenient.changed()) {
            outcome = tryText(lenient.text, 0);
            // The description of what was set aside is kept only if the second attempt parsed.
            if (outcome == Attempt::Parsed)
                result.setAside = lenient.description();
        }
    }
    if (outcome == Attempt::Refused && mode != JsonNativeMode::Strict) {
        // What the user's own _JSON class does with a text it cannot parse.
        const QString decoded = utf8Text(QByteArrayView(text).sliced(skip));
        QString repaired = decoded;
        // Every backslash-x pair is removed before Repair runs.
        repaired.remove(QLatin1String("\\x"));
        JsonDocument::Repair(repaired);
        // A third attempt runs only when these steps changed the text.
        if (repaired != decoded)
            outcome = tryText(repaired.toUtf8(), 0);
    }
    switch (outcome) {
    case Attempt::Parsed:
        result.ok = true;
        break;
    case Attempt::Stopped:
        result.stopped = true;
        break;
    case Attempt::Deep:
    case Attempt::Refused:
        // Said of the text as the engine reads it: a broken sequence is one character.
        result.errorLine = jsonRefusalLine(QByteArrayView(text).sliced(skip));
        break;
    }
    return result;
}

// Lists a container's children by jumping from subtree end to subtree end. Arrays and objects
// marked in written order return them as is. Other objects get the member order used for an
// object's keys: index names first in ascending value, then the other names in written order. A
// repeated name keeps its first place and takes its last value.
std::vector<JsonNativeTree::Node> JsonNativeTree::children(Node node) const
{
    std::vector<Node> list;
    if (!jsonKindHasChildren(kind(node)))
        return list;
    for (Node child = node + 1, end = subtreeEnd(node); child < end; child = subtreeEnd(child))
        list.push_back(child);
    // Only objects marked kReordered go further. Arrays always keep their written order.
    if (childrenAsWritten(node))
        return list;
    struct Entry {
        Node node;
        quint32 index;
        bool isIndex;
    };
    std::vector<Entry> entries;
    entries.reserve(list.size());
    // Names compared by the UTF-8 they spell: as written, unless written with escapes.
    std::deque<std::string> decoded;
    std::vector<std::string_view> names;
    std::unordered_map<std::string_view, size_t> seen;
    // With more than 16 children, names are looked up in a hash map. Fewer are searched linearly
    // in names.
    const bool many = list.size() > 16;
    for (const Node child : list) {
        const QByteArrayView raw = rawName(child);
        std::string_view key(raw.data(), size_t(raw.size()));
        if (raw.contains('\\')) {
            decoded.push_back(decodeJsonString(raw).toStdString());
            key = decoded.back();
        }
        size_t at = entries.size();
        if (many) {
            const auto it = seen.find(key);
            if (it != seen.end())
                at = it->second;
            else
                seen.emplace(key, at);
        } else {
            at = size_t(std::find(names.begin(), names.end(), key) - names.begin());
        }
        if (at < entries.size()) {
            entries[at].node = child; // the last value, in the first place
            continue;
        }
        // The index is converted only for index-like names, which isArrayIndex keeps within 10
        // digits and 4294967294.
        Entry entry {child, 0, isArrayIndex(key)};
        if (entry.isIndex)
            entry.index = quint32(std::stoull(std::string(key)));
        names.push_back(key);
        entries.push_back(entry);
    }
    // The stable partition keeps named members in written order after the indexes.
    std::stable_partition(entries.begin(), entries.end(), [](const Entry& e) { return e.isIndex; });
    const auto indexes = std::partition_point(entries.begin(), entries.end(), [](const Entry& e) { return e.isIndex; });
    // Indexes are sorted by value, so {"b":1,"2":2,"a":3,"1":4} lists "1", "2", "b", "a".
    std::sort(entries.begin(), indexes, [](const Entry& a, const Entry& b) { return a.index < b.index; });
    list.clear();
    for (const Entry& e : entries)
        list.push_back(e.node);
    return list;
}

// Counts the containers before node: the count stored at its run's start, plus the kContainer bits
// of the kind bytes from there up to node.
std::size_t JsonNativeTree::containerRank(Node node) const
{
    std::size_t rank = m_containersBefore[node / kRankRun];
    const std::uint8_t* kinds = m_kind.data();
    Node at = node - node % kRankRun;
    // Eight kinds at a time: each byte's kContainer bit moved to its lowest bit, and the
    // bytes summed into the top one by a multiplication (no processor's popcount needed).
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    static_assert(kContainer == 0x40);
    // Eight kind bytes are read at once. If three of them have bit 0x40 set, the shift and mask
    // leave 1 in those three bytes, and multiplying by kOnes sums all eight bytes into the top
    // one, giving 3.
    for (; at + 8 <= node; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, kinds + at, sizeof word);
        rank += std::size_t((((word >> 6) & kOnes) * kOnes) >> 56);
    }
    // The remaining fewer than eight kinds are counted one at a time.
    for (; at < node; ++at)
        rank += (kinds[at] & kContainer) ? 1 : 0;
    return rank;
}

// A node's byte offset in the text. For a member it is the name's opening quote; for an element
// leaf, its first byte.
qsizetype JsonNativeTree::offset(Node node) const
{
    const std::uint16_t inRun = m_offsetInRun[node];
    if (inRun != kFarOffset)
        return qsizetype(m_runOffset[node / kRankRun]) + inRun;
    // Every node whose entry is kFarOffset has its own entry in m_farOffset, so lower_bound lands
    // exactly on it.
    const auto far = std::lower_bound(m_farOffset.begin(), m_farOffset.end(), node,
                                      [](const std::pair<Node, std::uint32_t>& e, Node n) { return e.first < n; });
    return qsizetype(far->second);
}

// The name's inside without quotes. For a name "ab" whose quote is at 10, stringEnd gives 14, and
// the view starts at 11 with length 2.
QByteArrayView JsonNativeTree::rawName(Node member, bool* escaped) const
{
    const qsizetype at = offset(member);
    const qsizetype end = stringEnd(data(), at, escaped);
    return QByteArrayView(data() + at + 1, end - at - 2);
}

// Decodes only when the raw name holds escapes; otherwise it converts the bytes as written.
QString JsonNativeTree::name(Node member) const
{
    const QByteArrayView raw = rawName(member);
    return raw.contains('\\') ? decodeJsonString(raw) : utf8Text(raw);
}

// For a member, this skips the name, the blanks and the colon to reach the value's first byte. An
// element's own offset is already its value.
qsizetype JsonNativeTree::valueOffset(Node node, bool isMember) const
{
    qsizetype at = offset(node);
    if (!isMember)
        return at;
    const char* p = data();
    at = stringEnd(p, at);
    while (isBlank(p[at]) || p[at] == ':')
        ++at;
    return at;
}

QByteArrayView JsonNativeTree::rawLeaf(Node leaf, bool isMember) const
{
    return leafAt(valueOffset(leaf, isMember));
}

// The name view ends before its closing quote, so one more byte is past the quote. Skipping blanks
// and the colon gives the value without reading the name again.
QByteArrayView JsonNativeTree::rawLeafAfter(QByteArrayView rawName, bool* escaped) const
{
    const char* p = data();
    qsizetype at = rawName.data() + rawName.size() + 1 - p;
    while (isBlank(p[at]) || p[at] == ':')
        ++at;
    return leafAt(at, escaped);
}

// A string leaf runs to its closing quote, with the quotes included. Any other leaf runs to the
// next blank, comma or closing bracket. For "true]" it gives "true".
QByteArrayView JsonNativeTree::leafAt(qsizetype at, bool* escaped) const
{
    const char* p = data();
    qsizetype end = at;
    if (p[at] == '"') {
        end = stringEnd(p, at, escaped);
    } else {
        while (end < size() && !isBlank(p[end]) && p[end] != ',' && p[end] != ']' && p[end] != '}')
            ++end;
    }
    return QByteArrayView(p + at, end - at);
}

// Serializes a value without recursion, with an explicit stack of child lists. Members come in
// children()'s order. The loop stops once the output reaches limit. complete is true only when
// every open container closed within that many characters, and the output is cut to limit.
QString JsonNativeTree::stringify(Node node, bool isMember, qsizetype limit, bool* complete) const
{
    QString out;
    struct Frame {
        std::vector<Node> children;
        size_t next;
        bool isObject;
    };
    std::vector<Frame> stack;
    const auto write = [&](Node n, bool member) {
        const JsonNodeKind k = kind(n);
        switch (k) {
        case JsonNodeKind::Leaf: {
            const QByteArrayView raw = rawLeaf(n, member);
            // A string leaf drops its quotes and is escaped again, so escapes come out in one
            // form.
            if (raw.startsWith('"'))
                appendStringified(out, raw.sliced(1, raw.size() - 2));
            else
                out += QLatin1String(raw);
            break;
        }
        case JsonNodeKind::EmptyArray:
            out += QLatin1String("[]");
            break;
        case JsonNodeKind::EmptyObject:
            out += QLatin1String("{}");
            break;
        case JsonNodeKind::Array:
        case JsonNodeKind::Object:
            out += QLatin1Char(k == JsonNodeKind::Array ? '[' : '{');
            // Only the opening bracket is written now. The loop writes the children, then the
            // closing bracket.
            stack.push_back({children(n), 0, k == JsonNodeKind::Object});
            break;
        }
    };
    write(node, isMember);
    // Checked once per step, so a single long string can overshoot limit until the truncation
    // below.
    while (!stack.empty() && out.size() < limit) {
        Frame& top = stack.back();
        if (top.next >= top.children.size()) {
            out += QLatin1Char(top.isObject ? '}' : ']');
            stack.pop_back();
            continue;
        }
        const Node child = top.children[top.next++];
        // Every child but the first is preceded by a comma.
        if (top.next > 1)
            out += QLatin1Char(',');
        if (top.isObject) {
            appendStringified(out, rawName(child));
            out += QLatin1Char(':');
        }
        write(child, top.isObject);
    }
    if (complete)
        *complete = stack.empty() && out.size() <= limit;
    if (out.size() > limit)
        out.truncate(limit);
    return out;
}

QString decodeJsonString(QByteArrayView raw)
{
    QString out;
    out.reserve(raw.size());
    qsizetype i = 0;
    const qsizetype n = raw.size();
    while (i < n) {
        qsizetype run = i;
        while (run < n && raw[run] != '\\')
            ++run;
        out += utf8Text(raw.sliced(i, run - i));
        i = run;
        if (i >= n)
            break;
        // A backslash at the very end decodes as a backslash.
        const char c = i + 1 < n ? raw[i + 1] : '\\';
        i += 2;
        switch (c) {
        case 'b':
            out += u'\b';
            break;
        case 'f':
            out += u'\f';
            break;
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        case 't':
            out += u'\t';
            break;
        case 'u':
            if (i + 4 <= n) {
                out += QChar(char16_t(QByteArray(raw.sliced(i, 4).data(), 4).toUShort(nullptr, 16)));
                i += 4;
            }
            break;
        default:
            // Any other escaped character, such as a quote, backslash or '/', stands for itself.
            out += QLatin1Char(c);
        }
    }
    return out;
}

// Joins the parts that were set aside after a fixed prefix: the call's name, the number of
// comments and the number of extra commas. Any part that is absent is left out.
QString JsonLenientText::description() const
{
    QStringList parts;
    if (!callee.isEmpty())
        parts << QStringLiteral("函数调用 %1(…)").arg(callee);
    if (comments > 0)
        parts << QStringLiteral("%1 处注释").arg(comments);
    if (commas > 0)
        parts << QStringLiteral("%1 个多余的逗号").arg(commas);
    return QStringLiteral("已略去：") + parts.join(QStringLiteral("、"));
}

namespace {

bool isNameStart(char c)
{
    // Any byte of 0x80 or above counts, so names written in non-ASCII UTF-8 are read as names.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || (c & 0x80);
}

bool isNamePart(char c)
{
    return isNameStart(c) || isDigit(c);
}

// Past a string from its opening quote; the text's end when it is not closed.
qsizetype skipString(const QByteArray& t, qsizetype i)
{
    // A backslash skips the next byte, so an escaped quote does not end the string.
    for (++i; i < t.size(); ++i) {
        if (t[i] == '\\')
            ++i;
        else if (t[i] == '"')
            return i + 1;
    }
    return t.size();
}

// Keeps line breaks and the text's length, so lines and byte positions stay where they were for
// the later parse and its refusal message.
void blank(QByteArray& t, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        if (t[i] != '\n' && t[i] != '\r')
            t[i] = ' ';
    }
}

} // namespace

// Blanks what a browser would accept around or inside JSON: comments, a call wrapping the whole
// value, and commas just before a closing bracket. It counts each kind and names the call. The
// text's length and line breaks stay the same.
JsonLenientText jsonSetAside(QByteArrayView utf8)
{
    JsonLenientText out;
    QByteArray& t = out.text;
    t = utf8.toByteArray();
    const qsizetype n = t.size();
    // Comments first, so that they hide neither the call nor a comma's closing bracket.
    for (qsizetype i = 0; i < n;) {
        // Strings are skipped whole, so "//" inside a string is not taken for a comment.
        if (t[i] == '"') {
            i = skipString(t, i);
        } else if (t[i] == '/' && i + 1 < n && t[i + 1] == '/') {
            qsizetype end = i;
            while (end < n && t[end] != '\n' && t[end] != '\r')
                ++end;
            blank(t, i, end);
            ++out.comments;
            i = end;
        } else if (t[i] == '/' && i + 1 < n && t[i + 1] == '*') {
            const qsizetype close = t.indexOf("*/", i + 2);
            if (close < 0)
                break; // not a comment: the text stays refused
            blank(t, i, close + 2);
            ++out.comments;
            i = close + 2;
        } else {
            ++i;
        }
    }
    // A call: a (dotted) name, "(", the value, ")" and perhaps ";".
    qsizetype begin = 0;
    while (begin < n && isBlank(t[begin]))
        ++begin;
    // The call is looked for only at the first non-blank byte of the text, after comments were
    // blanked.
    if (begin < n && isNameStart(t[begin])) {
        qsizetype i = begin;
        // A dot belongs to the name only when a name character follows it, so "ns.cb(" gives the
        // name "ns.cb".
        while (i < n && (isNamePart(t[i]) || (t[i] == '.' && i + 1 < n && isNameStart(t[i + 1]))))
            ++i;
        const qsizetype nameEnd = i;
        while (i < n && isBlank(t[i]))
            ++i;
        qsizetype last = n - 1;
        while (last > i && isBlank(t[last]))
            --last;
        // One trailing semicolon, with blanks on either side of it, is allowed after the closing
        // parenthesis.
        if (last > i && t[last] == ';') {
            --last;
            while (last > i && isBlank(t[last]))
                --last;
        }
        // For cb({"a":1}); the bytes "cb(" and ");" are blanked and callee becomes "cb". Without
        // both parentheses nothing is blanked.
        if (i < n && t[i] == '(' && last > i && t[last] == ')') {
            out.callee = QString::fromUtf8(t.sliced(begin, nameEnd - begin));
            blank(t, begin, i + 1);
            blank(t, last, n);
        }
    }
    // A comma is blanked when only blanks separate it from ']' or '}', as in [1,2, ].
    for (qsizetype i = 0; i < n;) {
        if (t[i] == '"') {
            i = skipString(t, i);
            continue;
        }
        if (t[i] == ',') {
            qsizetype next = i + 1;
            while (next < n && isBlank(t[next]))
                ++next;
            if (next < n && (t[next] == ']' || t[next] == '}')) {
                t[i] = ' ';
                ++out.commas;
            }
        }
        ++i;
    }
    return out;
}

namespace {

// Where a walk is: a node, and how many containers come before it.
struct WalkPlace {
    JsonNativeTree::Node node;
    // The number of containers before node. When node is a container, this is also the index of
    // its end in the tree.
    std::size_t rank;
};

// Walks the children of a container that has some, at the place given; gives the place after
// its subtree, node 0 when visit stopped the walk. Walking children as written keeps count of
// the containers passed, so a container's end is read without counting them again.
template <class Visit> WalkPlace walkChildren(const JsonNativeTree& tree, WalkPlace at, int depth, Visit& visit)
{
    // Recurses once per nesting level. step is shared by all of this container's children, and its
    // index counts them in visiting order.
    const JsonNativeTree::Node node = at.node;
    JsonNativeStep step;
    step.isMember = tree.kind(node) == JsonNodeKind::Object;
    step.depth = depth;
    // Visits one child. A container with children is walked and returns the place after its
    // subtree. Any other child moves one node on, and one container more when it is an empty
    // container.
    const auto one = [&](WalkPlace child) -> WalkPlace {
        step.node = child.node;
        step.kind = tree.kind(child.node);
        // {0, 0} signals a stop. Node 0 is the root, which is never a child, so it cannot be
        // mistaken for a place.
        if (!visit(step))
            return {0, 0};
        ++step.index;
        if (jsonKindHasChildren(step.kind))
            return walkChildren(tree, child, depth + 1, visit);
        return {child.node + 1, child.rank + (step.kind == JsonNodeKind::Leaf ? 0 : 1)};
    };
    // The end is read by rank, which is why the walk carries ranks along.
    const JsonNativeTree::Node end = tree.containerEnd(at.rank);
    // Children in written order follow one another in node order, so walking them keeps the rank
    // without counting again.
    if (tree.childrenAsWritten(node)) {
        WalkPlace child {node + 1, at.rank + 1};
        while (child.node < end) {
            child = one(child);
            if (child.node == 0)
                return child;
        }
        return child;
    }
    // In reordered objects each child's rank is counted afresh, and the walk then resumes at the
    // container's end.
    for (const JsonNativeTree::Node child : tree.children(node)) {
        if (one({child, tree.containersBefore(child)}).node == 0)
            return {0, 0};
    }
    return {end, tree.containersBefore(end)};
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// Finds a lower-case ASCII needle in UTF-8 bytes, ignoring the case of ASCII letters.
bool containsAscii(QByteArrayView hay, const QByteArray& needle)
{
    // An empty needle matches anything.
    const qsizetype m = needle.size();
    if (m == 0)
        return true;
    const char first = needle[0];
    // The first byte is compared in both cases, and the remaining bytes are lowered one at a time
    // only after that match.
    const char firstUpper = first >= 'a' && first <= 'z' ? char(first - 32) : first;
    const char* p = hay.data();
    // When hay is shorter than the needle, last is negative and no position is tried.
    for (qsizetype i = 0, last = hay.size() - m; i <= last; ++i) {
        if (p[i] != first && p[i] != firstUpper)
            continue;
        qsizetype j = 1;
        while (j < m && asciiLower(p[i + j]) == needle[j])
            ++j;
        if (j == m)
            return true;
    }
    return false;
}

// walkJsonNative for any callable: the search's own is called without std::function's indirection.
template <class Visit> bool walkTree(const JsonNativeTree& tree, Visit& visit)
{
    // An empty tree, or a root with no children, has nothing to visit and counts as walked to the
    // end.
    if (tree.nodeCount() == 0 || !jsonKindHasChildren(tree.kind(JsonNativeTree::kRoot)))
        return true;
    return walkChildren(tree, WalkPlace {JsonNativeTree::kRoot, 0}, 1, visit).node != 0;
}

} // namespace

// Passes the std::function itself as the callable. The search functions call walkTree with their
// own lambdas instead.
bool walkJsonNative(const JsonNativeTree& tree, const std::function<bool(const JsonNativeStep&)>& visit)
{
    return walkTree(tree, visit);
}

JsonNativeMatcher::JsonNativeMatcher(const QString& text)
    : m_text(text)
{
    // Text without escapes is compared as the bytes it is written with; the rest decoded.
    for (const QChar c : text)
        m_bytewise = m_bytewise && c.unicode() >= 0x20 && c != u'"' && c != u'\\';
    // ASCII text can be matched bytewise, ignoring the case of ASCII letters.
    m_ascii = m_bytewise && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    // True for text that case folding and upper-casing leave unchanged, such as digits or CJK.
    // Such text can be matched as exact bytes.
    m_caseless = text.toCaseFolded() == text && text.toUpper() == text;
    // ASCII needles are kept lower-cased for containsAscii, and other needles as UTF-8.
    m_needle = m_ascii ? text.toLower().toLatin1() : text.toUtf8();
}

// Uses byte comparison when the matcher's text and the raw bytes allow it. Otherwise it decodes
// the raw text and compares without regard to case.
bool JsonNativeMatcher::contains(QByteArrayView raw, bool isString, bool escaped) const
{
    if (m_bytewise && !escaped) {
        if (m_ascii)
            return containsAscii(raw, m_needle);
        if (m_caseless)
            return raw.indexOf(m_needle) >= 0;
    }
    return (isString ? decodeJsonString(raw) : utf8Text(raw)).contains(m_text, Qt::CaseInsensitive);
}

// A member matches by its name or, for a leaf, by its value. A string value is searched without
// its quotes, and other leaves by their token.
bool JsonNativeMatcher::matches(const JsonNativeTree& tree, JsonNativeTree::Node node, bool isMember) const
{
    if (m_text.isEmpty())
        return false;
    // Whether a string has an escape is learnt while finding its end.
    bool escaped = false;
    // Finding the name's end also reports whether the name holds escapes.
    const QByteArrayView name = isMember ? tree.rawName(node, &escaped) : QByteArrayView();
    if (isMember && contains(name, true, escaped))
        return true;
    if (tree.kind(node) != JsonNodeKind::Leaf)
        return false;
    // Reset because the value's check must not inherit the name's escape flag.
    escaped = false;
    const QByteArrayView raw
        = isMember ? tree.rawLeafAfter(name, &escaped) : tree.leafAt(tree.valueOffset(node, false), &escaped);
    return raw.startsWith('"') ? contains(raw.sliced(1, raw.size() - 2), true, escaped) : contains(raw, false, false);
}

// Walks every node and collects those whose name or leaf value contains the text, ignoring case.
// firstHit is called once, at the first hit. An empty text finds nothing.
std::vector<JsonNativeTree::Node> searchJsonNative(const JsonNativeTree& tree, const QString& text,
                                                   const std::function<bool()>& keepGoing,
                                                   const std::function<void(JsonNativeTree::Node)>& firstHit)
{
    std::vector<JsonNativeTree::Node> hits;
    if (text.isEmpty())
        return hits;
    const JsonNativeMatcher matcher(text);
    std::uint32_t sinceAsked = 0;
    auto visit = [&](const JsonNativeStep& step) {
        // keepGoing is asked once every 4096 visits. A false answer ends the walk and returns the
        // hits found so far.
        if (keepGoing && ++sinceAsked >= 4096) {
            sinceAsked = 0;
            if (!keepGoing())
                return false;
        }
        if (matcher.matches(tree, step.node, step.isMember)) {
            hits.push_back(step.node);
            if (hits.size() == 1 && firstHit)
                firstHit(step.node);
        }
        return true;
    };
    walkTree(tree, visit);
    return hits;
}

namespace {

// One tree's part of searchJsonNativeAll; false when stopped.
bool searchInto(const JsonNativeTree& tree, const JsonNativeMatcher& matcher, bool inStrings, JsonNativeHit* at,
                std::vector<JsonNativeHit>* hits, const std::function<bool()>& keepGoing, std::uint32_t* sinceAsked,
                const std::function<void(const JsonNativeHit&)>& firstHit)
{
    // at is the path of nodes from the outermost tree's first level. Each visit pushes its node,
    // and a hit records the whole path. A string leaf that parses as JSON is searched as its own
    // tree with the path extended by that leaf.
    return walkJsonNative(tree, [&](const JsonNativeStep& step) {
        if (keepGoing && ++*sinceAsked >= 4096) {
            *sinceAsked = 0;
            if (!keepGoing())
                return false;
        }
        at->push_back(step.node);
        if (matcher.matches(tree, step.node, step.isMember)) {
            hits->push_back(*at);
            if (hits->size() == 1 && firstHit)
                firstHit(*at);
        }
        bool goOn = true;
        if (inStrings && step.kind == JsonNodeKind::Leaf) {
            // The nested tree lives only during its search, and hits keep only node indexes into
            // it.
            if (const auto inner = jsonInString(tree, step.node, step.isMember))
                goOn = searchInto(*inner, matcher, inStrings, at, hits, keepGoing, sinceAsked, firstHit);
        }
        // Popped after any nested search, so the path matches the walk's depth again.
        at->pop_back();
        return goOn;
    });
}

} // namespace

// Like searchJsonNative, but each hit is a path of nodes. With inStrings, the search also reaches
// into strings that parse as JSON.
std::vector<JsonNativeHit> searchJsonNativeAll(const JsonNativeTree& tree, const QString& text, bool inStrings,
                                               const std::function<bool()>& keepGoing,
                                               const std::function<void(const JsonNativeHit&)>& firstHit)
{
    std::vector<JsonNativeHit> hits;
    if (text.isEmpty())
        return hits;
    if (!inStrings) {
        const auto nodes = searchJsonNative(
            tree, text, keepGoing, [&firstHit](JsonNativeTree::Node node) { firstHit ? firstHit({node}) : void(); });
        hits.reserve(nodes.size());
        for (const JsonNativeTree::Node node : nodes)
            hits.push_back({node});
        return hits;
    }
    const JsonNativeMatcher matcher(text);
    JsonNativeHit at;
    std::uint32_t sinceAsked = 0;
    searchInto(tree, matcher, true, &at, &hits, keepGoing, &sinceAsked, firstHit);
    return hits;
}

// Turns each level's container and row into a path step: a member's decoded name for objects, the
// row as an index for arrays. For objects the row indexes children()'s order.
std::vector<JsonPathStep> jsonNativeSteps(const JsonNativeTree& tree, const std::vector<JsonNativeLevel>& levels)
{
    std::vector<JsonPathStep> steps;
    for (const JsonNativeLevel& level : levels) {
        JsonPathStep step;
        if (tree.kind(level.container) == JsonNodeKind::Object) {
            step.name = tree.name(tree.children(level.container)[size_t(level.row)]);
        } else {
            step.isIndex = true;
            step.index = level.row;
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

// Parses a string leaf as a JSON tree of its own when its first significant character is a
// bracket. Returns null for other leaves and for text that fails the Strict parse.
std::shared_ptr<const JsonNativeTree> jsonInString(const JsonNativeTree& tree, JsonNativeTree::Node leaf, bool isMember)
{
    if (tree.kind(leaf) != JsonNodeKind::Leaf)
        return {};
    const QByteArrayView raw = tree.rawLeaf(leaf, isMember);
    if (!raw.startsWith('"'))
        return {};
    // Cheap look first: most strings are no JSON.
    qsizetype i = 1;
    // A cheap look first. Blanks and the escapes \n, \r and \t are skipped before the bracket
    // test, so "\n  {" passes the look while "x{" does not.
    while (i < raw.size() && (isBlank(raw[i]) || raw[i] == '\\')) {
        if (raw[i] == '\\') {
            const char e = i + 1 < raw.size() ? raw[i + 1] : 0;
            if (e != 'n' && e != 'r' && e != 't')
                break;
            ++i;
        }
        ++i;
    }
    if (i >= raw.size() || (raw[i] != '{' && raw[i] != '['))
        return {};
    const QByteArrayView inside = raw.sliced(1, raw.size() - 2);
    // The inside is decoded only when it holds escapes. The nested text is parsed from the decoded
    // characters.
    const QByteArray text = inside.contains('\\') ? decodeJsonString(inside).toUtf8() : inside.toByteArray();
    // Strict mode, so no lenient retries are made for strings.
    JsonNativeParse parsed = parseJsonNative(text, {}, JsonNativeMode::Strict);
    return parsed.ok ? std::move(parsed.tree) : nullptr;
}

QString jsonNativeNodeText(const JsonNativeTree& tree, JsonNativeTree::Node node, bool isMember)
{
    bool complete = true;
    // Serialization stops at kJsonValueChars characters before formatting. A longer value gets a
    // note appended that states that count.
    QString text = formatJsonText(tree.stringify(node, isMember, kJsonValueChars, &complete), 16 * 1024 * 1024);
    if (!complete)
        text += QStringLiteral("\r\n……（值的JSON文本更长，这里只显示开头的%1个字符）").arg(kJsonValueChars);
    return text;
}

// Follows steps from the root. parsedAt lists, in ascending order, the step indexes before which
// the node reached so far is a string to be parsed as JSON. An entry equal to the number of steps
// parses the final node. Returns an empty string when any step or parse fails.
QString jsonNativeValueText(const std::shared_ptr<const JsonNativeTree>& root, const std::vector<JsonPathStep>& steps,
                            const std::vector<size_t>& parsedAt)
{
    std::shared_ptr<const JsonNativeTree> tree = root;
    JsonNativeTree::Node node = JsonNativeTree::kRoot;
    bool isMember = false;
    size_t part = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (part < parsedAt.size() && parsedAt[part] == i) {
            ++part;
            tree = jsonInString(*tree, node, isMember);
            if (!tree)
                return {};
            node = JsonNativeTree::kRoot;
        }
        // Whether the node about to be left is an object decides how the child found next is read,
        // as a member or as an element.
        isMember = tree->kind(node) == JsonNodeKind::Object;
        if (!jsonNativeChild(*tree, node, steps[i], &node))
            return {};
    }
    // An entry left over after the last step parses the final node.
    if (part < parsedAt.size()) {
        tree = jsonInString(*tree, node, isMember);
        if (!tree)
            return {};
        node = JsonNativeTree::kRoot;
        isMember = false;
    }
    return jsonNativeNodeText(*tree, node, isMember);
}

// Descends from the root, at each level choosing the child whose subtree holds node and recording
// its row in children()'s order. It fails for an out-of-range node, and for a member that a later
// one of the same name replaced.
bool jsonNativeAncestry(const JsonNativeTree& tree, JsonNativeTree::Node node, std::vector<JsonNativeLevel>* levels)
{
    levels->clear();
    if (node >= JsonNativeTree::Node(tree.nodeCount()))
        return false;
    JsonNativeTree::Node at = JsonNativeTree::kRoot;
    while (at != node) {
        const std::vector<JsonNativeTree::Node> children = tree.children(at);
        int row = -1;
        for (size_t i = 0; i < children.size(); ++i) {
            // A subtree covers its child up to subtreeEnd, so the range test finds the one child
            // that holds node.
            if (children[i] <= node && node < tree.subtreeEnd(children[i])) {
                row = int(i);
                break;
            }
        }
        if (row < 0)
            return false; // a value a later one of the same name replaced
        levels->push_back({at, row});
        at = children[size_t(row)];
    }
    return true;
}

bool jsonNativeChild(const JsonNativeTree& tree, JsonNativeTree::Node container, const JsonPathStep& step,
                     JsonNativeTree::Node* child)
{
    const JsonNodeKind kind = tree.kind(container);
    if (!jsonKindHasChildren(kind))
        return false;
    const std::vector<JsonNativeTree::Node> children = tree.children(container);
    if (kind == JsonNodeKind::Array) {
        // A name that is an index reads the element, as in the script.
        qint64 index = step.index;
        bool ok = step.isIndex;
        if (!ok) {
            const quint64 value = step.name.toULongLong(&ok);
            // Only canonical decimals count: "01" or "+1" do not name an element.
            ok = ok && QString::number(value) == step.name;
            index = qint64(value);
        }
        if (!ok || index < 0 || index >= qint64(children.size()))
            return false;
        *child = children[size_t(index)];
        return true;
    }
    // An index step on an object looks up the member named by that number.
    const QString name = step.isIndex ? QString::number(step.index) : step.name;
    // children() has already merged repeated names, so the first match is the only one.
    for (const JsonNativeTree::Node c : children) {
        if (tree.name(c) == name) {
            *child = c;
            return true;
        }
    }
    return false;
}
