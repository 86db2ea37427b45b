#include "gui/common/control_binder.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace {

TEST(ControlBinder, BindsByNameAndTypeAndRecordsWhatItCannot)
{
    QWidget page;
    auto group = new QWidget(&page);
    auto edit = new QLineEdit(group); // controls inside containers are found too
    edit->setObjectName(QStringLiteral("FindEdit"));
    ui::ControlBinder binder(&page);
    EXPECT_EQ(binder.bind<QLineEdit>("FindEdit"), edit);
    EXPECT_EQ(ui::unboundControls(), QStringList());
#ifdef NDEBUG
    // A mistyped or missing control is kept for the window's test to see.
    EXPECT_EQ(binder.bind<QPushButton>("FindEdit"), nullptr);
    EXPECT_EQ(binder.bind<QLineEdit>("查找文本"), nullptr);
    EXPECT_EQ(ui::unboundControls(), (QStringList {"FindEdit (QPushButton)", "查找文本 (QLineEdit)"}));
#else
    // A debug build stops at once.
    EXPECT_DEATH(binder.bind<QPushButton>("FindEdit"), "FindEdit");
#endif
}

} // namespace
