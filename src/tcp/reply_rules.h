#pragma once

#include "tcp/data_form.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

// How a rule compares a received block with its pattern.
enum class ReplyMatch { Exact, Prefix, Contains, Regex };

// One auto-reply rule as the user writes it, in the table of the "TCP调试" page or in a rules
// file. form and replyForm are DataForm::Text (in the chosen charset) or DataForm::Hex.
struct ReplyRule {
    bool enabled = true;
    ReplyMatch match = ReplyMatch::Prefix;
    QString pattern;
    DataForm form = DataForm::Text;
    QString reply;
    DataForm replyForm = DataForm::Text;

    bool operator==(const ReplyRule&) const = default;
};

// What the rules made of one received block.
struct ReplyAnswer {
    int rule = 0; // the rule that answered, counted from 1 in the list; 0: none did
    QByteArray bytes; // its reply (may be empty: the rule answers with nothing)
    // Rules passed over for a reason the user should hear of: a regular expression that gave
    // up at its limit, a reply that grew past kReplyLimit. One line each, in the log's words.
    QStringList notes;
};

// Auto-reply rules made ready to answer: patterns read in the charset, regular expressions
// compiled, replies split into text and macros. The first enabled rule whose pattern matches a
// block answers it.
//
// Text patterns compare the block's bytes with the pattern's bytes in the charset; a text
// regular expression runs over the block read in the charset (UTF mode). A hex pattern compares
// bytes; a hex regular expression runs over the block written as upper-case digits without
// blanks ("A50102"), blanks in the pattern ignored and case ignored, so that "^A5 (..)" reads
// as the user means it. Regular expressions are bounded in work (kMatchLimit steps, kDepthLimit
// nesting, kHeapLimitKib of memory): a pattern that backtracks without end is given up as no
// match, with a note.
//
// Replies: literal text in the reply's form (text in the charset, or hex digits with blanks),
// and macros: {{TIME}} (local "yyyy-MM-dd HH:mm:ss"), {{UNIXTIME}}, {{UNIXTIME_MS}},
// {{COUNTER}} (how often this rule has answered, from 1), {{RANDOM}} (0..4294967295),
// {{HEX:digits}} (those bytes), and $1..$9 (the regular expression's captures, as the bytes
// they matched; a hex capture stands for the bytes its digits make). Macros other than HEX and
// captures stand for their text's bytes in either form. Names are upper case.
//
// Threads: answer() from any number of threads at once (the counters are atomic); the rest
// of the object never changes after compile().
class ReplyRules {
public:
    static constexpr int kMatchLimit = 1000000;
    static constexpr int kDepthLimit = 10000;
    static constexpr int kHeapLimitKib = 16 * 1024;
    // The most a reply may come to; a rule whose reply would be longer answers nothing.
    static constexpr qsizetype kReplyLimit = 1024 * 1024;
    // The longest pattern and reply a rule may have, in characters.
    static constexpr qsizetype kPatternLimit = 8192;
    static constexpr qsizetype kTemplateLimit = 65536;

    ~ReplyRules();
    ReplyRules(const ReplyRules&) = delete;
    ReplyRules& operator=(const ReplyRules&) = delete;

    // The rules made ready for text in the charset (named as for TextCodec::ConvertCharset);
    // null, with a line saying which rule is wrong and why, when one cannot be used. Disabled
    // rules are checked too.
    static std::shared_ptr<ReplyRules> compile(const QList<ReplyRule>& rules, const QString& charset, QString* error);

    ReplyAnswer answer(const QByteArray& data) const;
    // How many rules there are, and how often each has answered so far.
    int count() const;
    quint64 answered(int rule) const;
    const QList<ReplyRule>& rules() const { return m_rules; }

private:
    struct Compiled;
    ReplyRules();

    QList<ReplyRule> m_rules;
    QString m_charset;
    std::vector<std::unique_ptr<Compiled>> m_compiled;
};

namespace replyrules {

// The words of the file: "exact", "prefix", "contains", "regex"; "text", "hex".
QString matchWord(ReplyMatch match);
QString formWord(DataForm form);

// The rules of a rules file: a JSON array of objects with "match", "pattern", "form", "reply",
// and optionally "reply_form" (default: form) and "enabled" (default: true). False, with a
// line saying where and what is wrong, for anything else. Patterns and replies are not
// checked here; compile() does that.
bool parse(const QByteArray& json, QList<ReplyRule>* rules, QString* error);
// The rules as a rules file: one object a line, the keys in the order above.
QByteArray toJson(const QList<ReplyRule>& rules);
// Files: at most kFileLimit bytes are read; a write replaces the file whole or not at all.
constexpr qint64 kFileLimit = 4 * 1024 * 1024;
bool readFile(const QString& path, QList<ReplyRule>* rules, QString* error);
bool writeFile(const QString& path, const QList<ReplyRule>& rules, QString* error);

// The log's words for an answer: "自动回复(规则1): PONG 1", the reply written in its form on
// one line (text as escaped text, hex as spaced digits), cut after 200 characters.
QString answered(int rule, const QByteArray& bytes, DataForm form, const QString& charset);
// A reply that was not sent because the connection already has as much waiting as it may.
QString notSent(int rule);

} // namespace replyrules
