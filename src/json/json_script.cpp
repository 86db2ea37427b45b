/*
 * Carries the engine-side script as source text: a raw literal of script functions and globals,
 * handed out once through jsonDocumentScript. The script keeps all its state in globals. Lobj is
 * the current document, JsonRaw maps an object or array to the written texts of its unusual
 * numbers, JsonBuilding is the stack for a document built piece by piece, JsonNodes and
 * JsonNodeKeys number the browser's listed nodes, and JsonWalking holds the place of a whole-tree
 * walk. Lobj is set by jiexi or JsonBuildFinish. JsonTreeRoot resets node 0 to Lobj, so it has to
 * run before JsonTreeChildren reads any node.
 */
#include "json/json_script_p.h"

namespace {

// Packed lists use length-prefixed items: JsonPack(["ab", "c"]) gives "2:ab1:c", so a name holding
// ":" or ";" needs no escaping. Right after JsonTreeRoot, JsonTreeChildren(0, 0, 10) on
// {"a":1,"bc":[2]} returns "1;l1:aA2:bc" and makes [2] node 1. JsonParse with raw [["a",0,"1.0"]]
// on {"a":[1.0]} walks to the array and keeps "1.0" under index 0. JsonRawText gives "1.0" back
// only while that element still equals 1, and Object.is stops "-0" from matching 0.
// JsonStringifyUpTo({"a":[1,2]}, 5) stops once five characters are out and returns "0{"a":".
const char kScript[] = R"JS(
var Lobj = {};
var TempObj = null;

function JsonPack(list) {
    var out = [];
    for (var i = 0; i < list.length; i++)
        out.push(list[i].length, ':', list[i]);
    return out.join('');
}

function SetTemp(str) {
    TempObj = JSON.parse(str);
    return true;
}

function SetMer(str) {
    Lobj.push(JSON.parse(str));
    return Lobj.length;
}

function GetAllValue() {
    var list = [];
    for (var k in Lobj)
        list.push(String(Lobj[k]));
    return JsonPack(list);
}

function GetAllKey() {
    var list = [];
    for (var k in Lobj)
        list.push(k);
    return JsonPack(list);
}

// A number's text as the document writes it, where the engine would write it otherwise
// (digits a double cannot hold, 1.0, 1E+400, -0): per object or array that holds such
// numbers, its member names or indexes and their texts. The value stays a number; only what
// the browser shows of it keeps the text.
var JsonRaw = new WeakMap();

function JsonTextsOf(holder) {
    var texts = JsonRaw.get(holder);
    if (texts === undefined) {
        texts = Object.create(null);
        JsonRaw.set(holder, texts);
    }
    return texts;
}

// raw: the text's numbers that the engine would write otherwise, as the native scan lists
// them (each the steps to it from the value and its text), or empty.
function JsonParse(str, raw) {
    var value = JSON.parse(str), list, i, entry, last, j, holder;
    if (!raw)
        return value;
    list = JSON.parse(raw);
    for (i = 0; i < list.length; i++) {
        entry = list[i];
        last = entry.length - 2;
        holder = value;
        for (j = 0; j < last && holder !== null && typeof holder === 'object'; j++)
            holder = holder[entry[j]];
        if (holder !== null && typeof holder === 'object')
            JsonTextsOf(holder)[entry[last]] = entry[last + 1];
    }
    return value;
}

// The number's text as written when holder[key] still holds that number; else undefined.
function JsonRawText(holder, key, value) {
    var texts = holder !== null && typeof holder === 'object' ? JsonRaw.get(holder) : undefined;
    if (texts === undefined)
        return undefined;
    var text = texts[key];
    return text !== undefined && Object.is(Number(text), value) ? text : undefined;
}

function jiexi(str, raw) {
    Lobj = JsonParse(str, raw);
    return Lobj;
}

function daowenben(obj) {
    return JSON.stringify(Lobj);
}

function GetName(str) {
    return Lobj[str];
}

// A member as JSON.parse makes it: "__proto__" too is an own member, not the prototype.
function JsonDefine(target, key, value) {
    if (key === '__proto__')
        Object.defineProperty(target, key, { value: value, writable: true, enumerable: true, configurable: true });
    else
        target[key] = value;
}

// The objects and arrays of a big text under construction, outermost first; Lobj changes
// only when the whole value is built.
var JsonBuilding = [];

function JsonBuildOpen(isArray) {
    JsonBuilding.push(isArray ? [] : {});
    return JsonBuilding.length;
}

// text: elements in brackets, or members in braces, to add to the innermost open value;
// raw as for JsonParse. The texts kept for the piece's numbers move to the value they join.
function JsonBuildPiece(text, raw) {
    var target = JsonBuilding[JsonBuilding.length - 1], value = JsonParse(text, raw), i, k, base;
    var pieceTexts = raw ? JsonRaw.get(value) : undefined, texts = JsonRaw.get(target);
    if (pieceTexts !== undefined && texts === undefined)
        texts = JsonTextsOf(target);
    if (Array.isArray(target)) {
        base = target.length;
        for (i = 0; i < value.length; i++)
            target.push(value[i]);
        if (pieceTexts !== undefined) {
            for (k in pieceTexts)
                texts[base + Number(k)] = pieceTexts[k];
        }
    } else {
        for (k in value) {
            JsonDefine(target, k, value[k]);
            // A later member of the same name replaces the earlier one's text too.
            if (pieceTexts !== undefined && k in pieceTexts)
                texts[k] = pieceTexts[k];
            else if (texts !== undefined)
                delete texts[k];
        }
    }
    return true;
}

// Adds the innermost value to the one around it; keyText is its name as a JSON string.
function JsonBuildClose(keyText) {
    var value = JsonBuilding.pop(), target = JsonBuilding[JsonBuilding.length - 1], key, texts;
    if (Array.isArray(target)) {
        target.push(value);
    } else {
        key = JSON.parse(keyText);
        JsonDefine(target, key, value);
        texts = JsonRaw.get(target);
        if (texts !== undefined)
            delete texts[key];
    }
    return true;
}

function JsonBuildFinish() {
    Lobj = JsonBuilding.pop();
    JsonBuilding = [];
    return Lobj;
}

function JsonBuildAbandon() {
    JsonBuilding = [];
    return true;
}

// The browser's nodes: the objects and arrays it has listed, by number; 0 is Lobj.
var JsonNodes = [];
var JsonNodeKeys = {};

function JsonKeysOf(value) {
    var keys = [];
    for (var k in value)
        keys.push(k);
    return keys;
}

// 'l' a leaf, 'o' or 'O' an empty or non-empty object, 'a' or 'A' the same for arrays.
function JsonTreeKind(value) {
    if (value === null || typeof value !== 'object')
        return 'l';
    if (Array.isArray(value))
        return value.length ? 'A' : 'a';
    for (var k in value)
        return 'O';
    return 'o';
}

function JsonTreeRoot() {
    JsonNodes = [Lobj];
    JsonNodeKeys = {};
    return JsonTreeKind(Lobj);
}

// The children start .. start + count - 1 of node id: the number the first new node gets,
// ";", then per child its kind, and for an object's member its packed name. Non-empty
// objects and arrays become nodes, numbered in order.
function JsonTreeChildren(id, start, count) {
    var value = JsonNodes[id], out = [JsonNodes.length, ';'], end, i, child, kind, keys;
    if (Array.isArray(value)) {
        end = Math.min(value.length, start + count);
        for (i = start; i < end; i++) {
            child = value[i];
            kind = JsonTreeKind(child);
            out.push(kind);
            if (kind === 'A' || kind === 'O')
                JsonNodes.push(child);
        }
    } else {
        keys = JsonNodeKeys[id] || Object.keys(value); // for-in order, one list per shape
        end = Math.min(keys.length, start + count);
        for (i = start; i < end; i++) {
            child = value[keys[i]];
            kind = JsonTreeKind(child);
            out.push(kind, keys[i].length, ':', keys[i]);
            if (kind === 'A' || kind === 'O')
                JsonNodes.push(child);
        }
        if (end < keys.length)
            JsonNodeKeys[id] = keys;
        else
            delete JsonNodeKeys[id];
    }
    return out.join('');
}

// The whole tree in one walk, handed over a part at a time: Lobj's kind, then every node in
// tree order as in JsonTreeChildren, each object or array followed by its children and a
// ")". Each call goes on where the last one stopped and gives about budget characters,
// after "+" when more follow or "." when the walk is done.
// The walk's place: per open level its value, its names (objects) and the next child.
var JsonWalking = null;

function JsonTreeWalk(budget) {
    var out = [], length = 0, w, top, value, keys, i, n, child, childKeys, kind, name;
    if (JsonWalking === null) {
        JsonWalking = { values: [], keys: [], next: [], top: -1 };
        out.push(JsonTreeKind(Lobj));
        if (Lobj !== null && typeof Lobj === 'object') {
            JsonWalking.top = 0;
            JsonWalking.values[0] = Lobj;
            JsonWalking.keys[0] = Array.isArray(Lobj) ? null : Object.keys(Lobj);
            JsonWalking.next[0] = 0;
        }
    }
    w = JsonWalking;
    top = w.top;
    while (top >= 0 && length < budget) {
        value = w.values[top];
        keys = w.keys[top];
        i = w.next[top];
        n = keys ? keys.length : value.length;
        if (i >= n) {
            w.values[top] = null;
            w.keys[top] = null;
            --top;
            out.push(')');
            ++length;
            continue;
        }
        w.next[top] = i + 1;
        child = keys ? value[keys[i]] : value[i];
        childKeys = null;
        if (child === null || typeof child !== 'object') {
            kind = 'l';
        } else if (Array.isArray(child)) {
            kind = child.length ? 'A' : 'a';
        } else {
            // The names in for-in order; the engine keeps one list per shape of object.
            childKeys = Object.keys(child);
            kind = childKeys.length ? 'O' : 'o';
        }
        if (keys) {
            name = keys[i];
            out.push(kind, name.length, ':', name);
            length += name.length + 8;
        } else {
            out.push(kind);
            ++length;
        }
        if (kind === 'A' || kind === 'O') {
            ++top;
            w.values[top] = child;
            w.keys[top] = childKeys;
            w.next[top] = 0;
        }
    }
    w.top = top;
    if (top < 0)
        JsonWalking = null;
    return (top >= 0 ? '+' : '.') + out.join('');
}

// JSON.stringify(value) when it is at most limit characters long, as "1" and the text;
// otherwise its first limit characters as "0" and the text, found without writing the rest.
// Numbers are written as the document wrote them; holder and key, when given, name where the
// value itself is held.
function JsonStringifyUpTo(value, limit, holder, key) {
    var out = [], length = 0, stack = [], frame, keys, i, n, child, piece;
    function plain(v) {
        return v !== null && typeof v === 'object' && typeof v.toJSON !== 'function'
            && (Array.isArray(v) || Object.getPrototypeOf(v) === Object.prototype);
    }
    function emit(s) {
        out.push(s);
        length += s.length;
    }
    function open(v, prefix) {
        var isArray = Array.isArray(v);
        emit(prefix + (isArray ? '[' : '{'));
        stack.push([v, isArray ? null : Object.keys(v), 0, false]);
    }
    if (!plain(value)) {
        piece = typeof value === 'number' ? JsonRawText(holder, key, value) : undefined;
        if (piece === undefined)
            piece = JSON.stringify(value);
        if (piece === undefined)
            return undefined;
        return piece.length > limit ? '0' + piece.substring(0, limit) : '1' + piece;
    }
    open(value, '');
    while (stack.length && length < limit) {
        frame = stack[stack.length - 1];
        keys = frame[1];
        i = frame[2];
        n = keys ? keys.length : frame[0].length;
        if (i >= n) {
            stack.pop();
            emit(keys ? '}' : ']');
            continue;
        }
        frame[2] = i + 1;
        child = keys ? frame[0][keys[i]] : frame[0][i];
        piece = null;
        if (!plain(child)) {
            piece = typeof child === 'number' ? JsonRawText(frame[0], keys ? keys[i] : i, child) : undefined;
            if (piece === undefined)
                piece = JSON.stringify(child);
            if (piece === undefined) {
                if (keys)
                    continue; // a member JSON.stringify leaves out
                piece = 'null';
            }
        }
        var prefix = (frame[3] ? ',' : '') + (keys ? JSON.stringify(keys[i]) + ':' : '');
        frame[3] = true;
        if (piece === null)
            open(child, prefix);
        else
            emit(prefix + piece);
    }
    piece = out.join('');
    return stack.length || piece.length > limit ? '0' + piece.substring(0, limit) : '1' + piece;
}
)JS";

} // namespace

// Returns the script, decoded once; every call gives the same object. Its building functions run
// in a fixed order. JsonBuildOpen is called for the outer value and for each nested one,
// JsonBuildPiece adds runs of elements or members to the innermost open value, and JsonBuildClose
// attaches a finished inner value under its JSON-quoted name. JsonBuildFinish then pops the outer
// value into Lobj, while JsonBuildAbandon drops the stack instead. A member that a later piece or
// close adds again replaces the earlier value and its kept number text, so duplicates end with the
// last one, as JSON.parse does.
const QString& jsonDocumentScript()
{
    // A function-local static is initialized on its first use, and since C++11 that first
    // initialization is thread-safe, so the whole script is decoded only once per run. The script
    // text is all ASCII, so reading it as UTF-8 gives exactly the characters written in the
    // literal.
    static const QString script = QString::fromUtf8(kScript);
    // Returns a reference to the static, so callers copy nothing unless they keep a QString of
    // their own. The reference stays valid until statics are destroyed at program exit.
    return script;
}
