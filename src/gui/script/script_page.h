#pragma once

#include "base/background_job.h"
#include "convert/text_codec.h"
#include "script/script_console.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class CodeEditorList;
class CodePages;
class JobButtons;
class StatusLine;
struct FetchOutcome;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabBar;
class QWidget;
class QsciScintilla;
class ScriptHost;

// The page's controls, bound by their names in the window layout when the page is built.
struct ScriptControls {
    QComboBox* address;
    QCheckBox* isUtf8;
    QPushButton* readButton;
    QTabBar* codeTabs;
    QPushButton* closePageButton;
    QPushButton* addPageButton;
    QsciScintilla* templateEditor;
    QGroupBox* findBar;
    QLineEdit* findEdit;
    QComboBox* findMode;
    QRadioButton* findUp;
    QPushButton* findButton;
    QPushButton* closeFindButton;
    QCheckBox* browserEnvironment;
    QLineEdit* userAgent;
    QSpinBox* timeLimit;
    QPushButton* loadButton;
    QComboBox* functions;
    QLineEdit* expression;
    QPushButton* runButton;
    QPushButton* formatButton;
    QCheckBox* unescape; // formatting also writes string literals' escapes as their characters
    QPlainTextEdit* log;
};

// The "JS调试" page: code pages, fetching a script from a web address, loading it into the
// script host (in the browser-like environment when "浏览器环境" is ticked, within the time
// limit), listing its functions, running expressions, finding, exporting and formatting.
//
// Fetching, loading and running go through the page's job, off the GUI thread, while the
// window keeps painting. One of them runs at a time: meanwhile the button that started it
// reads "停止" and stops it (as Esc does), and the page's other buttons are disabled. While a
// load or a run works, the GUI thread leaves the host alone (it only calls its Stop). Closing
// the window stops whatever runs, so the process ends at once.
class ScriptPage : public QObject {
    Q_OBJECT
public:
    // anchor registers a control to keep its four distances to its container's edges;
    // status is the window's status line.
    ScriptPage(QWidget* page, StatusLine& status, ScriptHost& host, CodeEditorList& editors, const TextCodec& codec,
               std::function<void(QWidget*)> anchor);
    ~ScriptPage() override;

    QsciScintilla* CurrentCodeEditor() const;
    bool isBusy() const { return m_job.isRunning(); }

    // The Edit menu's items. Showing the find bar puts the cursor in its find box.
    void ShowFindBar();
    void CopyScriptAsConstant();
    void ClearCodePage();
    void FindNext();
    void FindPrevious();
    void GenerateScriptSnippet();
    // Files: the selected page read from a file (a new page unless it is empty), saved to
    // its file or to another; a closed page opened again from the menu's list.
    void OpenCodeFile();
    void SaveCodePage();
    void SaveCodePageAs();
    // Fills the menu with one item a closed page, the last closed first.
    void FillReopenMenu(QMenu* menu);
    CodePages* codePages() const { return m_pages; }

    // The page's own controls.
    void ReadScriptFromUrl();
    void LoadScript();
    void FillCallTemplate();
    void RunExpression();
    void FormatScript();
    bool FindInCode(bool backwards);
    // A find step the user asked for: one that finds nothing says so in the status line.
    void FindStep(bool backwards);
    void HideFindBar();
    void PickFindText(QsciScintilla* editor);
    // Stops the fetch, load or run in progress; does nothing when none runs.
    void Stop();

    // The script code page 1 holds at start.
    static const QString& sampleScript();

protected:
    // Enter and Shift+Enter in the find box find the next and the previous hit, Esc closes the bar.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepState(CodeEditorList& editors);
    void fetchFinished(const FetchOutcome& outcome);
    void applyLoad(const ScriptLoadResult& result);
    void ListProcedures(const QStringList& names);
    void appendLog(const QString& text);
    // The switch, user agent and time limit as the page shows them now.
    ScriptSettings settings() const;

    QWidget* m_page;
    ScriptHost& m_host;
    ScriptConsole m_console; // used by the worker of a load or run only
    TextCodec m_codec;
    StatusLine& m_status;
    const ScriptControls m_ui;
    CodePages* m_pages;

    QPointer<QsciScintilla> m_jobEditor; // the code page a fetch or load works for
    // Last but one: its work uses the console, so it ends before that goes.
    BackgroundJob m_job;
    JobButtons* m_buttons;
};
