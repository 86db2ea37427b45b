/*
 * Builds the history dialog: a search box over a five-column list of sends, with delete and clear
 * buttons. Every action goes through run(). On the job's worker, run() does the action's work and
 * then lists the sends that match the trimmed search text, using a store created there on first
 * use. On the GUI thread, showResult passes notes, errors and any chosen entry out through the
 * signals, then rebuilds the list with the previously selected send still selected. A request made
 * while a run is going cancels that run and waits in m_pending until the cancelled run's result
 * has been shown.
 */
#include "gui/post/history_panel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr char kHistoryPanel[] = "历史记录";
constexpr char kHistorySearchEdit[] = "HistorySearchEdit";
constexpr char kHistoryList[] = "HistoryList";
constexpr char kHistoryDeleteBtn[] = "HistoryDeleteBtn";
constexpr char kHistoryClearBtn[] = "HistoryClearBtn";

// Each row keeps its send's id on column 0 under this role, and showResult, choose and
// removeChosen read it back with toLongLong.
constexpr int kIdRole = Qt::UserRole;
// The most sends listed at once; the search reaches the older ones.
constexpr int kListLimit = 1000;

} // namespace

HistoryPanel::HistoryPanel(QWidget* parent, const QString& path)
    : QDialog(parent)
    , m_path(path)
    , m_search(new QLineEdit(this))
    , m_list(new QTreeWidget(this))
    , m_delete(new QPushButton(QStringLiteral("删除"), this))
    , m_clear(new QPushButton(QStringLiteral("清空"), this))
    , m_searchDelay(new QTimer(this))
{
    setObjectName(QString::fromUtf8(kHistoryPanel));
    setWindowTitle(QString::fromUtf8(kHistoryPanel));
    m_search->setObjectName(QString::fromUtf8(kHistorySearchEdit));
    m_search->setPlaceholderText(QStringLiteral("搜索地址、方法、状态或正文"));
    m_search->setClearButtonEnabled(true);
    m_list->setObjectName(QString::fromUtf8(kHistoryList));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    // The column order here matches the QStringList that showResult builds for each row: id, local
    // time, method, status, address.
    m_list->setHeaderLabels({QStringLiteral("编号"), QStringLiteral("时间"), QStringLiteral("方法"),
                             QStringLiteral("状态"), QStringLiteral("地址")});
    m_list->setToolTip(QStringLiteral("双击一条记录，把它的请求放回页面，并显示当时的回应"));
    m_delete->setObjectName(QString::fromUtf8(kHistoryDeleteBtn));
    m_clear->setObjectName(QString::fromUtf8(kHistoryClearBtn));

    auto searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("搜索："), this));
    searchRow->addWidget(m_search, 1);
    auto buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_clear);
    auto rows = new QVBoxLayout(this);
    rows->addLayout(searchRow);
    rows->addWidget(m_list, 1);
    rows->addLayout(buttons);
    resize(720, 420);

    // A search runs once typing pauses, not at every key.
    m_searchDelay->setSingleShot(true);
    m_searchDelay->setInterval(200);
    // Each textChanged restarts the single-shot timer, so each key pushes the refresh back another
    // 200 ms and only a pause that long runs the search.
    connect(m_search, &QLineEdit::textChanged, m_searchDelay, qOverload<>(&QTimer::start));
    connect(m_searchDelay, &QTimer::timeout, this, &HistoryPanel::refresh);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &HistoryPanel::choose);
    connect(m_delete, &QPushButton::clicked, this, &HistoryPanel::removeChosen);
    connect(m_clear, &QPushButton::clicked, this, &HistoryPanel::clearAll);
}

HistoryPanel::~HistoryPanel() = default;

void HistoryPanel::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The list is read again on every show, so sends recorded while the dialog was hidden appear.
    refresh();
    m_search->setFocus();
}

void HistoryPanel::refresh()
{
    // The work does nothing, so only the listing half of run() takes effect.
    run([](HistoryStore&, Result&) {});
}

void HistoryPanel::run(std::function<void(HistoryStore&, Result&)> work)
{
    // m_pending holds one work at a time, so a call made while another is already waiting replaces
    // it; the running job only gets the cancel request.
    if (m_job.isRunning()) {
        // The last request wins; a search in progress is not worth finishing.
        m_pending = std::move(work);
        m_job.cancel();
        return;
    }
    // The search text is read here on the GUI thread and captured by value, so the worker never
    // touches the line edit.
    const QString search = m_search->text().trimmed();
    m_job.start(
        [this, work = std::move(work), search](const CancelFlag& cancel) {
            // The store is made lazily inside the worker, so it is only ever created and used on
            // that thread; an empty m_path picks the store's default place.
            if (!m_store)
                m_store = std::make_unique<HistoryStore>(m_path.isEmpty() ? HistoryStore::defaultPath() : m_path);
            Result result;
            work(*m_store, result);
            // When the work reported an error or a cancel came, no listing runs and listed stays
            // false, so showResult leaves the shown list as it was.
            if (result.error.isEmpty() && !cancel.isCancelled()) {
                result.rows = m_store->list(search, kListLimit, &cancel);
                // listed is true only when the listing ran to its end uncancelled, so the partial
                // rows of a stopped search are never shown.
                result.listed = !cancel.isCancelled();
                // The store's error is reported only for an empty result; a listing that returned
                // rows says nothing about errors.
                if (result.rows.isEmpty() && !m_store->error().isEmpty() && result.listed)
                    result.error = m_store->error();
            }
            // The open note is taken whether the work succeeded, failed or was cancelled, so it is
            // reported only once.
            result.note = m_store->takeOpenNote();
            return result;
        },
        [this](const Result& result) {
            showResult(result);
            // The pending work starts only after the cancelled run's result is shown;
            // std::exchange clears m_pending first, so the new run can queue again.
            if (m_pending)
                run(std::exchange(m_pending, {}));
        });
}

void HistoryPanel::showResult(const Result& result)
{
    if (!result.note.isEmpty())
        emit message(result.note);
    if (!result.error.isEmpty())
        emit message(result.error);
    if (result.chosen)
        emit entryChosen(*result.chosen);
    if (!result.listed)
        return;
    // The current row's id is remembered (0 when none) so the same send stays selected after the
    // rebuild; if it is gone, nothing is selected.
    const qint64 current = m_list->currentItem() ? m_list->currentItem()->data(0, kIdRole).toLongLong() : 0;
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    for (const HistoryEntry& e : result.rows) {
        auto item = new QTreeWidgetItem(
            QStringList {QString::number(e.id), e.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                         e.method, e.statusCode ? QString::number(e.statusCode) : QStringLiteral("-"), e.url});
        item->setData(0, kIdRole, e.id);
        item->setToolTip(4, e.outcome);
        items.append(item);
    }
    m_list->addTopLevelItems(items);
    // Only the first four columns are fitted to their text; the address column, last, keeps the
    // remaining width.
    for (int column = 0; column < 4; ++column)
        m_list->resizeColumnToContents(column);
    for (QTreeWidgetItem* item : std::as_const(items)) {
        if (item->data(0, kIdRole).toLongLong() == current)
            m_list->setCurrentItem(item);
    }
}

void HistoryPanel::choose(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const qint64 id = item->data(0, kIdRole).toLongLong();
    run([id](HistoryStore& store, Result& result) {
        // An id that no longer yields an entry leaves chosen empty and reports the store's error
        // instead.
        result.chosen = store.get(id);
        if (!result.chosen)
            result.error = store.error();
    });
}

void HistoryPanel::removeChosen()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    const qint64 id = item->data(0, kIdRole).toLongLong();
    run([id](HistoryStore& store, Result& result) {
        if (!store.remove(id))
            result.error = store.error();
    });
}

void HistoryPanel::clearAll()
{
    // No is the default button, so Enter or Esc in the question leaves the history untouched.
    if (QMessageBox::question(this, QString::fromUtf8(kHistoryPanel), QStringLiteral("确定要清空全部历史记录吗？"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    run([](HistoryStore& store, Result& result) {
        if (store.clear() < 0)
            result.error = store.error();
    });
}
