#pragma once

#include <QString>

class CancelFlag;
class TextCodec;

// The fetch of the script page ("读取") without its widgets: the address and charset choice
// go in, the reformatted script or the reason it did not come goes out. The page runs it on
// its job's worker; the command line may run it as it is.

struct FetchInputs {
    QString url; // AddressCombox as typed
    bool utf8 = false; // "IsUtf8": the answer is UTF-8, otherwise the system code page
};

struct FetchOutcome {
    bool answered = false; // an answer came (of any status)
    bool cancelled = false; // stopped through the cancel flag; nothing else is filled in
    QString failure; // why no answer came
    QString text; // the script, reformatted
    bool formatted = true; // false: nested too deeply to reformat, given as it came
};

// Reads the script at the address with a session of its own, decodes it and reformats it.
// Blocks until the answer is in, the request failed or cancel stopped it; call it off the
// GUI thread.
FetchOutcome runFetch(const TextCodec& codec, const FetchInputs& inputs, const CancelFlag* cancel = nullptr);
