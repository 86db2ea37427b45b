#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;
class QThread;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class HttpSession;
class EcodeHtmlRenderer;
class JsonDocument;
class TextCodec;
struct SendOutcome;

// The "POST调试" page: composes and sends a request and shows every part of the answer.
// The send runs on a worker thread while the window keeps painting; the controls it reads
// are disabled until the answer is shown. All other handlers run on the GUI thread.
class PostPage : public QObject
{
    Q_OBJECT
public:
    PostPage(QWidget* page, QLabel* statusText, HttpSession& session, EcodeHtmlRenderer& renderer, JsonDocument& json, TextCodec& codec);
    ~PostPage() override;

private:
    void send();
    void showOutcome(const SendOutcome& outcome);
    void setSending(bool sending);
    void addHeader();
    void saveResponseBody();
    void copyRequestCode();
    void rebuildQueryList();
    void rebuildPostList();
    void editQueryValue(QTreeWidgetItem* item);
    void editPostValue(QTreeWidgetItem* item);
    bool askValue(QTreeWidgetItem* item);

    QWidget* m_page;
    QLabel* m_status;
    HttpSession& m_session;
    EcodeHtmlRenderer& m_renderer;
    TextCodec& m_codec;

    QComboBox* m_url;
    QPushButton* m_sendButton;
    QPlainTextEdit* m_headers;
    QComboBox* m_headerName;
    QLineEdit* m_headerValue;
    QPushButton* m_addHeaderButton;
    QCheckBox* m_forbidRedirects;
    QCheckBox* m_ignoreErrors;
    QCheckBox* m_multiStep;
    QCheckBox* m_autoEncode;
    QPlainTextEdit* m_body;
    QTreeWidget* m_queryList;
    QTreeWidget* m_postList;
    QPlainTextEdit* m_responseHeaders;
    QPlainTextEdit* m_responseBody;
    QTreeWidget* m_cookieList;
    QPlainTextEdit* m_cookieText;
    QFileDialog* m_saveDialog;
    QPushButton* m_saveButton;
    QLabel* m_picture;
    QTextBrowser* m_htmlView;
    QPushButton* m_copyButton;

    QThread* m_worker = nullptr;
    QString m_requestCode;      // the snippet of the last send
    QByteArray m_responseBytes; // the last answer's body as received, for saving
    bool m_suppressPostList = false; // set while an edited value is written back into the body
};
