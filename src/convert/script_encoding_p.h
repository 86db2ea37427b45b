#pragma once

#include <QString>

// The encoded-script format of the Windows script hosts: each encoded block is
// "#@~^" + length (6 characters) + "==" + body + checksum (6 characters) + "==^#~@".
namespace scriptenc {

// The script encoded as one block (a script with a "//**Start Encode**" line keeps
// everything up to that line plain).
QString encode(const QString& script);
// Every encoded block in the text decoded; the text around the blocks is kept, and the
// language names "JScript.Encode" / "VBScript.Encode" lose their ".Encode".
QString decode(const QString& text);

} // namespace scriptenc
