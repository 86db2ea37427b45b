#pragma once

#include <QString>

#include <functional>
#include <string_view>

namespace beautify {

// BeautifyScript for a caller that writes the result out as it comes: the same text is
// handed to write a piece at a time, in order, without a string of the whole result (for a
// bundle of megabytes, that string's memory cost more than the pieces' writing).
void beautifyScriptTo(const QString& source, const std::function<void(std::u16string_view)>& write,
                      bool* formatted = nullptr);

} // namespace beautify
