#include "app/about_box.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include <algorithm>

AboutBox::AboutBox(QWidget* owner)
    : QDialog(owner)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("关于"));

    const QStringList lines = {
        QString(),
        QString(),
        QStringLiteral("旨在为广大易友提供方便的POST调试工具"),
        QString(),
        QStringLiteral("--------------------------------------"),
        QString(10, QLatin1Char(' ')) + QString::fromUtf8(kContributor),
        QString(28, QLatin1Char(' ')) + QLatin1String(kAddress),
    };
    auto label = new QLabel(lines.join(QLatin1Char('\n')), this);
    label->setObjectName(QStringLiteral("标签1"));
    // Seven lines of CJK text need more height than a Windows system font took: the label is
    // as tall as its lines, the button goes below it, and the box grows to hold both, so the
    // web address on the last line is never cut.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QSize text = label->sizeHint();
    label->setGeometry(17, 8, std::max(text.width(), 306), text.height());

    auto ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("按钮1"));
    ok->setGeometry(276, label->geometry().bottom() + 6, 57, 27);
    setFixedSize(std::max(346, label->geometry().right() + 18), ok->geometry().bottom() + 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
}
