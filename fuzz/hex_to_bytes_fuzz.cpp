// HexToBytes reads hex and byte-list text typed by the user: both forms take any text, and
// the text BytesToHex and BytesToHexDump write reads back to the same bytes.
#include "codec_fuzz_input.h"
#include "convert/byte_hex_helper.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ByteHexHelper hex;
    const CodecFuzzInput input = codecFuzzInput(data, size);
    hex.HexToBytes(input.text, input.flag);
    if (hex.HexToBytes(hex.BytesToHex(input.bytes, input.flag), input.flag) != input.bytes)
        std::abort();
    if (hex.HexToBytes(hex.BytesToHexDump(input.bytes)) != input.bytes)
        std::abort();
    return 0;
}
