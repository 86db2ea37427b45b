#pragma once

#include <QString>

#include <optional>

// The script language's URI functions (ECMA-262 encodeURI, encodeURIComponent and
// decodeURIComponent), computed natively. std::nullopt stands for the URIError the
// language would throw.
namespace uri {

std::optional<QString> encodeUri(const QString& text);
std::optional<QString> encodeUriComponent(const QString& text);
std::optional<QString> decodeUriComponent(const QString& text);

} // namespace uri
