/*
 * Tests ScriptHost, which wraps a JavaScript engine. Values coming back are mapped to Variant
 * kinds and texts, errors are read back as a ScriptError with a number, line, column and source
 * line, and GetLastErrorText tells whether the latest call failed. Runs can be ended by a time
 * limit or by Stop from another thread. Host objects expose their members to scripts, and copies
 * of a host share one engine, made at the first call that needs it.
 */
#include "script/script_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

TEST(ScriptHost, EvalMapsEveryValueToItsKindAndText)
{
    ScriptHost host;
    // Numbers are rounded to a short text, so 0.1+0.2 gives 0.3, and large ones are written as
    // 1E+21, while a BigInt keeps all its digits. True and false come back as -1 and 0, null as
    // Other and undefined as Empty. Objects come back as the text of valueOf or toString, a
    // function's text being its source.
    const struct {
        const char* expression;
        VariantKind kind;
        const char* text;
    } cases[] = {
        {"1+2", VariantKind::Number, "3"},
        {"0.1+0.2", VariantKind::Number, "0.3"},
        {"1e21", VariantKind::Number, "1E+21"},
        {"2n**70n", VariantKind::Number, "1180591620717411303424"},
        {"'a'+'b'", VariantKind::Text, "ab"},
        {"'中文'", VariantKind::Text, "中文"},
        {"1<2", VariantKind::Boolean, "-1"},
        {"1>2", VariantKind::Boolean, "0"},
        {"null", VariantKind::Other, ""},
        {"undefined", VariantKind::Empty, ""},
        {"[1,2]", VariantKind::Object, "1,2"},
        {"({valueOf: function () { return 7; }})", VariantKind::Object, "7"},
        {"(function () {})", VariantKind::Object, "function () {}"},
    };
    for (const auto& c : cases) {
        const Variant v = host.Eval(QString::fromUtf8(c.expression));
        EXPECT_EQ(v.kind(), c.kind) << c.expression;
        EXPECT_EQ(v.toText(), QString::fromUtf8(c.text)) << c.expression;
        EXPECT_TRUE(ScriptHost::GetLastErrorText().isEmpty()) << c.expression;
    }
    EXPECT_EQ(host.Eval(QStringLiteral("new Date(2020, 0, 2)")).kind(), VariantKind::Object);
    // Dates read back as a day number whose fraction is the time of day, so noon adds 0.5 to the
    // day.
    EXPECT_DOUBLE_EQ(host.Eval(QStringLiteral("new Date(2020, 0, 2, 12)")).toDate(), 43832.5);
}

TEST(ScriptHost, FourLanguageNamesSelectJavaScriptAndOthersFail)
{
    for (const char* name : {"JScript", "Jscript", "JavaScript", "javascript"}) {
        ScriptHost host;
        host.SetLanguage(QString::fromLatin1(name));
        EXPECT_TRUE(ScriptHost::GetLastErrorText().isEmpty()) << name;
        EXPECT_EQ(host.Eval(QStringLiteral("6*7")).toText(), QStringLiteral("42")) << name;
    }
    ScriptHost host;
    // Any other language name fails, and then the calls below fail without running:
    // ExecuteStatement gives 0, Eval and Run give empty values, and the error number is 1000.
    host.SetLanguage(QStringLiteral("VBScript"));
    EXPECT_FALSE(ScriptHost::GetLastErrorText().isEmpty());
    EXPECT_TRUE(host.Eval(QStringLiteral("6*7")).isEmpty());
    EXPECT_FALSE(ScriptHost::GetLastErrorText().isEmpty());
    EXPECT_EQ(host.ExecuteStatement(QStringLiteral("var a = 1;")), 0);
    EXPECT_TRUE(host.Run(QStringLiteral("encodeURIComponent"), Variant("a b")).isEmpty());
    EXPECT_EQ(host.GetError().Number(), 1000);
}

TEST(ScriptHost, SyntaxErrorReportsItsLineAndSourceText)
{
    ScriptHost host;
    host.ExecuteStatement(QStringLiteral("var a = 1;\r\nvar b = 2;\r\nvar c = ;\r\nvar d = 4;\r\n"));
    EXPECT_FALSE(ScriptHost::GetLastErrorText().isEmpty());
    const ScriptError e = host.GetError();
    EXPECT_TRUE(ScriptHost::GetLastErrorText().isEmpty()); // reading the error is a call of its own
    EXPECT_EQ(e.Description(), QStringLiteral("SyntaxError: Unexpected token ';'"));
    EXPECT_EQ(e.Number(), 1002);
    EXPECT_EQ(e.Line(), 3);
    EXPECT_EQ(e.Column(), 9);
    EXPECT_EQ(e.Text(), QStringLiteral("var c = ;"));

    // The column is the start of the token the parser stopped at.
    const struct {
        const char* code;
        int line;
        int column;
    } cases[] = {
        {"x = foo bar;", 1, 9},
        {"\n  return x;", 2, 3},
        {"if (a) { b = 1 } else else", 1, 23},
        {"var s = \"abc", 1, 9},
        {"var 中 = 1; var y = 2 3;", 1, 22},
    };
    for (const auto& c : cases) {
        host.ExecuteStatement(QString::fromUtf8(c.code));
        EXPECT_EQ(host.GetError().Number(), 1002) << c.code;
        EXPECT_EQ(host.GetError().Line(), c.line) << c.code;
        EXPECT_EQ(host.GetError().Column(), c.column) << c.code;
    }
}

// A long script is parsed once more to place its error, not once per guess; on one line of
// megabytes the error's token is found among all the others.
TEST(ScriptHost, SyntaxErrorInALongLineReportsItsColumn)
{
    // Each prefix statement holds ';' inside a string and inside a regular expression, so a column
    // found by cutting the text at semicolons would be wrong; the prefix is 20000 such statements
    // on one line.
    const QString prefix = QStringLiteral("var a=[1,2,3],b={c:(4+5)*6,d:'x;y'},e=/[;,]/g;").repeated(20000);
    // The column counts from the start of the error's own line, so the case led by "x=1;\r\n"
    // still gives the prefix length plus 23. An unclosed function body is reported one past its
    // last character, at 26 after its 25.
    const struct {
        QString code;
        int column;
    } cases[] = {
        {prefix + QStringLiteral("var z = ;"), int(prefix.size()) + 9},
        {prefix + QStringLiteral("f(a b);"), int(prefix.size()) + 5},
        {prefix + QStringLiteral("g(1, 2 3)"), int(prefix.size()) + 8},
        {QStringLiteral("x=1;\r\n") + prefix + QStringLiteral("if (a) { b = 1 } else else"), int(prefix.size()) + 23},
        {prefix + QStringLiteral("function f() { var q = 1;"), int(prefix.size()) + 26},
    };
    ScriptHost host;
    for (const auto& c : cases) {
        host.ExecuteStatement(c.code);
        EXPECT_EQ(host.GetError().Number(), 1002) << c.code.right(30).toStdString();
        EXPECT_EQ(host.GetError().Column(), c.column) << c.code.right(30).toStdString();
    }
}

// The time limit ends a running script; a text that takes longer than it to parse and does
// not parse still reports its syntax error.
TEST(ScriptHost, SyntaxErrorIsNoTimeOutWhenTheParseOutlastsTheLimit)
{
    ScriptHost host;
    host.SetTimeout(1);
    const QString code = QStringLiteral("var a = [1, 2, 3];\n").repeated(100000) + QStringLiteral("var z = ;");
    host.ExecuteStatement(code);
    const ScriptError e = host.GetError();
    EXPECT_EQ(e.Number(), 1002);
    EXPECT_EQ(e.Description(), QStringLiteral("SyntaxError: Unexpected token ';'"));
    EXPECT_EQ(e.Line(), 100001);
    EXPECT_EQ(e.Column(), 9);
}

TEST(ScriptHost, RuntimeErrorsReportLineColumnAndTheLoadedSourceLine)
{
    ScriptHost host;
    host.ExecuteStatement(QStringLiteral("var a = 1;\n  b.foo();\n"));
    ScriptError e = host.GetError();
    EXPECT_EQ(e.Description(), QStringLiteral("ReferenceError: Can't find variable: b"));
    EXPECT_EQ(e.Number(), 5009);
    EXPECT_EQ(e.Line(), 2);
    EXPECT_EQ(e.Column(), 4);
    EXPECT_EQ(e.Text(), QStringLiteral("  b.foo();"));

    // An error inside a loaded function, reached from an expression, quotes the loaded code.
    host.Reset();
    host.ExecuteStatement(QStringLiteral("function f(x) {\r\n  return x.y.z;\r\n}\r\nfunction g() { throw 'plain'; }"));
    // The error's line and text come from the loaded function, not from the expression "f({})"
    // that called it.
    EXPECT_TRUE(host.Eval(QStringLiteral("f({})")).isEmpty());
    e = host.GetError();
    // Reading a property of undefined, x.y being undefined here, gives number 438.
    EXPECT_EQ(e.Number(), 438);
    EXPECT_EQ(e.Line(), 2);
    EXPECT_EQ(e.Text(), QStringLiteral("  return x.y.z;"));
    EXPECT_GT(e.Column(), 0);
    host.Eval(QStringLiteral("g()"));
    EXPECT_EQ(host.GetError().Description(), QStringLiteral("plain"));
    EXPECT_EQ(host.GetError().Number(), 5022);

    // A later successful call clears the error.
    EXPECT_EQ(host.Eval(QStringLiteral("1")).toText(), QStringLiteral("1"));
    EXPECT_TRUE(host.GetError().isEmpty());
}

TEST(ScriptHost, ProceduresInSourceOrderAndNoneLeftAfterReset)
{
    ScriptHost host;
    // The commented-out x and the plain variable q are not listed, while the function expression
    // assigned to w is listed under w, all in the order they appear.
    host.AddCode(QStringLiteral(
        "function z(){}\nvar q = 1;\nfunction y(a, b){}\n/* function x(){} */\nfunction a(){}\nw = function(){};"));
    ProcedureCollection procedures = host.GetProcedures();
    ASSERT_EQ(procedures.Count(), 4);
    QStringList names;
    // Items count from 1 to Count(); indexes 0 and 5, outside that range, give an empty item.
    for (int i = 1; i <= procedures.Count(); ++i)
        names << procedures.Item(i).property(QStringLiteral("NAME"));
    EXPECT_EQ(names, (QStringList {"z", "y", "a", "w"}));
    EXPECT_EQ(procedures.Item(2).NumArgs(), 2);
    EXPECT_TRUE(procedures.Item(0).Name().isEmpty());
    EXPECT_TRUE(procedures.Item(5).Name().isEmpty());

    // Reset drops earlier definitions, so z no longer exists afterwards.
    host.Reset();
    host.AddCode(QStringLiteral("function only(){}"));
    procedures = host.GetProcedures();
    ASSERT_EQ(procedures.Count(), 1);
    EXPECT_EQ(procedures.Item(1).Name(), QStringLiteral("only"));
    EXPECT_TRUE(host.Eval(QStringLiteral("typeof z")).toText() == QStringLiteral("undefined"));
}

TEST(ScriptHost, RunReachesBuiltInsAndScriptFunctions)
{
    ScriptHost host;
    EXPECT_EQ(host.Run(QStringLiteral("encodeURIComponent"), Variant(QStringLiteral("a b&中"))).toText(),
              QStringLiteral("a%20b%26%E4%B8%AD"));
    EXPECT_EQ(host.Run(QStringLiteral("decodeURIComponent"), Variant("%E4%B8%AD")).toText(), QStringLiteral("中"));
    host.ExecuteStatement(
        QStringLiteral("function join(a, b, c) { return [a, b, c].join('|'); }\nfunction none() { return 5; }"));
    // Arguments reach the script as script values, so true joins as "true", while results leaving
    // the engine show true as -1.
    EXPECT_EQ(host.Run(QStringLiteral("join"), Variant("x"), Variant(2), Variant(true)).toText(),
              QStringLiteral("x|2|true"));
    EXPECT_EQ(host.Run(QStringLiteral("none")).toText(), QStringLiteral("5"));

    // A missing function gives number 5009, and a malformed escape given to decodeURIComponent
    // gives 5025, each with an empty result.
    EXPECT_TRUE(host.Run(QStringLiteral("missing")).isEmpty());
    EXPECT_FALSE(ScriptHost::GetLastErrorText().isEmpty());
    EXPECT_EQ(host.GetError().Number(), 5009);
    EXPECT_TRUE(host.Run(QStringLiteral("decodeURIComponent"), Variant("%E4")).isEmpty());
    EXPECT_EQ(host.GetError().Number(), 5025);
}

TEST(ScriptHost, TimeLimitStopsARunawayScript)
{
    ScriptHost host;
    EXPECT_EQ(host.GetTimeout(), ScriptHost::kDefaultTimeoutMs);
    host.SetTimeout(200);
    // ExecuteStatement returns 0 when the limit ends it; error number 18 and a description naming
    // the limit in ms mark the time-out.
    EXPECT_EQ(host.ExecuteStatement(QStringLiteral("while(true){}")), 0);
    EXPECT_FALSE(ScriptHost::GetLastErrorText().isEmpty());
    const ScriptError e = host.GetError();
    EXPECT_EQ(e.Description(), QStringLiteral("Script stopped: it ran longer than the time limit of 200 ms"));
    EXPECT_EQ(e.Number(), 18);
    // Functions called later are bounded too, and the host stays usable.
    host.ExecuteStatement(QStringLiteral("function spin() { for (;;) {} }"));
    EXPECT_TRUE(host.Run(QStringLiteral("spin")).isEmpty());
    EXPECT_EQ(host.GetError().Number(), 18);
    EXPECT_EQ(host.Eval(QStringLiteral("1+1")).toText(), QStringLiteral("2"));
}

// Tells the test, from inside a script, that the script has started.
class StartSignal : public HostObject {
public:
    // The true flag marks Started as a method, so a script call reaches invoke, which fulfils the
    // promise the stopper thread waits on; the script calls it once.
    QList<Member> members() const override { return {{QStringLiteral("Started"), true}}; }
    Variant property(const QString&) override { return {}; }
    Variant invoke(const QString&, const QList<Variant>&) override
    {
        started.set_value();
        return {};
    }
    std::promise<void> started;
};

TEST(ScriptHost, StopFromAnotherThreadEndsTheRun)
{
    ScriptHost host;
    // With -1, ending the run is left to Stop.
    host.SetTimeout(-1);
    auto signal = std::make_shared<StartSignal>();
    ASSERT_EQ(host.AddObject(QStringLiteral("S"), Variant(ScriptObject(signal))), 1);
    // Stopped once the script runs, however long the machine takes to start it.
    std::thread stopper([&host, started = signal->started.get_future()] {
        started.wait();
        host.Stop();
    });
    const Variant result = host.Eval(QStringLiteral("var n = 0; S.Started(); while (true) { n++; }"));
    stopper.join();
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(host.GetError().Description(), QStringLiteral("Script stopped: the run was stopped on request"));
    // A stop asked for while nothing runs does not touch the next call.
    host.Stop();
    // The stopped run's global n survives and holds more than 0, shown as -1 for true.
    EXPECT_EQ(host.Eval(QStringLiteral("n > 0")).toText(), QStringLiteral("-1"));
}

// A function the engine has optimised during an earlier run that was ended must be ended
// again: by Stop or by the time limit, run after run, on the thread that made the host or
// on a fresh one each time (as the page's worker does).
TEST(ScriptHost, EveryRunOfAnEndlessFunctionEndsEachWay)
{
    ScriptHost host;
    ASSERT_EQ(host.ExecuteStatement(QStringLiteral("function spin(){while(true){}}")), 1);
    // Three independent cycles pick each way. Even i ends by Stop and odd i by a 100 ms limit; i %
    // 4 below 2 uses Run, otherwise Eval; i % 3 == 0 runs on this thread, otherwise on a fresh
    // one. So i = 5 is a time-out through Run on a new thread.
    for (int i = 0; i < 8; ++i) {
        const bool byStop = i % 2 == 0;
        host.SetTimeout(byStop ? -1 : 100);
        std::atomic<bool> ended {false};
        // Stop does nothing until the run has started: ask until it has ended.
        std::thread stopper([&] {
            while (byStop && !ended) {
                host.Stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        ScriptError error;
        const auto run = [&] {
            const Variant result = i % 4 < 2 ? host.Run(QStringLiteral("spin")) : host.Eval(QStringLiteral("spin()"));
            EXPECT_TRUE(result.isEmpty());
            error = host.GetError();
        };
        if (i % 3 == 0)
            run();
        else
            std::thread(run).join();
        ended = true;
        stopper.join();
        EXPECT_EQ(error.Number(), 18) << i;
        EXPECT_EQ(error.Description(),
                  byStop ? QStringLiteral("Script stopped: the run was stopped on request")
                         : QStringLiteral("Script stopped: it ran longer than the time limit of 100 ms"))
            << i;
    }
    EXPECT_EQ(host.Eval(QStringLiteral("1+1")).toText(), QStringLiteral("2"));
}

class Greeter : public HostObject {
public:
    // The flag tells methods from properties: Name is read through property, and Twice is called
    // through invoke, which doubles its first argument.
    QList<Member> members() const override
    {
        return {{QStringLiteral("Name"), false}, {QStringLiteral("Twice"), true}};
    }
    Variant property(const QString& name) override
    {
        return name == QLatin1String("Name") ? Variant("greeter") : Variant();
    }
    Variant invoke(const QString& name, const QList<Variant>& args) override
    {
        return name == QLatin1String("Twice") ? Variant(args.value(0).toNumber() * 2) : Variant();
    }
};

TEST(ScriptHost, AddedObjectsAreReachableWithTheirMembers)
{
    ScriptHost host;
    auto greeter = std::make_shared<Greeter>();
    EXPECT_EQ(host.AddObject(QStringLiteral("G"), Variant(ScriptObject(greeter))), 1);
    EXPECT_EQ(host.Eval(QStringLiteral("G.Twice(21)")).toText(), QStringLiteral("42"));
    // The member is reached as name though declared as Name, so member names match without regard
    // to letter case.
    EXPECT_EQ(host.Eval(QStringLiteral("G.name + '!'")).toText(), QStringLiteral("greeter!"));
    // Passing true makes the object's members reachable as globals, so Twice and Name are used
    // without a prefix.
    EXPECT_EQ(host.AddObject(QStringLiteral("H"), Variant(ScriptObject(greeter)), true), 1);
    EXPECT_EQ(host.Eval(QStringLiteral("Twice(4) + Name")).toText(), QStringLiteral("8greeter"))
        << host.GetError().Description().toStdString();
    // A value that is not an object cannot be added: the call returns 0 and sets the error.
    EXPECT_EQ(host.AddObject(QStringLiteral("X"), Variant(3)), 0);
    EXPECT_FALSE(ScriptHost::GetLastErrorText().isEmpty());
}

TEST(ScriptHost, ObjectResultsStayUsableAndCopiesShareTheEngine)
{
    ScriptHost host;
    const ScriptObject object
        = host.Eval(QStringLiteral("({a: 1, add: function (x, y) { return x + y + this.a; }})")).toObject();
    ASSERT_FALSE(object.isNull());
    EXPECT_EQ(object.get(QStringLiteral("a")).toText(), QStringLiteral("1"));
    // this inside add is the object, so 2 + 3 + a gives 6, while calling the non-function a fails
    // with an empty result.
    EXPECT_EQ(object.call(QStringLiteral("add"), {Variant(2), Variant(3)}).toText(), QStringLiteral("6"));
    EXPECT_TRUE(object.call(QStringLiteral("a")).isEmpty());
    EXPECT_FALSE(ScriptHost::GetLastErrorText().isEmpty());

    // A copy shares the engine, so a variable made through it is seen by the original and through
    // GetCodeObject, which exposes the globals.
    ScriptHost copy = host;
    copy.ExecuteStatement(QStringLiteral("var shared = 'yes';"));
    EXPECT_EQ(host.Eval(QStringLiteral("shared")).toText(), QStringLiteral("yes"));
    EXPECT_EQ(host.GetCodeObject().get(QStringLiteral("shared")).toText(), QStringLiteral("yes"));
    // An object passed back in arrives as itself.
    host.ExecuteStatement(QStringLiteral("function getA(o) { return o.a; }"));
    EXPECT_EQ(host.Run(QStringLiteral("getA"), Variant(object)).toText(), QStringLiteral("1"));
}

TEST(ScriptHost, CopiesMadeBeforeAnyCallShareTheEngineMadeLater)
{
    ScriptHost host;
    host.Stop(); // nothing runs and no engine exists yet: nothing happens
    // The copy and the assignment are made before any engine exists, yet the engine made by the
    // first ExecuteStatement is shared with both.
    const ScriptHost copy = host;
    ScriptHost assigned;
    assigned = host;
    EXPECT_EQ(host.ExecuteStatement(QStringLiteral("var made = 'once';")), 1);
    for (ScriptHost other : {copy, assigned})
        EXPECT_EQ(other.Eval(QStringLiteral("made")).toText(), QStringLiteral("once"));
    // Create on a host whose engine exists keeps that engine and its definitions.
    EXPECT_TRUE(assigned.Create());
    EXPECT_EQ(assigned.Eval(QStringLiteral("made")).toText(), QStringLiteral("once"));
}

} // namespace
