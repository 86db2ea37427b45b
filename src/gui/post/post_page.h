#pragma once

#include "base/background_job.h"
#include "history/history_store.h"
#include "http/send_workflow.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class BodyView;
class HistoryPanel;
class HttpSession;
class JobButtons;
class StatusLine;
class TextCodec;
struct ImportedRequest;
struct SendOutcome;

// The page's controls, bound by their names in the window layout when the page is built.
struct PostControls {
    QComboBox* url;
    QPushButton* sendButton;
    QPlainTextEdit* headers;
    QComboBox* headerName;
    QLineEdit* headerValue;
    QPushButton* addHeaderButton;
    QCheckBox* forbidRedirects;
    QCheckBox* ignoreErrors;
    QCheckBox* multiStep;
    QCheckBox* autoEncode;
    QPlainTextEdit* body;
    QTreeWidget* queryList;
    QTreeWidget* postList;
    QPlainTextEdit* responseHeaders;
    QPlainTextEdit* responseBody;
    QTreeWidget* cookieList;
    QPlainTextEdit* cookieText;
    QPushButton* saveButton;
    QLabel* picture;
    QTextBrowser* htmlView;
    QPushButton* copyButton;
    QComboBox* method; // "自动": GET without a body, POST with one
    QPushButton* importButton;
    QCheckBox* http1Only;
    QLineEdit* proxy;
    QPushButton* copyCurlButton;
    QTabWidget* answerTabs;
    QPlainTextEdit* hexView; // in place of PostRequestBodyEdit while hexSwitch is ticked
    QComboBox* bodyCharset; // "自动": as the answer declares it
    QCheckBox* hexSwitch;
};

// What the page's user may set beyond its controls.
struct PostPageSettings {
    // The most of an answer's body a send keeps (see SendInputs::maxBodyBytes).
    qint64 maxBodyBytes = kDefaultMaxBodyBytes;
    // Every send is recorded in the history, its answer's body up to historyMaxBodyBytes.
    bool recordHistory = true;
    qint64 historyMaxBodyBytes = kDefaultHistoryBodyBytes;
    // The history's file; empty: the default place (HistoryStore::defaultPath()).
    QString historyPath;
};

// The "POST调试" page: composes and sends a request and shows every part of the answer.
//
// Sends run through the page's job, on its worker, which owns the session (and renders each
// send's code with a renderer of its own), while the window keeps painting; the controls a
// send reads are disabled until its answer is shown. While a send runs, "发送" reads "停止"
// and stops it, as Esc does, and so does closing the window, so that a slow or trickling
// server never keeps the program alive. All other handlers run on the GUI thread.
class PostPage : public QObject {
    Q_OBJECT
public:
    PostPage(QWidget* page, StatusLine& status, HttpSession& session, TextCodec& codec);
    ~PostPage() override;

    // Binds the save dialog, which the window makes only once it has been drawn.
    void bindSaveDialog();

    // Opens the "历史记录" panel (Ctrl+H).
    void showHistory();
    // Puts a recorded send back into the composer and shows its stored answer.
    void restoreEntry(const HistoryEntry& entry);

    // Taken by the next send.
    void setSettings(const PostPageSettings& settings);
    const PostPageSettings& settings() const;

protected:
    // Closing the window stops a send in progress.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The request as the controls describe it.
    SendInputs gatherInputs() const;
    void send();
    // Reads a pasted or loaded cURL command, fetch call or HAR file into the composer.
    // False when the text is none of them.
    bool importText(const QString& text);
    void askImport();
    // The composer set to the inputs, as gatherInputs would read them back.
    void fillComposer(const SendInputs& inputs);
    void applyImported(const ImportedRequest& request, const QStringList& skipped);
    void showRequestCode(const QString& code);
    void copyCurlCommand();
    void redecodeBody();
    void showHexView();
    void rememberUrl(const QString& url);
    // What a send's run hands back: the outcome, and the history's entry of it.
    struct SendResult {
        SendOutcome outcome;
        std::optional<HistoryEntry> entry;
    };
    // What a run of the recorder hands back.
    struct RecordResult {
        QString failure; // why a send could not be recorded; empty when all were
        QString note; // the history's file was damaged and moved aside
    };
    SendResult sendAndTime(const SendInputs& inputs, const CancelFlag& cancel);
    void finishSend(const SendResult& result);
    void record(const HistoryEntry& entry);
    void writePending();
    void finishRecording(const RecordResult& result);
    void showOutcome(const SendOutcome& outcome);
    void addHeader();
    void saveResponseBody();
    void copyRequestCode();
    void rebuildQueryList();
    void rebuildPostList();
    void editQueryValue(QTreeWidgetItem* item);
    void editPostValue(QTreeWidgetItem* item);
    bool askValue(QTreeWidgetItem* item);

    QWidget* m_page;
    StatusLine& m_status;
    HttpSession& m_session;
    TextCodec& m_codec;

    const PostControls m_ui;
    QFileDialog* m_saveDialog = nullptr; // bound by bindSaveDialog
    BodyView* m_bodyView; // fills PostRequestBodyEdit, a large body a part at a time

    QStringList m_droppedHeaders; // header lines the send in progress leaves out
    QString m_requestCode; // the snippet of the last send
    QByteArray m_responseBytes; // the last answer's body as received, for saving
    QString m_responseCharset; // the charset the last answer declared
    bool m_responseAutoEncode = true; // "自动编码转换" as it was for the last answer
    // An imported body's exact bytes, sent as they are while the body box shows their text.
    std::optional<QByteArray> m_importedBody;
    QString m_importedBodyText;
    qsizetype m_urlTextLength = 0; // of the URL box, to tell a paste from typing
    PostPageSettings m_settings;
    bool m_suppressPostList = false; // set while an edited value is written back into the body
    bool m_historyFailureSaid = false; // the status line said that a send could not be recorded
    HistoryPanel* m_historyPanel = nullptr; // made when first opened
    QList<HistoryEntry> m_pending; // sends waiting for the recorder
    qint64 m_pendingBytes = 0; // of their bodies
    std::unique_ptr<HistoryStore> m_history; // made and used on the recorder's worker only
    // The history is written on a worker of its own, once the answer is shown: a slow disk
    // never delays a send.
    BackgroundJob m_recorder;
    // Last: its worker uses the session and the codec; the session belongs to that worker.
    BackgroundJob m_job;
};
