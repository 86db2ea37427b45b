#pragma once

#include "base/background_job.h"
#include "history/history_store.h"

#include <QDialog>
#include <QString>

#include <memory>

class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// The "历史记录" panel of the "POST调试" page: the recorded sends, newest first, searched as
// the user types (address, method, status, bodies); a double-click hands the whole send to
// the page, "删除" removes the chosen one, "清空" all of them after a question.
//
// The database is read and written on the panel's job, off the GUI thread, through a store
// of the job's worker; a search typed while another runs stops it and runs after it.
//
// Threads: the GUI thread only.
class HistoryPanel : public QDialog {
    Q_OBJECT
public:
    // path: the history's file (the default place when empty).
    explicit HistoryPanel(QWidget* parent, const QString& path = {});
    ~HistoryPanel() override;

    // Lists the sends again (after a send, or when shown).
    void refresh();

signals:
    // A send chosen with a double-click, with its request and stored answer.
    void entryChosen(const HistoryEntry& entry);
    // Something the page's status line should say.
    void message(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Result {
        QList<HistoryEntry> rows;
        std::optional<HistoryEntry> chosen;
        QString error;
        QString note;
        bool listed = false;
    };
    // Runs work on the worker's store, then lists the sends matching the search.
    void run(std::function<void(HistoryStore&, Result&)> work);
    void showResult(const Result& result);
    void choose(QTreeWidgetItem* item);
    void removeChosen();
    void clearAll();

    QString m_path;
    QLineEdit* m_search;
    QTreeWidget* m_list;
    QPushButton* m_delete;
    QPushButton* m_clear;
    QTimer* m_searchDelay;
    std::function<void(HistoryStore&, Result&)> m_pending; // asked for while a run went on
    std::unique_ptr<HistoryStore> m_store; // made and used on the job's worker only
    // Last: its runs use m_store.
    BackgroundJob m_job;
};
