#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QMimeData;
class QPlainTextEdit;
class QThread;

// The text of JsonEdit. An edit box lays out and keeps a block per line, so a text of tens
// of megabytes, or one with a line of a megabyte, would stop the window for seconds and
// take several times its size. Such a text is held here instead, as UTF-8 (half the size
// of the edit box's own text), and the edit shows its beginning, read-only, below a line
// that says so; parsing and formatting use the whole text. Pasting (keys, menu, middle
// button) or dropping text or a file into the edit goes through here, so a big text never
// reaches the edit box; Delete clears a held text.
//
// GUI thread only.
class JsonEditText : public QObject {
    Q_OBJECT
public:
    // status receives the line the status bar shows about a held text.
    JsonEditText(QPlainTextEdit* edit, std::function<void(const QString&)> status);
    ~JsonEditText() override;

    // The whole text, with CR LF line breaks where the edit box holds it.
    QString text() const;
    void setText(const QString& text);
    // Sets a text given as UTF-8, which is held without ever being decoded whole when it is big.
    void setUtf8(const QByteArray& utf8);
    bool isHeld() const { return m_held; }
    // The held text (empty when the edit box holds it).
    const QByteArray& heldUtf8() const { return m_utf8; }

    // Texts from this size, or with a line from this length, are held.
    static constexpr qsizetype kHeldChars = 4 * 1024 * 1024;
    static constexpr qsizetype kHeldLineChars = 512 * 1024;
    static bool needsHolding(QStringView text);
    static bool needsHolding(QByteArrayView utf8);

    // What the edit shows for a held text.
    static QString preview(QByteArrayView utf8);

signals:
    // A dropped file is being read (true) or has been read (false).
    void loading(bool busy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts text where the cursor (or the selection) is, as pasting does.
    void insert(const QString& text);
    bool pasteFrom(bool selection);
    bool drop(const QMimeData* data);
    void loadFile(const QString& path);
    void showMenu(const QPoint& at);

    QPlainTextEdit* m_edit;
    QWidget* m_viewport;
    std::function<void(const QString&)> m_status;
    void hold(const QByteArray& utf8);

    QByteArray m_utf8; // the held text
    bool m_held = false;
    QThread* m_reader = nullptr;
};
