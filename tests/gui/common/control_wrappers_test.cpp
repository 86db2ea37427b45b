/*
 * Checks the edit, combo and radio wrappers against real Qt widgets: how a wrapper binds, lets go
 * when its widget is destroyed, and shares one widget with another wrapper. It also covers how
 * combo entries keep their item data and indexes. From a worker thread, a read returns at once,
 * and changes queue up to run on the GUI thread in the order they were made. Several radio reads
 * taken under one SnapshotGuard see a single moment.
 */
#include "gui/common/control_wrappers.h"
#include "gui/common/edit_text.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextCursor>
#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Runs the work on a thread of its own and waits for it, without turning the event loop: what
// the thread posts can only run afterwards.
void onWorker(const std::function<void()>& work)
{
    std::thread worker(work);
    // Joining before returning makes the worker's writes to captured locals visible to the caller.
    // No events are processed in between, so anything the worker posted is still pending.
    worker.join();
}

TEST(ControlWrappers, BindOnceToAWidgetAndLetGoWhenItIsDestroyed)
{
    EditWrapper wrapper;
    // A null bind fails and leaves the wrapper unbound, so the next Bind still succeeds.
    EXPECT_EQ(wrapper.Bind(nullptr), nullptr);
    auto edit = std::make_unique<QLineEdit>(QStringLiteral("abc"));
    EXPECT_EQ(wrapper.Bind(edit.get()), edit.get());
    QLineEdit other;
    EXPECT_EQ(wrapper.Bind(&other), nullptr); // already bound: nothing changes
    EXPECT_EQ(wrapper.GetText(), "abc");
    // Destroying the widget unbinds the wrapper, so GetText gives empty text and a new Bind is
    // accepted.
    edit.reset();
    EXPECT_FALSE(wrapper.IsBound());
    EXPECT_EQ(wrapper.GetText(), "");
    EXPECT_EQ(wrapper.Bind(&other), &other);
}

TEST(ControlWrappers, TwoWrappersOnOneEditBothReadAndWrite)
{
    QPlainTextEdit edit;
    EditWrapper first;
    EditWrapper second;
    first.Bind(&edit);
    second.Bind(&edit);
    first.SetText(QStringLiteral("a\r\nb"));
    EXPECT_EQ(second.GetText(), "a\r\nb");
    second.AppendText(QStringLiteral("c"));
    EXPECT_EQ(first.GetText(), "a\r\nbc");
    // CR and LF both count: "a\r\nbc" is a, \r, \n, b, c, which makes 5.
    EXPECT_EQ(first.GetTextLength(), 5);
    // GetText reads what the widget holds now, not only what a wrapper last wrote.
    edit.setPlainText(QStringLiteral("typed"));
    EXPECT_EQ(first.GetText(), "typed");
}

TEST(ControlWrappers, AppendGoesToTheEndWhateverIsSelected)
{
    QPlainTextEdit edit;
    EditWrapper wrapper;
    wrapper.Bind(&edit);
    wrapper.SetText(QStringLiteral("hello"));
    // Selects "el" (positions 1 to 3). An append that replaced the selection would give "h!lo"
    // instead of "hello!".
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(1);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    wrapper.AppendText(QStringLiteral("!"));
    EXPECT_EQ(wrapper.GetText(), "hello!");
}

TEST(ControlWrappers, ComboEntriesCarryTheirItemData)
{
    QComboBox combo;
    ComboWrapper list;
    list.Bind(&combo);
    EXPECT_EQ(list.GetCurSel(), -1);
    // -1 stands for "no data" when no index or a bad index is given.
    EXPECT_EQ(list.GetItemData(-1), -1);
    EXPECT_EQ(list.AddItem(QStringLiteral("127.0.0.1:80"), 11), 0);
    EXPECT_EQ(list.GetCurSel(), -1); // adding selects nothing
    EXPECT_EQ(list.AddItem(QStringLiteral("127.0.0.1:8080"), 22), 1);
    // Inserting at 0 moves the entries down, so their data reads 33, 11, 22. Index 3 is past the
    // end, and inserting at 9 with only 3 entries fails.
    EXPECT_EQ(list.InsertItem(QStringLiteral("10.0.0.1:1"), 0, 33), 0);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetItemData(0), 33);
    EXPECT_EQ(list.GetItemData(2), 22);
    EXPECT_EQ(list.GetItemData(3), -1);
    EXPECT_EQ(list.InsertItem(QStringLiteral("x"), 9, 1), -1);

    EXPECT_TRUE(list.SelectString(QStringLiteral("127.0.0.1:80")));
    EXPECT_EQ(list.GetCurSel(), 1); // the first entry that begins with the text
    EXPECT_FALSE(list.SetCurSel(7));
    EXPECT_TRUE(list.SetCurSel(2));
    // With three entries, deleting index 2 returns 2: both the removed index and the number left.
    EXPECT_EQ(list.DeleteItem(2), 2);
    EXPECT_EQ(list.GetCurSel(), -1); // the selected entry went: nothing is selected
    EXPECT_EQ(list.DeleteItem(5), -1);
}

TEST(ControlWrappers, AWorkerNeverWaitsAndItsChangesArriveInOrder)
{
    QPlainTextEdit edit(QStringLiteral("start"));
    QComboBox combo;
    EditWrapper text;
    ComboWrapper list;
    text.Bind(&edit);
    list.Bind(&combo);

    int added = 0;
    QString seen;
    onWorker([&] {
        seen = text.GetText();
        // These calls come from the worker, so they are queued rather than run at once.
        text.AppendText(QStringLiteral(" one"));
        // Without waiting on the GUI thread, the new index is not known, so the worker gets -1.
        added = list.AddItem(QStringLiteral("entry"), 5);
        text.SetText(QStringLiteral("two"));
        text.AppendText(QStringLiteral(" three"));
        // Posted work runs after the queued changes, so GetCount is already 1 and entry 0 gets
        // selected. That selection is what the wait below polls for.
        list.post([&] { list.SetCurSel(list.GetCount() - 1); });
    });
    // Nothing ran yet: the GUI thread was not asked to wait, and the worker did not wait for it.
    EXPECT_EQ(seen, "start");
    EXPECT_EQ(added, -1);
    EXPECT_EQ(ui::editText(&edit), "start");
    EXPECT_EQ(combo.count(), 0);

    ASSERT_TRUE(testsupport::waitUntil([&] { return combo.currentIndex() == 0; }));
    // SetText ran after the first append and replaced it, and the second append followed it: the
    // changes kept their order.
    EXPECT_EQ(ui::editText(&edit), "two three");
    EXPECT_EQ(list.GetItemData(0), 5);
    QString later;
    // Once the queue has run, a worker read sees the new text.
    onWorker([&] { later = text.GetText(); });
    EXPECT_EQ(later, "two three");
}

TEST(ControlWrappers, AWorkerSeesExactlyOneRadioCheckedWhileTheUserSwitches)
{
    QWidget parent;
    QRadioButton* radios[3] = {new QRadioButton(&parent), new QRadioButton(&parent), new QRadioButton(&parent)};
    RadioWrapper wrappers[3];
    for (int i = 0; i < 3; ++i)
        wrappers[i].Bind(radios[i]);
    radios[1]->setChecked(true);

    std::atomic<bool> stop {false};
    std::atomic<int> reads {0};
    std::atomic<int> wrong {0};
    std::thread worker([&] {
        while (!stop) {
            // Holding the guard across all three reads makes them see one moment. A read between
            // one radio unchecking and another checking could otherwise count 0 or 2.
            WindowWrapper::SnapshotGuard sameMoment;
            const int checked = wrappers[0].IsChecked() + wrappers[1].IsChecked() + wrappers[2].IsChecked();
            wrong += checked != 1;
            ++reads;
        }
    });
    // Runs at least 20000 clicks and keeps going until the worker has done 20000 reads, so the
    // clicks and reads overlap.
    for (int round = 0; round < 20000 || reads < 20000; ++round)
        radios[round % 3]->click();
    stop = true;
    worker.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
