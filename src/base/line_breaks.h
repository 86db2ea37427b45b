#pragma once

#include <QString>

// The text with every line break (CR LF, lone CR, lone LF) written as LF, the way a
// multi-line edit box holds it. The program's own texts use CR LF; whatever compares them
// with an edit box's content, or puts them into one, goes through this.
QString withLineFeeds(const QString& text);
