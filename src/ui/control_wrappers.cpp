#include "ui/control_wrappers.h"

ControlWrapper::ControlWrapper() = default;
ControlWrapper::~ControlWrapper() = default;
