#pragma once

#include <QObject>

class QWidget;
class ScriptHost;
class CodeEditorList;

// The "JS调试" page: code pages, fetching, loading, running, finding and formatting scripts.
class ScriptPage : public QObject
{
    Q_OBJECT
public:
    ScriptPage(QWidget* page, ScriptHost& host, CodeEditorList& editors);
    ~ScriptPage() override;
};
