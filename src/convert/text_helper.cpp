#include "convert/text_helper.h"

TextHelper::TextHelper() = default;
TextHelper::~TextHelper() = default;
