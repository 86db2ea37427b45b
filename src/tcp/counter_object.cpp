#include "tcp/counter_object.h"

CounterObject::CounterObject() = default;
CounterObject::~CounterObject() = default;
