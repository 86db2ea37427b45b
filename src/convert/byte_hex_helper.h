#pragma once

// Conversions between bytes and their hexadecimal or decimal-list text forms.
class ByteHexHelper
{
public:
    ByteHexHelper();
    ~ByteHexHelper();
    ByteHexHelper(const ByteHexHelper&) = delete;
    ByteHexHelper& operator=(const ByteHexHelper&) = delete;
};
