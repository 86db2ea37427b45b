/*
 * Runs the JSON page: the text box, a tree of the parsed document, the path and value of the
 * selected node, and a search bar laid over the tree. Parsing, formatting of long texts and
 * searching each start through m_job, and each ends in a finish method that the job calls with the
 * worker's result. A parse clears the model, the hits and the shared JsonDocument. Its worker
 * writes progress into a ParseState that a 50 ms timer reads, and finishParse hands the tree to
 * the model. Choosing a tree row fills the path (in the chosen notation) and the value; search
 * hits are child-position paths that the model turns into indexes.
 */
#include "gui/json/json_page.h"

#include "gui/common/control_binder.h"
#include "gui/common/edit_text.h"
#include "gui/common/job_buttons.h"
#include "gui/common/page_state.h"
#include "gui/common/status_line.h"
#include "gui/json/json_edit_text_p.h"
#include "json/json_browser.h"
#include "json/json_document.h"
#include "json/json_native.h"
#include "json/json_path.h"
#include "json/json_sample.h"
#include "json/json_tree_model.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>

namespace {

// Texts shorter than this are formatted at once; longer ones on a worker thread.
constexpr qsizetype kFormatAtOnceChars = 1024 * 1024;

// The longest document the page keeps across restarts.
constexpr qsizetype kKeptDocumentChars = 1 << 20;

// Object names of the page's controls in the window layout; the search bar's names are set here on
// widgets the page builds itself.
constexpr char kJsonTreeList[] = "JsonTreeList";
constexpr char kJsonEdit[] = "JsonEdit";
constexpr char kJsonPathEdit[] = "JsonPathEdit";
constexpr char kJsonMakeECodeBtn[] = "JsonMakeECodeBtn";
constexpr char kJsonFormatBtn[] = "JsonFormatBtn";
constexpr char kJsonParseBtn[] = "JsonParseBtn";
constexpr char kJsonValueEdit[] = "JsonValueEdit";
constexpr char kJsonPathNotationCombo[] = "JsonPathNotationCombo";
constexpr char kJsonCopyPathBtn[] = "JsonCopyPathBtn";
constexpr char kJsonSearchBar[] = "JsonSearchBar";
constexpr char kJsonSearchEdit[] = "JsonSearchEdit";
constexpr char kJsonSearchCount[] = "JsonSearchCount";

// Called once, in the constructor, to fill m_ui.
JsonControls bindControls(QWidget* page)
{
    ui::ControlBinder binder(page);
    return JsonControls {
        .tree = binder.bind<QTreeView>(kJsonTreeList),
        .edit = binder.bind<QPlainTextEdit>(kJsonEdit),
        .path = binder.bind<QLineEdit>(kJsonPathEdit),
        .makeCode = binder.bind<QPushButton>(kJsonMakeECodeBtn),
        .format = binder.bind<QPushButton>(kJsonFormatBtn),
        .parse = binder.bind<QPushButton>(kJsonParseBtn),
        .value = binder.bind<QPlainTextEdit>(kJsonValueEdit),
        .notation = binder.bind<QComboBox>(kJsonPathNotationCombo),
        .copyPath = binder.bind<QPushButton>(kJsonCopyPathBtn),
    };
}

} // namespace

const QString JsonPage::kInfoTitle = QStringLiteral("信息：");
const QString JsonPage::kCopiedText = QStringLiteral("代码已复制到剪辑版，直接在易语言Ide中粘贴即可");
const QString JsonPage::kStopText = QStringLiteral("停止");
const QString JsonPage::kOpenStringText = QStringLiteral("打开字符串中的Json");
const QString JsonPage::kOpenAllStringsText = QStringLiteral("打开所有字符串中的Json");

// The progress of the parse in progress, written by the worker, read by the progress timer.
struct JsonPage::ParseState {
    // Atomic because the worker stores them and the GUI thread's timer loads them without a lock.
    std::atomic<qint64> done {0};
    std::atomic<qint64> total {0};
};

JsonPage::JsonPage(QWidget* page, StatusLine& status, JsonDocument& json)
    : QObject(page)
    , m_page(page)
    , m_status(status)
    , m_json(json)
    , m_ui(bindControls(page))
    , m_progress(new QProgressBar)
    , m_progressTimer(new QTimer(this))
    , m_model(new JsonTreeModel(this))
    , m_text(new JsonEditText(m_ui.edit, [this](const QString& text) { setStatus(text); }))
    , m_searchBar(new QWidget(m_ui.tree))
    , m_searchEdit(new QLineEdit(m_searchBar))
    , m_searchCount(new QLabel(m_searchBar))
{
    m_ui.tree->setHeaderHidden(true);
    m_ui.tree->setUniformRowHeights(true);
    m_ui.tree->setModel(m_model);

    m_progress->setObjectName(QStringLiteral("JsonParseProgress"));
    // The range 0..1000 gives tenths of a percent; showProgress scales done/total to it.
    m_progress->setRange(0, 1000);
    m_progress->setMaximumWidth(200);
    m_progress->hide();
    // Shown in the status bar when there is one; otherwise the page owns it.
    if (QStatusBar* bar = m_status.bar())
        bar->addPermanentWidget(m_progress);
    else
        m_progress->setParent(page);
    m_progressTimer->setInterval(50);
    connect(m_progressTimer, &QTimer::timeout, this, &JsonPage::showProgress);

    auto buttons = new JobButtons(page, m_job);
    buttons->add(m_ui.parse, [this] { startParse(); });
    buttons->add(m_ui.format, [this] { format(); });
    connect(m_ui.makeCode, &QPushButton::clicked, this, &JsonPage::copySnippet);
    connect(m_ui.tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { showSelected(current); });
    // Every batch of rows the model inserts is checked, so arrays are expanded wherever rows
    // appear.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &JsonPage::expandArrays);
    // Parse and format are off while a file is read, since they would use the text that is about
    // to be replaced.
    connect(m_text, &JsonEditText::loading, this, [this](bool busy) {
        m_ui.parse->setEnabled(!busy);
        m_ui.format->setEnabled(!busy);
    });

    if (m_ui.notation->currentIndex() < 0)
        m_ui.notation->setCurrentIndex(0); // e: the path "生成易语言代码" reads
    // A new notation rewrites the path of the current node.
    connect(m_ui.notation, &QComboBox::currentIndexChanged, this, [this] { showSelected(m_ui.tree->currentIndex()); });
    connect(m_ui.copyPath, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(m_ui.path->text());
        setStatus(QStringLiteral("路径已复制到剪辑版"));
    });
    m_ui.tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ui.tree, &QWidget::customContextMenuRequested, this, &JsonPage::showTreeMenu);

    m_searchBar->setObjectName(kJsonSearchBar);
    m_searchBar->setAutoFillBackground(true);
    m_searchEdit->setObjectName(kJsonSearchEdit);
    m_searchEdit->setPlaceholderText(QStringLiteral("查找名称或值"));
    m_searchEdit->setToolTip(QStringLiteral("回车：下一项；Shift+回车：上一项；Esc：关闭"));
    m_searchCount->setObjectName(kJsonSearchCount);
    auto searchLayout = new QHBoxLayout(m_searchBar);
    searchLayout->setContentsMargins(2, 2, 2, 2);
    searchLayout->setSpacing(4);
    m_searchEdit->setMinimumWidth(60);
    m_searchCount->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    searchLayout->addWidget(m_searchEdit, 1);
    searchLayout->addWidget(m_searchCount);
    m_searchBar->hide();
    // The search edit is filtered for Esc and Enter, and the tree for resizes that must move the
    // bar.
    m_searchEdit->installEventFilter(this);
    m_ui.tree->installEventFilter(this);
    auto find = new QShortcut(QKeySequence::Find, page);
    // Find works while focus is anywhere inside the page.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, &JsonPage::showSearch);
    // Typing only clears the count; because the text now differs from m_searched, the next Enter
    // starts a new search.
    connect(m_searchEdit, &QLineEdit::textEdited, this, [this] {
        m_searchCount->clear();
        placeSearch();
    });

    // The sample is shown first; restore below may replace it with a kept document.
    m_text->setText(jsonSampleDocument());

    // The document is kept while it is under 1 MB; a larger one is the file it came from.
    auto state = new ui::PageState(page, QStringLiteral("json"));
    state->keepValue(
        QString::fromUtf8(kJsonEdit),
        [this]() -> QVariant {
            // Held texts, and texts of kKeptDocumentChars characters or more, give an empty
            // QVariant, which is not kept.
            if (m_text->isHeld())
                return {};
            const QString text = m_text->text();
            return text.size() < kKeptDocumentChars ? QVariant(text) : QVariant();
        },
        [this](const QVariant& v) { m_text->setText(v.toString()); });
    connect(m_ui.edit, &QPlainTextEdit::textChanged, state, &ui::PageState::changed);
    state->keep({kJsonPathEdit});
    state->restore();
}

JsonPage::~JsonPage() = default;

void JsonPage::setStatus(const QString& text)
{
    m_status.setText(m_page, text);
}

void JsonPage::startParse()
{
    // The old tree, the hits and the searched text are cleared first, so the next Enter searches
    // the new tree.
    m_model->clear();
    m_hits.clear();
    m_searched.clear();
    m_searchCount->clear();
    m_json.Init();
    auto state = std::make_shared<ParseState>();
    // A held text is parsed as the UTF-8 it is held in; the worker shares it, copying nothing.
    const bool held = m_text->isHeld();
    // Only one of text and utf8 is used: a held text passes its bytes, and otherwise the edit text
    // is converted in the worker.
    const bool started = m_job.start(
        [state, held, text = held ? QString() : m_text->text(),
         utf8 = m_text->heldUtf8()](const CancelFlag& cancel) mutable {
            // The parser calls this with bytes done and the total; false asks it to stop.
            const JsonParseProgress progress = [&state, &cancel](qint64 done, qint64 total) {
                state->done = done;
                state->total = total;
                return !cancel.isCancelled();
            };
            JsonNativeParse parsed = parseJsonNative(held ? utf8 : text.toUtf8(), progress);
            // A stop asked for as the parse ended still stops it.
            if (cancel.isCancelled()) {
                parsed = JsonNativeParse();
                parsed.stopped = true;
            }
            return parsed;
        },
        [this](const JsonNativeParse& result) { finishParse(result); });
    if (!started)
        return;
    // Kept for the timer; the worker holds its own reference.
    m_parseState = state;
    m_progress->setValue(0);
    m_progress->show();
    m_progressTimer->start();
    setStatus(QStringLiteral("正在解析Json…（按 Esc 或“停止”中止）"));
}

void JsonPage::showProgress()
{
    if (!m_parseState)
        return;
    const qint64 total = m_parseState->total.load();
    // Example: 3 MB done of 12 MB gives 250, a quarter of the bar. A total of 0, not yet reported,
    // shows 0.
    m_progress->setValue(total > 0 ? int(m_parseState->done.load() * 1000 / total) : 0);
}

void JsonPage::finishParse(const JsonNativeParse& result)
{
    // With the state dropped and the timer stopped, showProgress has nothing left to read.
    m_parseState.reset();
    m_progressTimer->stop();
    m_progress->hide();
    if (result.stopped) {
        setStatus(QStringLiteral("已停止解析"));
        return;
    }
    if (!result.ok) {
        setStatus(result.errorLine);
        QMessageBox::information(m_page->window(), kInfoTitle, kJsonParseErrorText, QMessageBox::Ok);
        return;
    }
    // A non-empty setAside from the parser becomes the status; otherwise a blank replaces the
    // parsing message.
    setStatus(result.setAside.isEmpty() ? QStringLiteral(" ") : result.setAside);
    m_model->setTree(result.tree, m_openAllStrings);
    const QModelIndex root = m_model->rootIndex();
    // The root is expanded only when it is a filled array, as expandArrays does for the rows below
    // it.
    if (m_model->isFilledArray(root))
        m_ui.tree->expand(root);
}

void JsonPage::expandArrays(const QModelIndex& parent, int first, int last)
{
    // Every array opens expanded, objects stay collapsed.
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row, 0, parent);
        if (m_model->isFilledArray(index))
            m_ui.tree->expand(index);
    }
}

void JsonPage::showSelected(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // A negative combo index is read as 0.
    m_ui.path->setText(m_model->pathOf(index, kJsonNotations[std::max(0, m_ui.notation->currentIndex())]));
    ui::setEditText(m_ui.value, m_model->valueText(index));
}

void JsonPage::format()
{
    const QString text = m_text->text();
    // Example: a text of 500 000 characters is formatted here on the GUI thread, while one of 2
    // 000 000 goes to the job.
    if (text.size() < kFormatAtOnceChars) {
        bool done = false;
        // The output is capped at kJsonFormatMaxChars; done comes back false when it would be
        // longer.
        const QString formatted = formatJsonText(text, kJsonFormatMaxChars, &done);
        finishFormat(formatted, done);
        return;
    }
    const bool started = m_job.start(
        [text](const CancelFlag&) {
            bool done = false;
            QString formatted = formatJsonText(text, kJsonFormatMaxChars, &done);
            return std::make_pair(std::move(formatted), done);
        },
        [this](const std::pair<QString, bool>& result) { finishFormat(result.first, result.second); });
    // If the job is not started, the click changes nothing.
    if (started)
        setStatus(QStringLiteral("正在格式化…"));
}

void JsonPage::finishFormat(const QString& formatted, bool done)
{
    if (!done) {
        setStatus(QStringLiteral("格式化后的文本太长，没有格式化"));
        return;
    }
    // setText holds a big result, and then the held-text note that hold wrote stays instead of
    // being blanked.
    m_text->setText(formatted);
    if (!m_text->isHeld())
        setStatus(QStringLiteral(" "));
}

void JsonPage::copySnippet()
{
    // The snippet is built from the path box's current text.
    QApplication::clipboard()->setText(jsonPathSnippet(m_ui.path->text()));
    QMessageBox::information(m_page->window(), kInfoTitle, kCopiedText, QMessageBox::Ok);
}

void JsonPage::placeSearch()
{
    // Over the bottom of the rows, clear of the scroll bars.
    const QRect area = m_ui.tree->viewport()->geometry();
    // Example: a viewport spanning y 0 to 399 and a bar 30 high put the bar at y 370, so its last
    // row is 399.
    const int height = m_searchBar->sizeHint().height();
    m_searchBar->setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
}

void JsonPage::showSearch()
{
    placeSearch();
    m_searchBar->show();
    // raise keeps the bar above the viewport, which is also a child of the tree.
    m_searchBar->raise();
    m_searchEdit->setFocus();
    m_searchEdit->selectAll();
}

void JsonPage::hideSearch()
{
    m_searchBar->hide();
    m_ui.tree->setFocus();
}

void JsonPage::searchStep(bool forward)
{
    const QString text = m_searchEdit->text();
    // Nothing happens with an empty query or before a parse has produced a tree.
    if (text.isEmpty() || !m_model->tree())
        return;
    // A new query starts a search job; the same query steps through the hits already found.
    if (text != m_searched) {
        m_hits.clear();
        m_hit = -1;
        const bool started = m_job.start(
            [this, tree = m_model->tree(), text, inStrings = m_openAllStrings](const CancelFlag& cancel) {
                // The first hit is shown while the rest are counted: the job ends before the
                // page goes, and a call queued to a page already gone is dropped.
                const auto first = [this](const JsonNativeHit& hit) {
                    QMetaObject::invokeMethod(
                        this,
                        [this, hit] {
                            // Only the first hit is stored, so finishSearch finds m_hit 0 with a
                            // hit and just fills in the count.
                            m_hits = {hit};
                            m_hit = 0;
                            showHit();
                            m_searchCount->setText(QStringLiteral("第 1 / … 项"));
                        },
                        Qt::QueuedConnection);
                };
                auto hits = searchJsonNativeAll(
                    *tree, text, inStrings, [&cancel] { return !cancel.isCancelled(); }, first);
                // The flag says whether the search ran to the end; after a stop, finishSearch gets
                // an empty text.
                return std::make_pair(std::move(hits), !cancel.isCancelled());
            },
            [this, text](const std::pair<std::vector<JsonNativeHit>, bool>& result) {
                finishSearch(result.second ? text : QString(), result.first);
            });
        if (started) {
            m_searchCount->setText(QStringLiteral("正在查找…"));
            placeSearch();
        }
        return;
    }
    if (m_hits.empty())
        return;
    const int n = int(m_hits.size());
    // Wraps around: with 5 hits, forward from 4 goes to 0, and back from 0 goes to 4.
    m_hit = forward ? (m_hit + 1) % n : (m_hit - 1 + n) % n;
    showHit();
}

void JsonPage::finishSearch(const QString& text, const std::vector<std::vector<quint32>>& hits)
{
    // An empty text after a stop makes the next Enter search again.
    m_searched = text;
    if (text.isEmpty()) {
        m_searchCount->setText(QStringLiteral("已停止查找"));
        placeSearch();
        return;
    }
    // True when the early callback already showed the first hit, so the selection is not moved
    // again.
    const bool shown = m_hit == 0 && !m_hits.empty();
    m_hits = hits;
    m_hit = 0;
    if (m_hits.empty()) {
        m_searchCount->setText(QStringLiteral("没有找到"));
        placeSearch();
        return;
    }
    if (shown) {
        // Already selected: only the count was missing.
        m_searchCount->setText(QStringLiteral("第 1 / %1 项").arg(m_hits.size()));
        placeSearch();
        return;
    }
    showHit();
}

void JsonPage::showHit()
{
    // An invalid index still updates the count but selects nothing.
    const QModelIndex index = m_model->indexOfHit(m_hits[size_t(m_hit)]);
    m_searchCount->setText(QStringLiteral("第 %1 / %2 项").arg(m_hit + 1).arg(m_hits.size()));
    placeSearch();
    if (!index.isValid())
        return;
    m_ui.tree->setCurrentIndex(index);
    m_ui.tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void JsonPage::showTreeMenu(const QPoint& at)
{
    const QModelIndex index = m_ui.tree->indexAt(at);
    QMenu menu(m_ui.tree);
    QAction* open = menu.addAction(kOpenStringText);
    // Offered only where the model says the node can be opened.
    open->setEnabled(m_model->canOpenString(index));
    QAction* all = menu.addAction(kOpenAllStringsText);
    all->setCheckable(true);
    all->setChecked(m_openAllStrings);
    // Turned off while any job runs; a running search uses the current choice.
    all->setEnabled(!m_job.isRunning());
    QAction* chosen = menu.exec(m_ui.tree->viewport()->mapToGlobal(at));
    if (chosen == open) {
        if (m_model->openString(index))
            m_ui.tree->expand(index);
    } else if (chosen == all) {
        m_openAllStrings = all->isChecked();
        // The parsed tree is rebuilt in the model, not parsed again. The old hits are dropped, and
        // the next Enter searches again with the new choice.
        if (const auto tree = m_model->tree()) {
            m_model->setTree(tree, m_openAllStrings);
            m_hits.clear();
            m_searched.clear();
            const QModelIndex root = m_model->rootIndex();
            if (m_model->isFilledArray(root))
                m_ui.tree->expand(root);
        }
    }
}

bool JsonPage::eventFilter(QObject* watched, QEvent* event)
{
    // The bar follows the tree only while it is visible; showSearch places it when it appears.
    if (watched == m_ui.tree && event->type() == QEvent::Resize && m_searchBar->isVisible()) {
        placeSearch();
    } else if (watched == m_searchEdit
               && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const auto key = static_cast<QKeyEvent*>(event);
        // While a job runs, Esc is left alone so that it can stop the job instead of closing the
        // bar.
        if (key->key() == Qt::Key_Escape && !m_job.isRunning()) {
            // ShortcutOverride is accepted as well, so a window-wide Esc shortcut does not take
            // the key from the search edit.
            if (event->type() == QEvent::KeyPress)
                hideSearch();
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // Shift+Enter steps back.
            searchStep(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
