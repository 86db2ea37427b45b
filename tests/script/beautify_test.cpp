#include "script/beautify_script.h"

#include "script/beautify_layout_pass.h"
#include "script/beautify_properties_p.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Expected texts are written with "\n"; the beautifier's line breaks are CR LF.
QString crlf(const char* text)
{
    return QString::fromUtf8(text).replace(QLatin1String("\n"), QLatin1String("\r\n"));
}

struct Case {
    const char* name;
    const char* input;
    const char* expected;
};

const Case kCases[] = {
    {"one_line_function", "function f(a,b){var x=1;return a+b}",
     "function f(a, b) {\n    var x = 1;\n    return a + b\n}"},
    {"if_else_chain", "if(a){b()}else if(c){d()}else{e()}",
     "if (a) {\n    b()\n} else if (c) {\n    d()\n} else {\n    e()\n}"},
    {"try_catch_finally", "try{a()}catch(e){b()}finally{c()}",
     "try {\n    a()\n} catch (e) {\n    b()\n} finally {\n    c()\n}"},
    {"switch_case_default", "switch(x){case 1:a();break;case 2:case 3:{b();break}default:c()}",
     "switch (x) {\n    case 1:\n        a();\n        break;\n    case 2:\n    case 3: {\n        b();\n        break\n"
     "    }\n    default:\n        c()\n}"},
    {"do_while", "do{x++}while(x<10)", "do {\n    x++\n} while (x < 10)"},
    {"for_header_commas", "for(var i=0,j=10;i<j;i++,j--){a[i]=b[j]}",
     "for (var i = 0, j = 10; i < j; i++, j--) {\n    a[i] = b[j]\n}"},
    {"var_items_with_initialisers", "var a=1,b=2,c;var d", "var a = 1,\n    b = 2,\n    c;\nvar d"},
    {"brace_less_if_else", "if(a)b();else c()", "if (a) b();\nelse c()"},
    {"ternary_chain", "x=a?b:c?d:e", "x = a ? b : c ? d : e"},
    {"unary_and_update", "a++;++b;x=-y;z=+w;q=!r;t=~u;v=a- -b",
     "a++;\n++b;\nx = -y;\nz = +w;\nq = !r;\nt = ~u;\nv = a - -b"},
    {"iife_and_bang_function", "(function(){'use strict';var a=1})();!function(e){e()}(window)",
     "(function() {\n    'use strict';\n    var a = 1\n})();\n! function(e) {\n    e()\n}(window)"},
    {"callbacks_as_arguments", "foo(a,function(){return 1},function(){return 2})",
     "foo(a, function() {\n    return 1\n}, function() {\n    return 2\n})"},
    {"blank_line_runs_keep_one", "a=1\n\n\n\n\nb=2\nc=3", "a = 1\n\nb = 2\nc = 3"},
    {"comments", "/* block\n   comment */\nvar a=1; // trailing\n// own line\nvar b=2",
     "/* block\n   comment */\nvar a = 1; // trailing\n// own line\nvar b = 2"},
    {"javadoc_reindented", "  /**\n     * doc\n     */\nfunction f(){}", "  /**\n   * doc\n   */\n  function f() {}"},
    {"strings_unchanged", "x={'a b':\"c\\\"d\",e:'it\\'s'}", "x = {\n    'a b': \"c\\\"d\",\n    e: 'it\\'s'\n}"},
    {"regex_versus_division", "a=b/c/d;e=/ab+c/gi.test(s);f=x.replace(/\\//g,'/');if(/[/]/.test(y))z=1",
     "a = b / c / d;\ne = /ab+c/gi.test(s);\nf = x.replace(/\\//g, '/');\nif (/[/]/.test(y)) z = 1"},
    {"template_literals_nested", "let s=`a${b+`c${d}e`}f`;t=`${o.map(x=>`<${x}>`).join('')}`",
     "let s = `a${b+`c${d}e`}f`;\nt = `${o.map(x=>`<${x}>`).join('')}`"},
    {"template_with_regex_quote", "a=`'${s.replace(/'/g,`'\\\\''`)}'`;b=1",
     "a = `'${s.replace(/'/g,`'\\\\''`)}'`;\nb = 1"},
    {"arrow_functions_async_await", "const f=(a,b)=>a+b;const g=async x=>{await x;return x**2}",
     "const f = (a, b) => a + b;\nconst g = async x => {\n    await x;\n    return x ** 2\n}"},
    {"class_members",
     "class A extends B{constructor(x){super(x)}static make(){return new A(1)}get y(){return 1}async run(){await go()}}",
     "class A extends B {\n    constructor(x) {\n        super(x)\n    }\n    static make() {\n        return new A(1)\n"
     "    }\n    get y() {\n        return 1\n    }\n    async run() {\n        await go()\n    }\n}"},
    {"object_literal_spread_methods", "const o={a:1,b:[1,2],...rest,f(){return 1},[k]:v}",
     "const o = {\n    a: 1,\n    b: [1, 2],\n    ...rest,\n    f() {\n        return 1\n    },\n    [k]: v\n}"},
    {"optional_chaining_nullish", "const v=a?.b?.[c]?.(d)??e;w=n?.5:1",
     "const v = a?.b?.[c]?.(d) ?? e;\nw = n ? .5 : 1"},
    {"destructuring_and_spread", "const [x,...z]=arr;f(...args)", "const [x, ...z] = arr;\nf(...args)"},
    {"generators", "function* g(){yield* other()}", "function* g() {\n    yield* other()\n}"},
    // A statement after the braces of an if that is a loop's body stays on the brace's line,
    // as the reference formatter writes it.
    {"statement_after_braced_if_in_loop_body", "for(;;)if(a){b}s=[]\nwhile(c)if(d){e}return f",
     "for (;;)\n    if (a) {\n        b\n    } s = []\nwhile (c)\n    if (d) {\n        e\n    } return f"},
    {"asi_separated_statements", "a = 1\nb = 2\nlet c = a\n++b\nreturn\nx",
     "a = 1\nb = 2\nlet c = a\n    ++b\nreturn\nx"},
    {"modules", "import e,{f as g} from 'h';export default function(){}",
     "import e, {\n    f as g\n} from 'h';\nexport default function() {}"},
    {"numbers", "const big=123n,hex=0xFF,sep=1_000_000,fl=.5e10",
     "const big = 123n,\n    hex = 0xFF,\n    sep = 1_000_000,\n    fl = .5e10"},
    {"json", "{\"a\":1,\"b\":[true,null],\"c\":{\"d\":\"e\",\"f\":[{\"g\":1},{\"h\":2}]}}",
     "{\n    \"a\": 1,\n    \"b\": [true, null],\n    \"c\": {\n        \"d\": \"e\",\n        \"f\": [{\n            \"g\": 1\n"
     "        }, {\n            \"h\": 2\n        }]\n    }\n}"},
    {"json_array_top_level", "[1,2,[3,4],{\"a\":[]}]", "[1, 2, [3, 4], {\n    \"a\": []\n}]"},
    {"empty_text", "", ""},
    {"only_blanks", " \n\t\n ", ""},
};

// Input that is no valid JavaScript has no layout to agree with: its result must keep the
// promises of every result and nothing more. Each row once broke one of them. A few rows
// are valid code on which the reference formatter itself changes its result on a second pass.
struct InvalidCase {
    const char* name;
    const char* input;
};

const InvalidCase kInvalidCases[] = {
    {"loop_after_return", "return do{a}while(b)"},
    {"label_after_member_in_switch", "switch(x){case 1:a.b default:c}"},
    {"label_in_broken_switch", "switch){{}e.r default:m"},
    {"word_after_brace_after_do", "(do!{}p#"},
    {"operator_break_before_separator", "s?t\n:;"},
    {"operator_break_before_brace", "\n|{"},
    {"operator_at_line_start", "{?i"},
    {"operator_after_declaration_comma", "var h=,<s"},
    {"conditional_colon_in_object", "{'',?x\n:0"},
    {"operator_after_multiline_comment", "m/*\n*//x"},
    {"open_comment_with_blank_tail", "/*\n*\n "},
    {"colons_kept_apart", ": :0"},
    {"operator_break_before_scope_operator", "(\n%::"},
    {"word_after_string_after_do", "0'',do''O W"},
    {"dot_next_to_digits", "2 .s;n. 0;_.x"},
    {"comment_at_start_after_line_break", "\n/**/*"},
    {"line_starter_after_do_statement", "do%\x01while while"},
    {"line_starter_in_expression_after_do", "(do.r default h"},
    {"comments_at_line_start", "/**//**/*;if(x){/* d */}"},
    // return, throw and the like end their statement at a line break; what follows on the
    // next line is a statement of its own, here one that cannot be.
    {"operator_joined_to_return_line", "return\n!return"},
    {"operator_joined_to_throw_line", "throw\n+throw x"},
    {"operators_joined_to_restricted_lines", "yield\n-return\n!break\n~continue"},
    {"operator_joined_to_return_line_in_brackets", "(return\n!return)"},
    {"operator_break_before_array", ";\n^["},
    {"optional_dot_before_digits", "?. 1"},
    {"keyword_after_header_closed_by_bracket", "(:for({}]continue)"},
    {"word_joined_to_async_line_in_brackets", "(async\nx{y"},
    {"word_after_regex", "(/^/ function a"},
    {"hash_bang_made_at_text_start", "\n#!{a:1}"},
    {"function_after_statement_in_do", "(do'\n\\function i"},
    {"unary_operator_after_else_on_next_line", "if(a)b;else\n~x"},
    {"comment_line_break_after_throw", "throw\n/*c*/ -x"},
    {"line_break_taken_back_before_else", "}\nelse\n]"},
    {"member_dot_before_number_dot", "else\n. .5"},
    {"empty_line_before_function_in_statement", "throw do\nfunction"},
    {"inline_comment_before_operator_after_yield", "yield/**/\n+/"},
    {"operator_break_before_word_ending_if", "#:if\n*c"},
    {"empty_line_before_function_after_statement", "d=``{]function"},
    {"line_break_in_statement_opened_by_word", "g...do finally"},
    {"catch_ending_do_statement", "g+do.5catch"},
    {"word_ending_if_inside_do", "y/**/?do\nif default"},
    {"else_ending_nested_do", "do\ndo++else"},
    {"multiline_comment_then_comment_after_async", "async/*\n*//**/c"},
    {"keyword_after_yield_in_array", "[yield switch)"},
    {"two_dots", "do ..5\n\n=="},
    {"function_ending_do_after_operator", "x<do|\\function"},
    {"function_right_after_do", "do function n"},
    {"unmatched_brace_before_finally", "yield catch}finally"},
    {"unmatched_bracket_after_block", "{e}\nfinally]"},
    {"operator_break_before_while_of_do", "do]\n*while"},
    {"keyword_after_statement_ending_do", "c|do\n${]switch"},
    {"statement_word_before_as", "\r#!.yield* odah\n...yield\tdo as\n"},
};

class BeautifyCase : public ::testing::TestWithParam<Case> { };

TEST_P(BeautifyCase, FormatsAndKeepsItsPromises)
{
    const Case& c = GetParam();
    const QString input = QString::fromUtf8(c.input);
    const QString out = BeautifyScript(input);
    EXPECT_EQ(out.toStdString(), crlf(c.expected).toStdString());
    EXPECT_EQ(beautify::beautifyPropertyFailure(input, out).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Beautify, BeautifyCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

class BeautifyInvalidCase : public ::testing::TestWithParam<InvalidCase> { };

TEST_P(BeautifyInvalidCase, KeepsItsPromises)
{
    const QString input = QString::fromUtf8(GetParam().input);
    EXPECT_EQ(beautify::beautifyPropertyFailure(input, BeautifyScript(input)).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(BeautifyInvalid, BeautifyInvalidCase, ::testing::ValuesIn(kInvalidCases),
                         [](const ::testing::TestParamInfo<InvalidCase>& info) {
                             return std::string(info.param.name);
                         });

// After return, break, continue, throw, yield and async a line break ends the statement,
// so it stays: the reference formatter joins the next line to the word, which changes what
// the code does (return\n!x returns nothing; return !x returns a value).
TEST(BeautifyScript, LineBreakAfterReturnAndTheLikeStays)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"function f(){return\n!x}", "function f() {\n    return\n    !x\n}"},
        {"function f(){return\n(x)}", "function f() {\n    return\n    (x)\n}"},
        {"function f(){return // c\n[1]}", "function f() {\n    return // c\n    [1]\n}"},
        {"while(1){break\n-x}", "while (1) {\n    break\n    -x\n}"},
        {"function*g(){yield\n/re/.test(x)}", "function* g() {\n    yield\n    /re/.test(x)\n}"},
        {"return\nx", "return\nx"},
    };
    for (const auto& c : cases) {
        const QString input = QString::fromUtf8(c.input);
        const QString out = BeautifyScript(input);
        EXPECT_EQ(out.toStdString(), crlf(c.expected).toStdString()) << c.input;
        EXPECT_EQ(beautify::beautifyPropertyFailure(input, out).toStdString(), "") << c.input;
    }
}

// The reference formatter drops a comment between a template's tag and the template; ours
// keeps it, as it keeps every comment.
TEST(BeautifyScript, CommentBetweenTagAndTemplateIsKept)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"tag/*c*/`t`", "tag /*c*/ `t`"},
        {"x=f()/*c*/`u${1}`", "x = f() /*c*/ `u${1}`"},
        {"tag//c\n`t`", "tag //c\n    `t`"},
    };
    for (const auto& c : cases) {
        const QString input = QString::fromUtf8(c.input);
        const QString out = BeautifyScript(input);
        EXPECT_EQ(out.toStdString(), crlf(c.expected).toStdString()) << c.input;
        EXPECT_EQ(beautify::beautifyPropertyFailure(input, out).toStdString(), "") << c.input;
    }
}

QString fixture(const QString& name)
{
    QFile file(QStringLiteral(LANZHOU_TEST_DATA_DIR "/beautify/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QStringList fixtureNames()
{
    return QDir(QStringLiteral(LANZHOU_TEST_DATA_DIR "/beautify")).entryList(QDir::Files, QDir::Name);
}

TEST(BeautifyScript, LineBreaksInCommentsStringsAndCodeComeOutAsCrLf)
{
    const QString crlfSource = fixture(QStringLiteral("crlf_comments.js"));
    ASSERT_FALSE(crlfSource.isEmpty());
    const QString out = BeautifyScript(crlfSource);
    EXPECT_EQ(beautify::beautifyPropertyFailure(crlfSource, out).toStdString(), "");
    EXPECT_FALSE(out.contains(QLatin1String("\r\r")));
    EXPECT_TRUE(out.startsWith(QLatin1String("/* header\r\n   with CR LF lines\r\n*/\r\nvar a = 1;\r\n\r\n/**\r\n")));
    // The same text with LF or lone CR line breaks gives the same result.
    QString lf = crlfSource;
    lf.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QString cr = lf;
    cr.replace(u'\n', u'\r');
    EXPECT_EQ(BeautifyScript(lf), out);
    EXPECT_EQ(BeautifyScript(cr), out);
    // Line breaks inside a template literal are kept, as CR LF.
    EXPECT_EQ(BeautifyScript(QStringLiteral("x=`a\r\nb\nc`")), QStringLiteral("x = `a\r\nb\r\nc`"));
}

TEST(BeautifyScript, FixturesKeepThePromises)
{
    const QStringList names = fixtureNames();
    ASSERT_GE(names.size(), 4);
    for (const QString& name : names) {
        const QString source = fixture(name);
        EXPECT_EQ(beautify::beautifyPropertyFailure(source, BeautifyScript(source)).toStdString(), "")
            << name.toStdString();
    }
}

// lanzhou-cli writes the result a piece at a time as it is laid out: the pieces make the same
// text, for text laid out in one pass, text that settles in more, and text given back as it
// stands.
TEST(BeautifyScript, ResultWrittenInPiecesIsTheSameText)
{
    QStringList inputs;
    for (const QString& name : fixtureNames())
        inputs.append(fixture(name));
    for (const Case& c : kCases)
        inputs.append(QString::fromUtf8(c.input));
    for (const InvalidCase& c : kInvalidCases)
        inputs.append(QString::fromUtf8(c.input));
    inputs.append(QString(5000, u'{'));
    for (const QString& input : inputs) {
        bool formatted = false;
        const QString whole = BeautifyScript(input, &formatted);
        QString written;
        bool writtenFormatted = !formatted;
        beautify::beautifyScriptTo(
            input,
            [&](std::u16string_view piece) { written.append(QStringView(piece.data(), qsizetype(piece.size()))); },
            &writtenFormatted);
        EXPECT_TRUE(written == whole) << input.left(60).toStdString();
        EXPECT_EQ(writtenFormatted, formatted) << input.left(60).toStdString();
    }
}

// A sign where an operand is expected is unary: it stays with its operand at the start of
// the text, of a statement and of every other expression; between operands it is binary.
TEST(BeautifyScript, UnarySignStaysWithItsOperandWhereAnExpressionStarts)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"-5", "-5"},
        {"+5", "+5"},
        {"-a", "-a"},
        {"-(-1)", "-(-1)"},
        {"-\"s\"", "-\"s\""},
        {"-.5", "-.5"},
        {"-12345678901234567891", "-12345678901234567891"},
        {"-1E+400", "-1E+400"},
        {"a;-5", "a;\n-5"},
        {"f();+g()", "f();\n+g()"},
        {"if(a)-b", "if (a) -b"},
        {"while(a)-b", "while (a) -b"},
        {"if(a){}else -5", "if (a) {} else -5"},
        {"for(;;-i){}", "for (;; -i) {}"},
        {"x=typeof -5", "x = typeof -5"},
        {"x=void -a", "x = void -a"},
        {"[-1,+2]", "[-1, +2]"},
        {"{\"a\":-5}", "{\n    \"a\": -5\n}"},
        {"x=a-5;y=o.void-a", "x = a - 5;\ny = o.void - a"},
        {"a\n-5", "a\n    - 5"},
    };
    for (const auto& c : cases) {
        const QString out = BeautifyScript(QString::fromUtf8(c.input));
        EXPECT_EQ(out, crlf(c.expected)) << c.input;
        EXPECT_EQ(BeautifyScript(out), out) << c.input;
    }
}

// Indents grow with nesting: text that nests without end must come back as it stands, at
// the cost of its own size, rather than take the process down; ordinary depth still formats.
TEST(BeautifyScript, TextTooDeepOrTooWideForALayoutComesBackAsItStands)
{
    const struct {
        const char* name;
        QString input;
    } refused[] = {
        {"100,000 braces", QString(100000, u'{')},
        {"20,000 brackets with breaks", QStringLiteral("[\n").repeated(20000)},
        {"nested calls", QStringLiteral("f(").repeated(30000)},
        {"nested functions", QStringLiteral("function(){if(a)").repeated(5000)},
        {"a deep first-line indent", QString(20000, u' ') + QStringLiteral("a;\r\n").repeated(20000)},
    };
    for (const auto& c : refused) {
        bool formatted = true;
        const QString out = BeautifyScript(c.input, &formatted);
        QString expected = c.input;
        expected.replace(QLatin1String("\r\n"), QLatin1String("\n"))
            .replace(QLatin1String("\n"), QLatin1String("\r\n"));
        EXPECT_FALSE(formatted) << c.name;
        EXPECT_TRUE(out == expected) << c.name;
        EXPECT_TRUE(BeautifyScript(out) == out) << c.name;
    }
    bool formatted = false;
    const QString deep = QStringLiteral("{a;").repeated(200) + QString(200, u'}');
    const QString out = BeautifyScript(deep, &formatted);
    EXPECT_TRUE(formatted);
    EXPECT_TRUE(out.contains(QStringLiteral("\r\n") + QString(199 * 4, u' ') + QStringLiteral("a;\r\n")));
    EXPECT_EQ(BeautifyScript(out), out);
}

// The reference formatter on Node.js, when it is installed for the benchmarks, must agree
// with ours on the fixtures and on every table case (line breaks aside).
TEST(BeautifyScript, AgreesWithReferenceFormatter)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    // Where bench/beautify_bench.sh or bench/beautify_corpus_bench.sh installed it.
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME", QDir::homePath() + QStringLiteral("/.cache"));
    QString module = QStringLiteral(LANZHOU_SOURCE_DIR "/bench/beautify/node_modules/js-beautify");
    if (!QFileInfo::exists(module))
        module = cache + QStringLiteral("/lanzhou/bench/beautify-corpus/node_modules/js-beautify");
    if (node.isEmpty() || !QFileInfo::exists(module))
        GTEST_SKIP() << "node or js-beautify (installed by the beautifier's benchmarks) not installed";
    // One run of Node.js formats every input: a JSON array in, a JSON array out.
    const QString script
        = QStringLiteral(
              "const b=require(%1);let s='';process.stdin.setEncoding('utf8');"
              "process.stdin.on('data',d=>s+=d);process.stdin.on('end',()=>process.stdout.write(JSON.stringify("
              "JSON.parse(s).map(t=>b.js(t,{indent_size:4,max_preserve_newlines:2,brace_style:'collapse',"
              "eol:'\\n'})))));")
              .arg(QStringLiteral("'") + module + QStringLiteral("'"));
    QStringList names;
    QJsonArray sources;
    for (const QString& name : fixtureNames()) {
        names.append(name);
        sources.append(fixture(name));
    }
    for (const Case& c : kCases) {
        names.append(QString::fromUtf8(c.name));
        sources.append(QString::fromUtf8(c.input));
    }
    const testsupport::ProcessResult r
        = testsupport::runProgram(node, {QStringLiteral("-e"), script}, QJsonDocument(sources).toJson());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray expected = QJsonDocument::fromJson(r.out).array();
    ASSERT_EQ(expected.size(), sources.size());
    for (qsizetype i = 0; i < sources.size(); ++i) {
        QString ours = BeautifyScript(sources[i].toString());
        ours.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        EXPECT_EQ(ours.toStdString(), expected[i].toString().toStdString()) << names[i].toStdString();
    }
}

// Valid modern JavaScript is laid out in one pass: were any of it taken for text that breaks
// the language's rules, a whole bundle holding it would go through the slow passes of such
// text (and lose lanzhou-cli's fast module). Each row once was, or is a form bundles hold.
TEST(BeautifyScript, ModernJavaScriptIsNeverIrregular)
{
    const char* const valid[] = {
        "async function f(){await function(a){return a}(1);b()}",
        "async function*f(){for await(const n of x)yield n;for await(let m of y);}",
        "for(var i of a);for(const k in o);for(let i=0;;);",
        "class A{static break(e){return 1}get if(){}static async*for(){}set do(v){}static{this.x=1}}",
        "class A extends B.c{return(){}throw=1;case;default}x=class{if(){}}",
        "o={a(){},break(){},if:1,get do(){},set case(v){},async throw(){},*while(){}}",
        "class C{#x=1;static #y;#m(){return this.#x}has(o){return #x in o}}",
        "class D extends C{constructor(){super();this.a?\?=1;this.b||=2;this.c&&=3}}",
        "const a=b?.c?.[d]?.(e)??f;x=y?.5:.3",
        "x=a/b/c;y=/re/g.test(s);z=[/a/,/b/];w={r:/c/};f(/d/);if(/e/.test(s))g();v=x=>/f/;u=!/g/.test(h)",
        "x=await/re/.test(s);y=void/a/;z=delete/b/.c;v=a instanceof/d/;t=typeof/h/;function*g(){yield/i/}",
        "x=`a${`b${c}`}d`;y=tag`e${f}g`;z=`/*${h}*/`",
        "import a,{b as c}from\"d\";import*as e from\"f\";export{g as default,h};export*from\"i\";"
        "export default class{};export const j=1",
        "import(\"x\").then(m=>m.default);const m=import.meta.url;new.target",
        "export{a as default};export{default}from\"x\";export{default as y}from\"z\"",
        "x={default:1,if:2,case:3};y=x.default+x.if+x.for",
        "label:for(;;){break label;continue label}switch(a){case 1:default:}",
        "x=async()=>{await 0};z=async x=>x;w=async function(){};try{}catch{}finally{}",
        "export async function m(n){return[await function(n){for(const t of n)if(t)return t}(n),"
        "await async function(){try{return await(n.y?.z)}catch{return 1}}()]}",
    };
    for (const char* text : valid) {
        const std::u16string source = QString::fromUtf8(text).toStdU16String();
        const beautify::LayoutPass pass(beautify::View(source.data(), source.size()));
        EXPECT_TRUE(pass.laidOut()) << text;
        EXPECT_FALSE(pass.irregular()) << text;
    }
}

// A function after an operator spelled as a word is that operator's operand: it stays on the
// word's line and gets no empty line of a declaration; a regular expression may follow any
// such word.
TEST(BeautifyScript, FunctionsAndRegularExpressionsAsOperandsOfWords)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"async function f(){await function(a){return a}(1);b()}",
         "async function f() {\n    await function(a) {\n        return a\n    }(1);\n    b()\n}"},
        {"if(a)return void function(t){t()}(b)", "if (a) return void function(t) {\n    t()\n}(b)"},
        {"x=typeof\nfunction(){}", "x = typeof\nfunction() {}"},
        {"x=await/re/.test(s);y=void/a/;z=delete/b/.c;v=a instanceof/d/;w=o.void/2/3",
         "x = await /re/.test(s);\ny = void /a/;\nz = delete /b/.c;\nv = a instanceof /d/;\nw = o.void / 2 / 3"},
        {"async function*f(){for await(const n of x)/re/.test(n)}",
         "async function* f() {\n    for await (const n of x) /re/.test(n)\n}"},
    };
    for (const auto& c : cases) {
        const QString input = QString::fromUtf8(c.input);
        const QString out = BeautifyScript(input);
        EXPECT_EQ(out.toStdString(), crlf(c.expected).toStdString()) << c.input;
        EXPECT_EQ(beautify::beautifyPropertyFailure(input, out).toStdString(), "") << c.input;
    }
}

} // namespace
