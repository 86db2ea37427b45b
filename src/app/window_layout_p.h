#pragma once

#include "app/anchors_p.h"

#include <QList>

// The designed layout of the main window: every control with its container, kind,
// place, initial content and anchors, in creation order (which is also the stacking
// order and the order in which anchors are registered).
namespace layout {

enum class Kind {
    Label,
    Combo, // drop-down list
    EditableCombo, // editable drop-down
    LineEdit,
    SpinBox, // whole numbers; items: "minimum|maximum"
    TextEdit, // multi-line with a vertical scroll bar
    MultiLineEdit, // multi-line, scroll bar only when needed
    ListView, // report-style list
    TreeView,
    CheckBox,
    Radio,
    Button,
    GroupBox,
    TabControl,
    CodeTabs, // titles-only tab bar of the code pages
    CodeEditor,
    Picture,
    HtmlView,
    FileDialog,
};

struct Control {
    const char* name;
    Kind kind;
    // Container: "" for the main window's client area, "TabName/N" for page N of a tab
    // control, or the name of a group box. Places are relative to the container's window;
    // for a tab control that includes its tab strip.
    const char* container;
    int x, y, width, height;
    const char* text; // caption or initial text
    const char* items; // combo items, list columns, tab pages or a spin box's range, separated by '|'
    Anchors::Edges anchors; // the edges it keeps to; none: not registered
    bool checked = false;
    bool hidden = false;
};

const QList<Control>& controls();

// The designed size of the main window, before the creation handler sets the real one.
constexpr int kDesignWidth = 815;
constexpr int kDesignHeight = 635;
constexpr int kStartWidth = 900;
constexpr int kStartHeight = 700;

} // namespace layout
