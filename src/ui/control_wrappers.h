#pragma once

// Wrappers that the TCP and JSON pages bind to their controls after the window exists,
// so that worker threads can reach a control through a stable object.
class ControlWrapper
{
public:
    ControlWrapper();
    virtual ~ControlWrapper();
    ControlWrapper(const ControlWrapper&) = delete;
    ControlWrapper& operator=(const ControlWrapper&) = delete;
};

class EditWrapper : public ControlWrapper {};
class RadioWrapper : public ControlWrapper {};
class ComboWrapper : public ControlWrapper {};
class ButtonWrapper : public ControlWrapper {};
class TreeViewWrapper : public ControlWrapper {};
