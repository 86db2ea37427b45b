#pragma once

// Splitting and cutting of text shared by the pages.
class TextHelper
{
public:
    TextHelper();
    ~TextHelper();
    TextHelper(const TextHelper&) = delete;
    TextHelper& operator=(const TextHelper&) = delete;
};
