#pragma once

#include <QString>

// The script every JsonDocument runs once in each new engine. It keeps the document's value
// in Lobj and defines the functions the document calls:
// - SetTemp, SetMer, GetAllValue, GetAllKey, jiexi, daowenben, GetName: the document's own
//   operations (the two lists come back packed, see below);
// - JsonBuildOpen, JsonBuildPiece, JsonBuildClose, JsonBuildFinish, JsonBuildAbandon: a big
//   text parsed a piece at a time into the same value JSON.parse gives;
// - JsonTreeRoot, JsonTreeChildren, JsonTreeWalk, JsonStringifyUpTo: the browser's walks.
// The engine's own JSON object does the parsing and writing.
//
// Lists of texts cross as one text: each item as its length in decimal, ":" and the item,
// so no item can be mistaken for a separator.
const QString& jsonDocumentScript();
