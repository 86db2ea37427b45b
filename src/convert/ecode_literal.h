#pragma once

#include <QString>

// An Easy Language text literal for the value: the value between double quotes, with each
// double quote written as " + #引号 + " and each line break (CR LF, CR or LF) as
// " + #换行符 + ", so that the literal never breaks the line it stands on.
QString ecodeTextLiteral(const QString& value);
