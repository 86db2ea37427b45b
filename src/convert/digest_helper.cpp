#include "convert/digest_helper.h"

DigestHelper::DigestHelper() = default;
DigestHelper::~DigestHelper() = default;
