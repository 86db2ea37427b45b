#include "convert/byte_hex_helper.h"

ByteHexHelper::ByteHexHelper() = default;
ByteHexHelper::~ByteHexHelper() = default;
