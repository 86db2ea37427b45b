#include "gui/json/json_page.h"

#include "json/json_browser.h"
#include "json/json_document.h"
#include "gui/json/json_edit_text_p.h"
#include "json/json_path.h"
#include "json/json_sample.h"
#include "json/json_tree_model.h"
#include "gui/common/control_binder.h"
#include "gui/common/edit_text.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QThread>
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
    return JsonControls{
        .tree = binder.bind<QTreeView>(kJsonTreeList),
        .edit = binder.bind<QPlainTextEdit>(kJsonEdit),
        .path = binder.bind<QLineEdit>(kJsonPathEdit),
        .makeCode = binder.bind<QPushButton>(kJsonMakeECodeBtn),
        .format = binder.bind<QPushButton>(kJsonFormatBtn),
        .parse = binder.bind<QPushButton>(kJsonParseBtn),
        .value = binder.bind<QPlainTextEdit>(kJsonValueEdit),
    };
}

QStatusBar* statusBarOf(QWidget* widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (auto bar = qobject_cast<QStatusBar*>(widget))
            return bar;
    }
    return nullptr;
}

} // namespace

const QString JsonPage::kInfoTitle = QStringLiteral("信息：");
const QString JsonPage::kCopiedText = QStringLiteral("代码已复制到剪辑版，直接在易语言Ide中粘贴即可");
const QString JsonPage::kStopText = QStringLiteral("停止");

struct JsonPage::ParseState {
    std::atomic<bool> stop{false};
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    JsonBrowserParse result;
};

JsonPage::JsonPage(QWidget* page, QLabel* statusText, JsonDocument& json)
    : QObject(page)
    , m_page(page)
    , m_status(statusText)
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
    if (QStatusBar* bar = statusBarOf(m_status))
        bar->addPermanentWidget(m_progress);
    else
        m_progress->setParent(page);
    m_progressTimer->setInterval(50);
    connect(m_progressTimer, &QTimer::timeout, this, &JsonPage::showProgress);

    connect(m_ui.parse, &QPushButton::clicked, this, &JsonPage::parseOrStop);
    connect(m_ui.format, &QPushButton::clicked, this, &JsonPage::format);
    connect(m_ui.makeCode, &QPushButton::clicked, this, &JsonPage::copySnippet);
    connect(m_ui.tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { showSelected(current); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &JsonPage::expandArrays);
    connect(m_text, &JsonEditText::loading, this, [this](bool busy) {
        m_ui.parse->setEnabled(!busy);
        m_ui.format->setEnabled(!busy);
    });
    auto escape = new QShortcut(QKeySequence(Qt::Key_Escape), page);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &JsonPage::stopParse);

    m_text->setText(jsonSampleDocument());
}

JsonPage::~JsonPage()
{
    // The workers use the document and the text they were given; they only have to end
    // before the page's memory goes. A parse stops within one piece.
    if (m_parser) {
        m_parseState->stop = true;
        m_parser->wait();
        delete m_parser;
    }
    if (m_formatter) {
        m_formatter->wait();
        delete m_formatter;
    }
}

void JsonPage::setStatus(const QString& text)
{
    m_status->setText(text);
}

void JsonPage::parseOrStop()
{
    if (m_parser)
        stopParse();
    else
        startParse();
}

void JsonPage::startParse()
{
    m_model->clear();
    m_json.Init();
    auto state = std::make_shared<ParseState>();
    m_parseState = state;
    // A held text is parsed as the UTF-8 it is held in; the worker shares it, copying nothing.
    const bool held = m_text->isHeld();
    m_parser = QThread::create([state, document = m_json, held, text = held ? QString() : m_text->text(),
                                utf8 = m_text->heldUtf8()]() mutable {
        const JsonParseProgress progress = [&state](qint64 done, qint64 total) {
            state->done = done;
            state->total = total;
            return !state->stop.load();
        };
        state->result = held ? parseUtf8ForBrowser(document, utf8, progress) : parseForBrowser(document, text, progress);
    });
    connect(m_parser, &QThread::finished, this, &JsonPage::finishParse);
    m_ui.parse->setText(kStopText);
    m_ui.format->setEnabled(false);
    m_progress->setValue(0);
    m_progress->show();
    m_progressTimer->start();
    setStatus(QStringLiteral("正在解析Json…（按 Esc 或“停止”中止）"));
    m_parser->start();
}

void JsonPage::stopParse()
{
    if (m_parseState)
        m_parseState->stop = true;
}

void JsonPage::showProgress()
{
    if (!m_parseState)
        return;
    const qint64 total = m_parseState->total.load();
    m_progress->setValue(total > 0 ? int(m_parseState->done.load() * 1000 / total) : 0);
}

void JsonPage::finishParse()
{
    const std::shared_ptr<ParseState> state = std::move(m_parseState);
    m_parser->deleteLater();
    m_parser = nullptr;
    m_progressTimer->stop();
    m_progress->hide();
    m_ui.parse->setText(QStringLiteral("解析"));
    m_ui.format->setEnabled(!m_formatter);
    if (state->result.stopped) {
        setStatus(QStringLiteral("已停止解析"));
        return;
    }
    if (!state->result.ok) {
        setStatus(state->result.errorLine);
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
    if (m_formatter)
        return;
    const QString text = m_text->text();
    if (text.size() < kFormatAtOnceChars) {
        bool done = false;
        const QString formatted = formatJsonText(text, kJsonFormatMaxChars, &done);
        finishFormat(formatted, done);
        return;
    }
    auto formatted = std::make_shared<QString>();
    auto done = std::make_shared<bool>(false);
    m_formatter = QThread::create([text, formatted, done] { *formatted = formatJsonText(text, kJsonFormatMaxChars, done.get()); });
    connect(m_formatter, &QThread::finished, this, [this, formatted, done] {
        m_formatter->deleteLater();
        m_formatter = nullptr;
        m_ui.format->setEnabled(!m_parser);
        finishFormat(*formatted, *done);
    });
    m_ui.format->setEnabled(false);
    setStatus(QStringLiteral("正在格式化…"));
    m_formatter->start();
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
