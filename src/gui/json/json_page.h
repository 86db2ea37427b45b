#pragma once

#include "base/background_job.h"

#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QTreeView;
class QWidget;
class JsonDocument;
struct JsonNativeParse;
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
    QComboBox* notation;
    QPushButton* copyPath;
};

// The "Json解析" page: parses the text of JsonEdit natively and shows it as a tree, shows the
// path (in the notation chosen) and value of the selected node, formats the text, copies a
// path or a path snippet, finds nodes by a text (Ctrl+F) and opens the JSON held in strings.
// A parse and a search run through the page's job, off the GUI thread, with the parse's
// progress in the status bar; "解析" reads "停止" meanwhile, and it or Esc stops it.
// Formatting a long text runs through the job too. All handlers run on the GUI thread.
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
    static const QString kOpenStringText; // the tree's menu: open a string's JSON
    static const QString kOpenAllStringsText; // the tree's menu: the switch opening them all

private:
    struct ParseState;

    void startParse();
    void finishParse(const JsonNativeParse& result);
    void showProgress();
    void showSelected(const QModelIndex& index);
    void expandArrays(const QModelIndex& parent, int first, int last);
    void format();
    void finishFormat(const QString& formatted, bool done);
    void copySnippet();
    void setStatus(const QString& text);
    void showSearch();
    void hideSearch();
    void placeSearch();
    // Enter: the next hit (searching first when the text changed); Shift+Enter the one before.
    void searchStep(bool forward);
    // text: what was searched for; empty for a search stopped before its end.
    void finishSearch(const QString& text, const std::vector<std::vector<quint32>>& hits);
    void showHit();
    void showTreeMenu(const QPoint& at);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget* m_page;
    StatusLine& m_status;
    JsonDocument& m_json;
    const JsonControls m_ui;
    QPointer<QProgressBar> m_progress; // in the status bar, which may go first
    QTimer* m_progressTimer;
    JsonTreeModel* m_model;
    JsonEditText* m_text;
    QWidget* m_searchBar; // over the bottom of the tree, shown by Ctrl+F
    QLineEdit* m_searchEdit;
    QLabel* m_searchCount;
    QString m_searched; // the text the hits are of
    std::vector<std::vector<quint32>> m_hits; // per hit the strings leading to it, and the node
    int m_hit = -1;
    bool m_openAllStrings = false;

    std::shared_ptr<ParseState> m_parseState; // the parse in progress
    // Last: its work uses the document, so it ends before the page's members go.
    BackgroundJob m_job;
};
