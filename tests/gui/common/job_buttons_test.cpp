/*
 * Checks JobButtons: clicking a registered button starts a BackgroundJob through that button's
 * callback. While the job runs, that button turns into a stop button, and the other button and the
 * listed inputs are disabled. A second click or Esc cancels the job. The captions and enabled
 * states come back only after the job's finish callback has run. Also checks StatusLine, which
 * keeps one text per page and shows the text of the page shown.
 */
#include "base/background_job.h"
#include "gui/common/job_buttons.h"
#include "gui/common/status_line.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>

using testsupport::waitUntil;

namespace {

// A page with two job buttons and an input, its work running until it is stopped.
class JobButtonsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The widgets are created without a parent. Adding them to the layout reparents them to
        // page, which then deletes them.
        auto layout = new QVBoxLayout(&page);
        for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(second), static_cast<QWidget*>(input)})
            layout->addWidget(w);
        buttons.add(first, [this] { start(); });
        buttons.add(second, [this] { start(); });
        buttons.disableWhileRunning({input});
        // The page is shown and made active so that the test's key clicks reach it.
        page.show();
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    }

    void start()
    {
        job.start(
            [](const CancelFlag& cancel) {
                // The work runs until it is cancelled, so a job ends only by a stop click or Esc.
                while (!cancel.isCancelled())
                    QThread::yieldCurrentThread();
                return true;
            },
            [this](bool) { ++ended; });
    }

    QWidget page;
    QPushButton* first = new QPushButton(QStringLiteral("读取"));
    QPushButton* second = new QPushButton(QStringLiteral("执行"));
    QLineEdit* input = new QLineEdit;
    BackgroundJob job;
    // Declared after page and job, so both exist when buttons is built.
    JobButtons buttons {&page, job};
    int ended = 0;
};

TEST_F(JobButtonsTest, TheStartingButtonStopsItsRunAndEscDoesToo)
{
    // Covers both starters with both ways of stopping: four runs in all.
    for (bool byEsc : {false, true}) {
        for (QPushButton* starter : {first, second}) {
            QPushButton* other = starter == first ? second : first;
            const QString caption = starter->text();
            const int before = ended;
            QTest::mouseClick(starter, Qt::LeftButton);
            ASSERT_TRUE(job.isRunning());
            EXPECT_EQ(starter->text(), QStringLiteral("停止"));
            // The starter stays enabled so that it can be clicked again to stop the job.
            EXPECT_TRUE(starter->isEnabled());
            EXPECT_FALSE(other->isEnabled());
            EXPECT_FALSE(input->isEnabled());
            if (byEsc)
                QTest::keyClick(&page, Qt::Key_Escape);
            else
                QTest::mouseClick(starter, Qt::LeftButton);
            // Stopping is asynchronous. The restored state is checked only after the job has
            // reported its end.
            ASSERT_TRUE(waitUntil([&] { return ended > before; }));
            EXPECT_FALSE(job.isRunning());
            EXPECT_EQ(starter->text(), caption);
            EXPECT_TRUE(other->isEnabled());
            EXPECT_TRUE(input->isEnabled());
        }
    }
}

TEST(StatusLine, EachPageKeepsItsTextAndTheShownPagesIsOnTheLine)
{
    QLabel label;
    QWidget post;
    QWidget convert;
    StatusLine line(&label);
    line.showPage(&post);
    // A page with no text yet shows a single space.
    EXPECT_EQ(label.text(), QStringLiteral(" ")); // nothing said yet
    line.setText(&post, QStringLiteral("HTTP/1.1 200 OK"));
    line.setText(&convert, QStringLiteral("请先在列表中选择一种转换"));
    EXPECT_EQ(label.text(), QStringLiteral("HTTP/1.1 200 OK"));
    line.showPage(&convert);
    EXPECT_EQ(label.text(), QStringLiteral("请先在列表中选择一种转换"));
    line.setText(&convert, QString());
    // Setting empty text on the shown page empties the label; it does not show a space.
    EXPECT_EQ(label.text(), QString());
    line.showPage(&post);
    EXPECT_EQ(label.text(), QStringLiteral("HTTP/1.1 200 OK"));
    EXPECT_EQ(line.text(&convert), QString());
    EXPECT_EQ(line.bar(), nullptr);
}

} // namespace
