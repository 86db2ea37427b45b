#include "app/keyed_table.h"

KeyedTable::KeyedTable() = default;
KeyedTable::~KeyedTable() = default;
