#pragma once

#include <QString>
#include <QStringList>

class ScriptHost;
class ScriptError;
struct ScriptConsoleOutput;

// What LoadScript gives the page: the text to append to the log, the function list, and
// where the caret goes after a failed load.
struct ScriptLoadResult {
    bool loaded = false;
    QString log;
    QStringList procedures; // the functions of a successful load, in source order
    int caretLine = -1; // after a failure: the editor line (from 0) the error names; else -1
};

// How the page's scripts run: in the browser-like environment or not, with which user agent,
// and for how long at most.
struct ScriptSettings {
    bool browser = false;
    QString userAgent; // empty: the host's default
    int timeLimitMs = 10000; // below 1: none
};

// What choosing a function gives the page: the text for the find box and the call template
// for the expression box.
struct CallTemplate {
    QString findText; // "function NAME"
    QString expression; // "NAME (PARAMETERS)"
};

// The logic of the script page without its widgets: load the current code page into the
// host, list its functions, turn a function into a call template and evaluate expressions,
// each returning the log text the page appends. Runs on the caller's thread; a long run can
// be cut short with ScriptHost::Stop from another thread.
class ScriptConsole {
public:
    explicit ScriptConsole(ScriptHost& host);

    // For the loads and runs that follow; the environment changes with the next load.
    void applySettings(const ScriptSettings& settings);

    ScriptLoadResult LoadScript(const QString& code);
    // The host's functions now; also becomes the list that procedures() keeps.
    QStringList ListProcedures();
    // The log text of evaluating the expression in the loaded script. An expression whose
    // value is undefined without a failure (a call of a function without a return value, an
    // empty expression) succeeds with an empty value.
    QString RunExpression(const QString& expression);
    // The template for the function `name` declared somewhere in `code`.
    static CallTemplate FillCallTemplate(const QString& name, const QString& code);

    // The function names of the last successful load (a failed load keeps them).
    const QStringList& procedures() const { return m_procedures; }

    // label, value and CR LF: one line of the log.
    static QString debugLine(const QString& label, const QString& value);

    // The console's lines for the log: "----> console.log：text" and the like.
    static QString consoleLines(const ScriptConsoleOutput& output);

private:
    static QString errorBlock(const QString& firstLabel, const ScriptError& error);

    ScriptHost& m_host;
    QStringList m_procedures;
};

// The parameter text of a declaration line: what lies between its first "(" and the first
// ")" after it; empty when either is missing.
QString callTemplateParameters(const QString& line);

// The start of the first "function NAME" in code as whole words, letter case ignored, or -1.
qsizetype findFunctionDeclaration(const QString& code, const QString& name);
