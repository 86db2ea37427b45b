#include "convert/json_document.h"

JsonDocument::JsonDocument() = default;
JsonDocument::~JsonDocument() = default;
