#pragma once

#include <QString>

class QWidget;

// Adds tips to controls. A control shows one tip; adding a second one replaces the first.
class TooltipHelper
{
public:
    TooltipHelper();
    ~TooltipHelper();
    TooltipHelper(const TooltipHelper&) = delete;
    TooltipHelper& operator=(const TooltipHelper&) = delete;

    void addTip(QWidget* control, const QString& text);
};
