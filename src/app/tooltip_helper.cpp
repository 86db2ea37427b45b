/*
 * Sets a control's tool tip; each call overwrites any tip it had.
 */
#include "app/tooltip_helper_p.h"

#include <QWidget>

TooltipHelper::TooltipHelper() = default;
TooltipHelper::~TooltipHelper() = default;

void TooltipHelper::addTip(QWidget* control, const QString& text)
{
    control->setToolTip(text);
}
