#include "script/script_page.h"

#include <QWidget>

ScriptPage::ScriptPage(QWidget* page, ScriptHost&, CodeEditorList&)
    : QObject(page)
{
}

ScriptPage::~ScriptPage() = default;
