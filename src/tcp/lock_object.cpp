#include "tcp/lock_object.h"

LockObject::LockObject() = default;
LockObject::~LockObject() = default;
