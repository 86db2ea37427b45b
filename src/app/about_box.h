#pragma once

#include <QDialog>

// The "关于" window: owned by the main window, not modal, gone when closed.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kContributor = "岚舟开发组";
    static constexpr const char* kAddress = "https://lanzhou.example.org/";

    explicit AboutBox(QWidget* owner);
};
