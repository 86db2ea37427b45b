#pragma once

#include "base/background_job.h"

#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QString>

#include <atomic>
#include <memory>

class QLineEdit;
class QModelIndex;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QTreeView;
class QWidget;
class JsonDocument;
struct JsonBrowserParse;
class JsonEditText;
class JsonTreeModel;
class StatusLine;

// The page's controls, bound by their names in the window layout when the page is built.
struct JsonControls {
    QTreeView* tree;
    QPlainTextEdit* edit;
    QLineEdit* path;
    QPushButton* makeCode;
    QPushButton* format;
    QPushButton* parse;
    QPlainTextEdit* value;
};

// The "Json解析" page: parses the text of JsonEdit into the global document and shows it as a
// tree, shows the path and value of the selected node, formats the text and copies a path
// snippet. A parse runs through the page's job, off the GUI thread, with its progress in the
// status bar; "解析" reads "停止" meanwhile, and it or Esc stops it. Formatting a long text
// runs through the job too. All handlers run on the GUI thread.
class JsonPage : public QObject {
    Q_OBJECT
public:
    JsonPage(QWidget* page, StatusLine& status, JsonDocument& json);
    ~JsonPage() override;

    bool isParsing() const { return m_job.isRunning() && m_parseState; }
    bool isFormatting() const { return m_job.isRunning() && !m_parseState; }

    static const QString kInfoTitle; // "信息："
    static const QString kCopiedText; // the snippet's message box
    static const QString kStopText; // JsonParseBtn while a parse runs

private:
    struct ParseState;

    void startParse();
    void finishParse(const JsonBrowserParse& result);
    void showProgress();
    void showSelected(const QModelIndex& index);
    void expandArrays(const QModelIndex& parent, int first, int last);
    void format();
    void finishFormat(const QString& formatted, bool done);
    void copySnippet();
    void setStatus(const QString& text);

    QWidget* m_page;
    StatusLine& m_status;
    JsonDocument& m_json;
    const JsonControls m_ui;
    QPointer<QProgressBar> m_progress; // in the status bar, which may go first
    QTimer* m_progressTimer;
    JsonTreeModel* m_model;
    JsonEditText* m_text;

    std::shared_ptr<ParseState> m_parseState; // the parse in progress
    // Last: its work uses the document, so it ends before the page's members go.
    BackgroundJob m_job;
};
