#include "convert/text_codec.h"

TextCodec::TextCodec() = default;
TextCodec::~TextCodec() = default;
