/*
 * Keeps JsonEdit's text in one of two places: in the edit box, or, when needsHolding says it is
 * too big, as a UTF-8 byte array while the edit shows only a read-only preview. setText and
 * setUtf8 choose between the two, and hold stores the bytes, locks the edit and reports through
 * the status callback. An event filter on the edit and its viewport catches paste keys, the middle
 * button and drops, and the custom menu catches Paste and Delete; all of these go through
 * pasteFrom and drop, which return false to let the edit box handle small text itself. A file is
 * read on a QThread, and its finished handler passes the bytes to setUtf8.
 */
#include "gui/json/json_edit_text_p.h"

#include "gui/common/edit_text.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QThread>
#include <QUrl>

#include <memory>

namespace {

// The preview shows at most this many lines, each cut to this many characters.
constexpr int kPreviewLines = 1000;
constexpr qsizetype kPreviewLineChars = 1000;

// The one local file a drag carries, or the empty text.
QString droppedFile(const QMimeData* data)
{
    // Exactly one URL, and it must be local; directories and missing paths are turned away by the
    // isFile check below, so callers only test the result with isEmpty.
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().constFirst().isLocalFile())
        return {};
    const QString path = data->urls().constFirst().toLocalFile();
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace

// Being a child of the edit, the helper goes with it. Both the edit and its viewport are filtered
// because key presses reach the edit, while mouse and drag events reach the viewport.
JsonEditText::JsonEditText(QPlainTextEdit* edit, std::function<void(const QString&)> status)
    : QObject(edit)
    , m_edit(edit)
    , m_viewport(edit->viewport())
    , m_status(std::move(status))
{
    m_edit->installEventFilter(this);
    m_viewport->installEventFilter(this);
    // A custom menu lets Paste, and Delete for a held text, go through pasteFrom and setText
    // instead of the edit box's own slots.
    m_edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_edit, &QWidget::customContextMenuRequested, this, &JsonEditText::showMenu);
}

JsonEditText::~JsonEditText()
{
    // A file still being read is waited for, since a QThread must not be deleted while it runs.
    if (m_reader) {
        m_reader->wait();
        delete m_reader;
    }
}

namespace {

// True when some line is longer than longest characters; the scan stops at the first one. CR and
// LF each start a line. Example: with longest 3, "abc" gives false, while "ab\nabcd" gives true at
// index 6, where i - lineStart reaches 3.
template <class Text> bool hasLongLine(Text text, qsizetype longest)
{
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = text[i];
        if (c == '\n' || c == '\r')
            lineStart = i + 1;
        else if (i - lineStart >= longest)
            return true;
    }
    return false;
}

} // namespace

bool JsonEditText::needsHolding(QStringView text)
{
    // The long-line scan is skipped for texts shorter than kHeldLineChars, which cannot contain
    // such a line.
    return text.size() >= kHeldChars || (text.size() >= kHeldLineChars && hasLongLine(text, kHeldLineChars));
}

bool JsonEditText::needsHolding(QByteArrayView utf8)
{
    // Counted in bytes: a character takes one to four of them, so this holds a little early.
    return utf8.size() >= kHeldChars || (utf8.size() >= kHeldLineChars && hasLongLine(utf8, kHeldLineChars));
}

// A header line with the byte count comes first, then up to kPreviewLines lines. Each line is
// decoded from at most kPreviewLineChars * 4 bytes, which is enough for that many characters of up
// to four bytes each, and is then cut to kPreviewLineChars characters. Every line ends in CR LF,
// whatever break the source used.
QString JsonEditText::preview(QByteArrayView utf8)
{
    QString out
        = QStringLiteral("（这里只显示开头：全文共%1个字节（UTF-8），太长，编辑框放不下。解析和格式化用的是全文；"
                         "按 Delete 清空，粘贴或拖入文本、文件可以替换。）\r\n")
              .arg(utf8.size());
    qsizetype i = 0;
    for (int line = 0; line < kPreviewLines && i < utf8.size(); ++line) {
        qsizetype end = i;
        while (end < utf8.size() && utf8[end] != '\n' && utf8[end] != '\r')
            ++end;
        // Enough bytes for the characters shown, decoded on their own.
        const QString shown = QString::fromUtf8(utf8.sliced(i, std::min(end - i, kPreviewLineChars * 4)));
        out += QStringView(shown).first(std::min(shown.size(), kPreviewLineChars));
        // The mark covers a cut in characters or in bytes: a 5000-byte ASCII line is sliced at
        // 4000 bytes, decodes to 4000 characters, shows 1000 and gets the ellipsis.
        if (shown.size() > kPreviewLineChars || end - i > kPreviewLineChars * 4)
            out += QStringLiteral("…");
        out += QLatin1String("\r\n");
        // A CR LF pair is one break, so it does not leave an empty preview line; two LFs in a row
        // still do.
        if (end < utf8.size() && utf8[end] == '\r' && end + 1 < utf8.size() && utf8[end + 1] == '\n')
            ++end;
        i = end + 1;
    }
    // Anything left after kPreviewLines lines is marked by a final line.
    if (i < utf8.size())
        out += QStringLiteral("……\r\n");
    return out;
}

QString JsonEditText::text() const
{
    // A held text is decoded whole on every call; the parse reads heldUtf8 instead.
    return m_held ? QString::fromUtf8(m_utf8) : ui::editText(m_edit);
}

void JsonEditText::hold(const QByteArray& utf8)
{
    m_utf8 = utf8;
    m_held = true;
    // Read-only, so typing cannot change the preview and make it pass for the text; a held text is
    // replaced only through paste, drop and Delete, which the filter handles.
    m_edit->setReadOnly(true);
    ui::setEditText(m_edit, preview(utf8));
    m_status(QStringLiteral("JsonEdit 里的文本共%1个字节，只显示开头；解析和格式化用全文").arg(utf8.size()));
}

void JsonEditText::setText(const QString& text)
{
    // Remembered so that the held-text note in the status is blanked only when a held text gives
    // way to a small one.
    const bool wasHeld = m_held;
    if (needsHolding(text)) {
        // Room after the text for the native parser's padding spares a copy of it.
        QByteArray utf8 = text.toUtf8();
        // If the conversion already left 64 spare bytes, the array is used as is; otherwise it is
        // copied once into a buffer reserved with that room.
        if (utf8.capacity() - utf8.size() < 64) {
            QByteArray padded;
            padded.reserve(utf8.size() + 64);
            padded.append(utf8);
            utf8 = std::move(padded);
        }
        hold(utf8);
        return;
    }
    m_utf8.clear();
    m_held = false;
    m_edit->setReadOnly(false);
    ui::setEditText(m_edit, text);
    if (wasHeld)
        m_status(QStringLiteral(" "));
}

void JsonEditText::setUtf8(const QByteArray& utf8)
{
    // A big UTF-8 input is held as given, never decoded; a small one goes through setText, which
    // checks again on the decoded text.
    if (needsHolding(QByteArrayView(utf8)))
        hold(utf8);
    else
        setText(QString::fromUtf8(utf8));
}

void JsonEditText::insert(const QString& text)
{
    if (m_held) {
        setText(text);
        return;
    }
    const QTextCursor cursor = m_edit->textCursor();
    const QString current = m_edit->toPlainText();
    // The selection, or just the cursor where start equals end, is replaced, and the whole result
    // goes through setText, so the combined text may become held.
    setText(current.left(cursor.selectionStart()) + text + current.mid(cursor.selectionEnd()));
}

bool JsonEditText::pasteFrom(bool selection)
{
    const QClipboard::Mode mode = selection ? QClipboard::Selection : QClipboard::Clipboard;
    // Where the platform has no selection clipboard, false leaves the middle click to the edit
    // box.
    if (selection && !QApplication::clipboard()->supportsSelection())
        return false;
    const QMimeData* data = QApplication::clipboard()->mimeData(mode);
    const QString file = droppedFile(data);
    // A file is loaded only when the clipboard has no text next to its URL; otherwise the text is
    // pasted.
    if (!file.isEmpty() && !data->hasText()) {
        loadFile(file);
        return true;
    }
    const QString text = QApplication::clipboard()->text(mode);
    // A held text is replaced whole by any paste. An empty clipboard still returns true, so the
    // edit box never pastes into the preview.
    if (m_held) {
        if (!text.isEmpty())
            setText(text);
        return true;
    }
    // Small pastes into small texts are left to the edit box. The sum counts the existing text
    // plus the paste, without subtracting any selection the paste would replace.
    const qsizetype after = m_edit->document()->characterCount() + text.size();
    if (after < kHeldChars && !needsHolding(text))
        return false; // the edit box takes it as usual
    insert(text);
    return true;
}

bool JsonEditText::drop(const QMimeData* data)
{
    const QString file = droppedFile(data);
    if (!file.isEmpty()) {
        loadFile(file);
        return true;
    }
    // A drop with no text on a held text is still swallowed, so nothing reaches the preview.
    if (!data || !data->hasText())
        return m_held;
    const QString text = data->text();
    // The same size rule as pasting: a small drop onto an edit-box text is left to the edit box.
    if (!m_held && m_edit->document()->characterCount() + text.size() < kHeldChars && !needsHolding(text))
        return false;
    insert(text);
    return true;
}

void JsonEditText::loadFile(const QString& path)
{
    // Only one file is read at a time; a file dropped or pasted meanwhile is ignored.
    if (m_reader)
        return;
    // Shared pointers keep the result and the error alive for both the thread's function and the
    // finished handler.
    auto result = std::make_shared<QByteArray>();
    auto failed = std::make_shared<QString>();
    m_reader = QThread::create([path, result, failed] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *failed = file.errorString();
            return;
        }
        const qint64 size = file.size();
        // A file that reports no size is read with readAll instead of one sized read.
        if (size <= 0) {
            *result = file.readAll();
            return;
        }
        // Room after the text for the native parser's padding spares a copy of it.
        result->reserve(size + 64);
        result->resize(size);
        const qint64 got = file.read(result->data(), size);
        if (got < 0)
            *failed = file.errorString();
        else
            result->resize(got);
    });
    connect(m_reader, &QThread::finished, this, [this, path, result, failed] {
        m_reader->deleteLater();
        // Cleared before setUtf8, so another file can be loaded straight away.
        m_reader = nullptr;
        emit loading(false);
        if (!failed->isEmpty()) {
            m_status(QStringLiteral("无法读取 %1：%2").arg(path, *failed));
            return;
        }
        setUtf8(*result);
    });
    emit loading(true);
    m_status(QStringLiteral("正在读取 %1").arg(path));
    m_reader->start();
}

void JsonEditText::showMenu(const QPoint& at)
{
    // The standard menu is owned here and freed when the function returns.
    std::unique_ptr<QMenu> menu(m_edit->createStandardContextMenu(at));
    for (QAction* action : menu->actions()) {
        // The standard actions are found by their object names. Their own connections are cut so
        // the edit's paste and delete do not run as well.
        if (action->objectName() == QLatin1String("edit-paste")) {
            action->disconnect();
            // Enabled for clipboard text, for a single local file, and always for a held text.
            action->setEnabled(m_held || !QApplication::clipboard()->text().isEmpty()
                               || !droppedFile(QApplication::clipboard()->mimeData()).isEmpty());
            connect(action, &QAction::triggered, this, [this] {
                // False means a small paste, which the edit box does itself.
                if (!pasteFrom(false))
                    m_edit->paste();
            });
        } else if (m_held && action->objectName() == QLatin1String("edit-delete")) {
            action->disconnect();
            action->setEnabled(true);
            connect(action, &QAction::triggered, this, [this] { setText(QString()); });
        }
    }
    menu->exec(m_edit->mapToGlobal(at));
}

bool JsonEditText::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        auto key = static_cast<QKeyEvent*>(event);
        // Returning pasteFrom's result lets the edit box handle small pastes itself.
        if (key->matches(QKeySequence::Paste))
            return pasteFrom(false);
        if (m_held && key->key() == Qt::Key_Delete) {
            setText(QString());
            return true;
        }
        return false;
    }
    // Compared, not asked: events still come while the edit box is being destroyed.
    if (watched != m_viewport)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        // A middle click pastes the selection clipboard where the platform has one.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton)
            return pasteFrom(true);
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto drag = static_cast<QDropEvent*>(event);
        // Taken here for a single local file, or for text over a held text; other drags are left
        // to the edit box.
        if (!droppedFile(drag->mimeData()).isEmpty() || (m_held && drag->mimeData()->hasText())) {
            drag->acceptProposedAction();
            return true;
        }
        return false;
    }
    case QEvent::Drop: {
        auto dropEvent = static_cast<QDropEvent*>(event);
        // False lets the edit box insert a small dropped text itself.
        if (!drop(dropEvent->mimeData()))
            return false;
        dropEvent->acceptProposedAction();
        return true;
    }
    default:
        return false;
    }
}
