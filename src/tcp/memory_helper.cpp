#include "tcp/memory_helper.h"

MemoryHelper::MemoryHelper() = default;
MemoryHelper::~MemoryHelper() = default;
