#pragma once

#include "convert/text_codec.h"
#include "script/script_console.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class CancelFlag;
class CodeEditorList;
class CodePages;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QShortcut;
class QTabBar;
class QThread;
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
    QPushButton* loadButton;
    QComboBox* functions;
    QLineEdit* expression;
    QPushButton* runButton;
    QPushButton* formatButton;
    QPlainTextEdit* log;
};

// The "JS调试" page: code pages, fetching a script from a web address, loading it into the
// script host, listing its functions, running expressions, finding, exporting and formatting.
//
// Fetching, loading and running happen on worker threads while the window keeps painting.
// One of them runs at a time: meanwhile the button that started it reads "停止" and stops it
// (as Esc does), and the page's other buttons are disabled. While a load or a run works, the
// GUI thread leaves the host alone (it only calls its Stop). Closing the window stops a run
// and leaves a fetch behind, so the process ends at once either way.
class ScriptPage : public QObject
{
    Q_OBJECT
public:
    // anchor registers a control to keep its four distances to its container's edges;
    // statusText is the window's status line.
    ScriptPage(QWidget* page, QLabel* statusText, ScriptHost& host, CodeEditorList& editors, const TextCodec& codec,
               std::function<void(QWidget*)> anchor);
    ~ScriptPage() override;

    QsciScintilla* CurrentCodeEditor() const;
    bool isBusy() const { return m_job != Job::None; }

    // The Edit menu's items. Showing the find bar puts the cursor in its find box.
    void ShowFindBar();
    void CopyScriptAsConstant();
    void ClearCodePage();
    void FindNext();
    void FindPrevious();
    void GenerateScriptSnippet();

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
    enum class Job { None, Fetch, Load, Run };
    struct FetchJob;
    struct FetchOutcome;

    // Reads the script at url with a session of its own, decodes it and reformats it; runs on
    // the fetch's own thread.
    static FetchOutcome fetchScript(const QString& url, bool utf8, const TextCodec& codec, const CancelFlag& cancel);
    void startWorker(Job job, QPushButton* button, std::function<void()> work, std::function<void()> done);
    // True when a job of that kind may start now; pressed while it runs, it stops it.
    bool mayStart(Job job);
    void setBusy(Job job, QPushButton* stopButton);
    void fetchFinished(const std::shared_ptr<FetchJob>& job, const FetchOutcome& outcome);
    void abandonFetch();
    void applyLoad(const ScriptLoadResult& result);
    void ListProcedures(const QStringList& names);
    void appendLog(const QString& text);

    QWidget* m_page;
    ScriptHost& m_host;
    ScriptConsole m_console; // used by the worker of a load or run only
    TextCodec m_codec;
    QLabel* m_status;
    const ScriptControls m_ui;
    CodePages* m_pages;
    QShortcut* m_escape;
    QString m_findNote; // the last "找不到" this page put in the status line
    QList<QPair<QPushButton*, QString>> m_buttons; // the page's buttons with their own captions

    Job m_job = Job::None;
    QPointer<QsciScintilla> m_jobEditor; // the code page a fetch or load works for
    QThread* m_worker = nullptr;
    QTimer m_stopRepeat; // a stop asked for before the run entered the engine is asked again
    std::shared_ptr<FetchJob> m_fetch;
};
