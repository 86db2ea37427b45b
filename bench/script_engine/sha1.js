// SHA-1 over a text of one byte per character, written the way scripts for the script page
// are: plain functions, arrays and 32-bit integer arithmetic, nothing newer than ES3.

function sha1Rotl(x, n) {
    return (x << n) | (x >>> (32 - n));
}

function sha1Hex(x) {
    var digits = "0123456789abcdef";
    var s = "";
    for (var i = 7; i >= 0; i--)
        s += digits.charAt((x >>> (i * 4)) & 15);
    return s;
}

function sha1(text) {
    var length = text.length;
    var blockCount = ((length + 8) >> 6) + 1;
    var words = new Array(blockCount * 16);
    var i;
    for (i = 0; i < words.length; i++)
        words[i] = 0;
    for (i = 0; i < length; i++)
        words[i >> 2] |= (text.charCodeAt(i) & 255) << (24 - (i & 3) * 8);
    words[i >> 2] |= 0x80 << (24 - (i & 3) * 8);
    words[blockCount * 16 - 1] = length * 8;

    var w = new Array(80);
    var h0 = 0x67452301, h1 = 0xEFCDAB89, h2 = 0x98BADCFE, h3 = 0x10325476, h4 = 0xC3D2E1F0;
    for (var block = 0; block < words.length; block += 16) {
        var a = h0, b = h1, c = h2, d = h3, e = h4;
        for (var t = 0; t < 80; t++) {
            if (t < 16)
                w[t] = words[block + t];
            else
                w[t] = sha1Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
            var f, k;
            if (t < 20) { f = (b & c) | (~b & d); k = 0x5A827999; }
            else if (t < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1; }
            else if (t < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDC; }
            else { f = b ^ c ^ d; k = 0xCA62C1D6; }
            var temp = (sha1Rotl(a, 5) + f + e + k + w[t]) | 0;
            e = d;
            d = c;
            c = sha1Rotl(b, 30);
            b = a;
            a = temp;
        }
        h0 = (h0 + a) | 0;
        h1 = (h1 + b) | 0;
        h2 = (h2 + c) | 0;
        h3 = (h3 + d) | 0;
        h4 = (h4 + e) | 0;
    }
    return sha1Hex(h0) + sha1Hex(h1) + sha1Hex(h2) + sha1Hex(h3) + sha1Hex(h4);
}

// One MiB of pseudo-random lower-case letters, the same on every engine.
function benchData() {
    var parts = [];
    var x = 12345;
    for (var i = 0; i < 1048576; i++) {
        x = (x * 69069 + 1) % 4294967296;
        parts.push(String.fromCharCode(97 + (x >>> 16) % 26));
    }
    return parts.join("");
}

// "DIGEST MILLISECONDS": the digest of the data and the time the hashing alone took.
function runBench() {
    var data = benchData();
    var start = new Date().getTime();
    var digest = sha1(data);
    return digest + " " + (new Date().getTime() - start);
}
