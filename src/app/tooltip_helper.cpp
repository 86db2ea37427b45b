#include "app/tooltip_helper.h"

#include <QWidget>

TooltipHelper::TooltipHelper() = default;
TooltipHelper::~TooltipHelper() = default;

void TooltipHelper::addTip(QWidget* control, const QString& text)
{
    control->setToolTip(text);
}
