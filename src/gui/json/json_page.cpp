#include "gui/json/json_page.h"

#include "gui/common/control_binder.h"
#include "gui/common/edit_text.h"
#include "gui/common/job_buttons.h"
#include "gui/common/status_line.h"
#include "gui/json/json_edit_text_p.h"
#include "json/json_browser.h"
#include "json/json_document.h"
#include "json/json_path.h"
#include "json/json_sample.h"
#include "json/json_tree_model.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>

namespace {

// Texts shorter than this are formatted at once; longer ones on a worker thread.
constexpr qsizetype kFormatAtOnceChars = 1024 * 1024;

constexpr char kJsonTreeList[] = "JsonTreeList";
constexpr char kJsonEdit[] = "JsonEdit";
constexpr char kJsonPathEdit[] = "JsonPathEdit";
constexpr char kJsonMakeECodeBtn[] = "JsonMakeECodeBtn";
constexpr char kJsonFormatBtn[] = "JsonFormatBtn";
constexpr char kJsonParseBtn[] = "JsonParseBtn";
constexpr char kJsonValueEdit[] = "JsonValueEdit";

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
    };
}

} // namespace

const QString JsonPage::kInfoTitle = QStringLiteral("信息：");
const QString JsonPage::kCopiedText = QStringLiteral("代码已复制到剪辑版，直接在易语言Ide中粘贴即可");
const QString JsonPage::kStopText = QStringLiteral("停止");

// The progress of the parse in progress, written by the worker, read by the progress timer.
struct JsonPage::ParseState {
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
{
    m_ui.tree->setHeaderHidden(true);
    m_ui.tree->setUniformRowHeights(true);
    m_ui.tree->setModel(m_model);

    m_progress->setObjectName(QStringLiteral("JsonParseProgress"));
    m_progress->setRange(0, 1000);
    m_progress->setMaximumWidth(200);
    m_progress->hide();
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
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &JsonPage::expandArrays);
    connect(m_text, &JsonEditText::loading, this, [this](bool busy) {
        m_ui.parse->setEnabled(!busy);
        m_ui.format->setEnabled(!busy);
    });

    m_text->setText(jsonSampleDocument());
}

JsonPage::~JsonPage() = default;

void JsonPage::setStatus(const QString& text)
{
    m_status.setText(m_page, text);
}

void JsonPage::startParse()
{
    m_model->clear();
    m_json.Init();
    auto state = std::make_shared<ParseState>();
    // A held text is parsed as the UTF-8 it is held in; the worker shares it, copying nothing.
    const bool held = m_text->isHeld();
    const bool started = m_job.start(
        [state, document = m_json, held, text = held ? QString() : m_text->text(),
         utf8 = m_text->heldUtf8()](const CancelFlag& cancel) mutable {
            const JsonParseProgress progress = [&state, &cancel](qint64 done, qint64 total) {
                state->done = done;
                state->total = total;
                return !cancel.isCancelled();
            };
            return held ? parseUtf8ForBrowser(document, utf8, progress) : parseForBrowser(document, text, progress);
        },
        [this](const JsonBrowserParse& result) { finishParse(result); });
    if (!started)
        return;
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
    m_progress->setValue(total > 0 ? int(m_parseState->done.load() * 1000 / total) : 0);
}

void JsonPage::finishParse(const JsonBrowserParse& result)
{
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
    setStatus(QStringLiteral(" "));
    m_model->setDocument(m_json);
    const QModelIndex root = m_model->rootIndex();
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
    const QString path = m_model->pathOf(index);
    m_ui.path->setText(path);
    ui::setEditText(m_ui.value, jsonValueText(m_json, path));
}

void JsonPage::format()
{
    const QString text = m_text->text();
    if (text.size() < kFormatAtOnceChars) {
        bool done = false;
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
    if (started)
        setStatus(QStringLiteral("正在格式化…"));
}

void JsonPage::finishFormat(const QString& formatted, bool done)
{
    if (!done) {
        setStatus(QStringLiteral("格式化后的文本太长，没有格式化"));
        return;
    }
    m_text->setText(formatted);
    if (!m_text->isHeld())
        setStatus(QStringLiteral(" "));
}

void JsonPage::copySnippet()
{
    QApplication::clipboard()->setText(jsonPathSnippet(m_ui.path->text()));
    QMessageBox::information(m_page->window(), kInfoTitle, kCopiedText, QMessageBox::Ok);
}
