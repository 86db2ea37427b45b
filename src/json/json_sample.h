#pragma once

#include <QString>

// The document JsonEdit holds at start: one page of a web search for "易语言 JSON 解析",
// with the paging cursor, the search context and ten results, CR LF line breaks.
QString jsonSampleDocument();
