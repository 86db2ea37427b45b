#pragma once

#include "base/owner_thread.h"

#include <QString>
#include <QStringList>

// Turns Easy Language source in its plain text form (as the IDE copies it, lines ended by
// CR LF) into an HTML fragment that looks like the IDE's own view: declarations as small
// bordered tables, code as rows with blue block keywords, teal text literals and green
// comments, and a list of the support libraries used.
//
// Every load starts from scratch, so a load followed by html always describes exactly one
// source text.
//
// Threads: a renderer keeps the state of its last load, unlocked, so it belongs to one
// thread: the first that uses it (a debug build stops on a use from any other). A worker
// makes its own instead of borrowing another thread's; each HTTP send renders with one of
// its own.
//
// A line the renderer cannot place (a second assembly, a member outside a data type, a code
// line outside a routine, a dot line that is no block keyword, ...) stops the conversion.
// That is no error to raise: html() then begins with an error box followed by what was
// converted so far, and fatal()/fatalLine() let a caller show or ignore it as it likes.
class EcodeHtmlRenderer {
public:
    EcodeHtmlRenderer();
    ~EcodeHtmlRenderer();
    EcodeHtmlRenderer(const EcodeHtmlRenderer&);
    EcodeHtmlRenderer& operator=(const EcodeHtmlRenderer&);

    // The HTML of the last load. withCredit adds the footer with the site link, unless the
    // last load stopped at a fatal line. Empty after loading an empty text.
    QString html(bool withCredit = false) const;

    // Converts source. With declarationsOnly not 0, local variables, code lines (support
    // library lines included) and blank lines are skipped, which leaves the assembly,
    // routine, parameter, data type, constant and DLL command tables. Returns false when the
    // conversion stopped at a fatal line.
    bool load(const QString& source, int declarationsOnly = 0);

    // Whether the last load stopped at a fatal line, and that line's number (from 1; 0 when
    // none).
    bool fatal() const;
    int fatalLine() const;

    // The text of the error box, for callers that show the failure their own way.
    static QString fatalMessage();

    // The support-library table, "name=title" per entry, in the order names are looked up.
    const QStringList& libraryTitles() const;

private:
    // One handler per line kind; each gets the whole line as read.
    void assembly(const QString& line);
    void assemblyVariable(const QString& line);
    void routine(const QString& line);
    void parameter(const QString& line);
    void localVariable(const QString& line);
    void dataType(const QString& line);
    void member(const QString& line);
    void constant(const QString& line);
    void dllCommand(const QString& line);
    void dllParameter(const QString& line);
    void codeLine(const QString& line);
    void blankLine(const QString& line);

    void closeOpenTables();
    void openMainTable(const QString& html);
    void closeMainTable();
    void addMainSpacer(const QString& html);
    void setFatal();

    struct OpenFlags {
        bool assembly = false;
        bool assemblyVars = false;
        bool routine = false;
        bool params = false;
        bool locals = false;
        bool code = false;
        bool type = false;
        bool members = false;
        bool constants = false;
        bool dll = false;
    };

    QString m_main;
    QString m_constants;
    QString m_types;
    QString m_dlls;
    QString m_libraries;
    QString m_libraryRows;
    int m_declarationsOnly = 0;
    QStringList m_blockKeywords;
    QStringList m_libraryTitles;
    bool m_fatal = false;
    int m_lineNumber = 0;
    int m_fatalLine = 0;
    OpenFlags m_open;
    bool m_mainTableOpen = false;
    OwnerThread m_owner;
};
