// The browser-like environment of the script engine: the names a script copied from a web page
// expects (window, navigator, location, document, storage, atob/btoa, timers, TextEncoder,
// crypto, console, performance), written as the page's scripts see them in a browser, but
// reaching nothing outside the engine. There is no XMLHttpRequest, fetch or WebSocket, and no
// element ever loads what its src or href names.
//
// The engine evaluates this text in each fresh global scope and calls the function with the
// global object and its native hooks:
//   host.print(level, text)   a console line for the log
//   host.randomBytes(n)       n random bytes as a Latin-1 string
//   host.now()                milliseconds since the environment was made, fractional
//   host.userAgent            the user agent to show
// It returns what the engine calls after each load and call: runTimers(limitMs).
(function (global, host) {
    'use strict';

    // Browser built-ins are not enumerable on the window: a script's own functions are what
    // the function list shows.
    const hide = (object, name, value) =>
        Object.defineProperty(object, name, { value, writable: true, configurable: true, enumerable: false });
    const getters = (object, table) => {
        for (const name of Object.keys(table)) {
            const entry = table[name];
            const descriptor = typeof entry === 'function' ? { get: entry } : entry;
            Object.defineProperty(object, name, Object.assign({ configurable: true, enumerable: true }, descriptor));
        }
    };

    // Functions of the environment read as native code, as the browser's own do.
    const natives = new WeakSet();
    const originalToString = Function.prototype.toString;
    const nativeText = (f) => 'function ' + (typeof f.name === 'string' ? f.name : '') + '() {\n    [native code]\n}';
    const toStringWrapper = {
        toString() {
            return natives.has(this) ? nativeText(this) : originalToString.call(this);
        },
    }.toString;
    hide(Function.prototype, 'toString', toStringWrapper);
    natives.add(toStringWrapper);
    const markNative = (object) => {
        for (const name of Object.getOwnPropertyNames(object)) {
            const d = Object.getOwnPropertyDescriptor(object, name);
            for (const f of [d.value, d.get, d.set]) {
                if (typeof f === 'function')
                    natives.add(f);
            }
        }
        return object;
    };
    const exposeClass = (cls) => {
        hide(global, cls.name, cls);
        natives.add(cls);
        markNative(cls.prototype);
        Object.defineProperty(cls.prototype, Symbol.toStringTag, { value: cls.name, configurable: true });
        return cls;
    };
    const expose = (name, value) => {
        if (typeof value === 'function')
            natives.add(value);
        hide(global, name, value);
        return value;
    };
    const required = (count, given, method, owner) => {
        if (given < count)
            throw new TypeError(`Failed to execute '${method}' on '${owner}': ${count} argument${count > 1 ? 's' : ''} required, but only ${given} present.`);
    };

    // ---- DOMException, as the errors of browser interfaces are
    const codes = {
        IndexSizeError: 1, HierarchyRequestError: 3, WrongDocumentError: 4, InvalidCharacterError: 5,
        NoModificationAllowedError: 7, NotFoundError: 8, NotSupportedError: 9, InvalidStateError: 11,
        SyntaxError: 12, InvalidModificationError: 13, NamespaceError: 14, InvalidAccessError: 15,
        TypeMismatchError: 17, SecurityError: 18, NetworkError: 19, AbortError: 20, URLMismatchError: 21,
        QuotaExceededError: 22, TimeoutError: 23, InvalidNodeTypeError: 24, DataCloneError: 25,
    };
    class DOMException extends Error {
        constructor(message = '', name = 'Error') {
            super(String(message));
            Object.defineProperty(this, 'name', { value: String(name), configurable: true, writable: true });
        }
        get code() {
            return codes[this.name] || 0;
        }
    }
    exposeClass(DOMException);
    const domError = (message, name) => new DOMException(message, name);

    // ---- the window
    Object.defineProperty(global, 'window', { get: () => global, enumerable: false, configurable: false });
    for (const name of ['self', 'top', 'parent', 'frames'])
        hide(global, name, global);
    Object.defineProperty(global, Symbol.toStringTag, { value: 'Window', configurable: true });
    for (const [name, value] of Object.entries({
        name: '', closed: false, length: 0, opener: null, frameElement: null, isSecureContext: true,
        innerWidth: 1920, innerHeight: 937, outerWidth: 1920, outerHeight: 1040, devicePixelRatio: 1,
        screenX: 0, screenY: 0, screenLeft: 0, screenTop: 0, scrollX: 0, scrollY: 0, pageXOffset: 0, pageYOffset: 0,
    }))
        hide(global, name, value);

    // Event listeners are kept and called for the events the environment raises: the
    // document's DOMContentLoaded and the window's load after the first load of code.
    class EventTarget {
        constructor() {
            Object.defineProperty(this, '__listeners', { value: new Map(), enumerable: false });
        }
        addEventListener(type, listener) {
            if (typeof listener !== 'function' && !(listener && typeof listener.handleEvent === 'function'))
                return;
            const list = this.__listeners.get(String(type)) || [];
            if (!list.includes(listener))
                list.push(listener);
            this.__listeners.set(String(type), list);
        }
        removeEventListener(type, listener) {
            const list = this.__listeners.get(String(type));
            if (list && list.includes(listener))
                list.splice(list.indexOf(listener), 1);
        }
        dispatchEvent(event) {
            const type = String(event && event.type);
            const handler = this['on' + type];
            const list = (this.__listeners.get(type) || []).slice();
            if (typeof handler === 'function')
                list.unshift(handler);
            for (const listener of list) {
                try {
                    if (typeof listener === 'function')
                        listener.call(this, event);
                    else
                        listener.handleEvent(event);
                } catch (e) {
                    reportUncaught(e);
                }
            }
            return true;
        }
    }
    exposeClass(EventTarget);
    class Event {
        constructor(type, init = {}) {
            required(1, arguments.length, 'constructor', 'Event');
            this.type = String(type);
            this.bubbles = !!init.bubbles;
            this.cancelable = !!init.cancelable;
            this.defaultPrevented = false;
            this.timeStamp = performanceNow();
        }
        preventDefault() {
            if (this.cancelable)
                this.defaultPrevented = true;
        }
        stopPropagation() {}
        stopImmediatePropagation() {}
    }
    exposeClass(Event);
    const windowEvents = new EventTarget();
    for (const name of ['addEventListener', 'removeEventListener', 'dispatchEvent'])
        expose(name, function (...args) {
            return EventTarget.prototype[name].apply(windowEvents, args);
        });
    expose('alert', function alert() {});
    expose('confirm', function confirm() {
        return false;
    });
    expose('prompt', function prompt() {
        return null;
    });
    expose('open', function open() {
        return null;
    });
    expose('close', function close() {});
    expose('focus', function focus() {});
    expose('blur', function blur() {});
    expose('scrollTo', function scrollTo() {});
    expose('scrollBy', function scrollBy() {});
    expose('postMessage', function postMessage() {});
    expose('getComputedStyle', function getComputedStyle() {
        return makeStyle();
    });
    expose('matchMedia', function matchMedia(query) {
        return { matches: false, media: String(query), addListener() {}, removeListener() {}, addEventListener() {}, removeEventListener() {} };
    });
    expose('requestAnimationFrame', function requestAnimationFrame(callback) {
        return schedule(() => callback(performanceNow()), 16, [], false);
    });
    expose('cancelAnimationFrame', function cancelAnimationFrame(id) {
        clearTimer(id);
    });

    // ---- console
    const describe = (value, depth, seen) => {
        switch (typeof value) {
        case 'string':
            return depth === 0 ? value : "'" + value.replace(/\\/g, '\\\\').replace(/'/g, "\\'").replace(/\n/g, '\\n') + "'";
        case 'number':
            return Object.is(value, -0) ? '-0' : String(value);
        case 'bigint':
            return value + 'n';
        case 'symbol':
            return value.toString();
        case 'undefined':
            return 'undefined';
        case 'function':
            return `[Function: ${value.name || '(anonymous)'}]`;
        case 'boolean':
            return String(value);
        }
        if (value === null)
            return 'null';
        if (value instanceof Error)
            return value.stack && depth === 0 ? `${value.name}: ${value.message}` : `[${value.name}: ${value.message}]`;
        if (seen.includes(value))
            return '[Circular]';
        if (value instanceof Date)
            return isNaN(value) ? 'Invalid Date' : value.toISOString();
        if (value instanceof RegExp)
            return String(value);
        if (depth > 2)
            return Array.isArray(value) ? '[Array]' : '[Object]';
        const inner = seen.concat([value]);
        if (Array.isArray(value) || ArrayBuffer.isView(value)) {
            const items = Array.prototype.slice.call(value, 0, 100).map((v) => describe(v, depth + 1, inner));
            if (value.length > 100)
                items.push(`... ${value.length - 100} more items`);
            const prefix = Array.isArray(value) ? '' : `${value.constructor.name}(${value.length}) `;
            return items.length ? `${prefix}[ ${items.join(', ')} ]` : `${prefix}[]`;
        }
        let keys;
        try {
            keys = Object.keys(value);
        } catch (e) {
            return '[object]';
        }
        const entries = keys.slice(0, 100).map((k) => {
            const key = /^[A-Za-z_$][\w$]*$/.test(k) ? k : describe(k, 1, inner);
            let v;
            try {
                v = describe(value[k], depth + 1, inner);
            } catch (e) {
                v = '[Getter]';
            }
            return `${key}: ${v}`;
        });
        const tag = value[Symbol.toStringTag];
        const prefix = tag ? `${tag} ` : '';
        return entries.length ? `${prefix}{ ${entries.join(', ')} }` : `${prefix}{}`;
    };
    const formatArgs = (args) => {
        const parts = [];
        let i = 0;
        if (typeof args[0] === 'string' && args[0].includes('%')) {
            i = 1;
            parts.push(args[0].replace(/%[sdifoOjc%]/g, (m) => {
                if (m === '%%')
                    return '%';
                if (i >= args.length)
                    return m;
                const a = args[i++];
                switch (m) {
                case '%s':
                    return typeof a === 'string' ? a : describe(a, 1, []);
                case '%d':
                case '%i':
                    return typeof a === 'object' ? 'NaN' : String(m === '%i' ? parseInt(a) : Number(a));
                case '%f':
                    return String(parseFloat(a));
                case '%c':
                    return '';
                default:
                    return describe(a, 1, []);
                }
            }));
        }
        for (; i < args.length; ++i)
            parts.push(describe(args[i], 0, []));
        return parts.join(' ');
    };
    let groupIndent = '';
    const print = (level, args) => host.print(level, groupIndent + formatArgs(args));
    const counts = new Map();
    const timings = new Map();
    const consoleObject = {
        log(...args) { print('log', args); },
        info(...args) { print('info', args); },
        warn(...args) { print('warn', args); },
        error(...args) { print('error', args); },
        debug(...args) { print('debug', args); },
        trace(...args) { print('trace', args); },
        dir(value) { print('log', [describe(value, 1, [])]); },
        table(value) { print('log', [value]); },
        assert(condition, ...args) {
            if (!condition)
                print('error', ['Assertion failed' + (args.length ? ':' : '')].concat(args));
        },
        count(label = 'default') {
            counts.set(String(label), (counts.get(String(label)) || 0) + 1);
            print('log', [`${label}: ${counts.get(String(label))}`]);
        },
        countReset(label = 'default') { counts.delete(String(label)); },
        time(label = 'default') { timings.set(String(label), performanceNow()); },
        timeLog(label = 'default', ...args) {
            if (timings.has(String(label)))
                print('log', [`${label}: ${performanceNow() - timings.get(String(label))} ms`].concat(args));
        },
        timeEnd(label = 'default') {
            if (timings.has(String(label))) {
                print('log', [`${label}: ${performanceNow() - timings.get(String(label))} ms`]);
                timings.delete(String(label));
            }
        },
        group(...args) {
            if (args.length)
                print('log', args);
            groupIndent += '  ';
        },
        groupCollapsed(...args) { consoleObject.group(...args); },
        groupEnd() { groupIndent = groupIndent.slice(2); },
        clear() {},
    };
    expose('console', markNative(consoleObject));
    const reportUncaught = (e) => print('error', ['Uncaught', e instanceof Error ? `${e.name}: ${e.message}` : e]);

    // ---- timers on a virtual clock: time passes as it really does while code runs, and jumps
    // ahead to each timer that is due when the engine runs them after a load or a call.
    let skipped = 0;
    const performanceNow = () => host.now() + skipped;
    const pending = new Map(); // id → timer
    const queue = []; // a binary heap by due time, then by the order of scheduling
    let nextId = 1;
    let nextSeq = 0;
    let currentNesting = 0;
    const earlier = (a, b) => (a.due !== b.due ? a.due < b.due : a.seq < b.seq);
    const push = (t) => {
        queue.push(t);
        for (let i = queue.length - 1; i > 0;) {
            const up = (i - 1) >> 1;
            if (!earlier(queue[i], queue[up]))
                break;
            [queue[i], queue[up]] = [queue[up], queue[i]];
            i = up;
        }
    };
    const pop = () => {
        const top = queue[0];
        const last = queue.pop();
        if (queue.length) {
            queue[0] = last;
            for (let i = 0;;) {
                const l = 2 * i + 1;
                const r = l + 1;
                let m = i;
                if (l < queue.length && earlier(queue[l], queue[m]))
                    m = l;
                if (r < queue.length && earlier(queue[r], queue[m]))
                    m = r;
                if (m === i)
                    break;
                [queue[i], queue[m]] = [queue[m], queue[i]];
                i = m;
            }
        }
        return top;
    };
    // As the HTML standard clamps them: a delay is a 32-bit integer, at least 0, and at least 4
    // ms once timers have nested five deep (an interval nests one deeper each time it runs).
    const clampDelay = (delay, nesting) => {
        let ms = Number(delay) | 0;
        if (ms < 0)
            ms = 0;
        return nesting >= 5 && ms < 4 ? 4 : ms;
    };
    const kMaxPending = 100000;
    function schedule(handler, delay, args, repeat) {
        if (pending.size >= kMaxPending)
            throw domError('Too many timers are pending.', 'QuotaExceededError');
        const nesting = currentNesting + 1;
        const timer = { id: nextId++, handler, args, repeat, delay, nesting, seq: nextSeq++ };
        timer.due = performanceNow() + clampDelay(delay, currentNesting);
        pending.set(timer.id, timer);
        push(timer);
        return timer.id;
    }
    function clearTimer(id) {
        pending.delete(Number(id));
    }
    expose('setTimeout', function setTimeout(handler, timeout = 0, ...args) {
        return schedule(handler, timeout, args, false);
    });
    expose('setInterval', function setInterval(handler, timeout = 0, ...args) {
        return schedule(handler, timeout, args, true);
    });
    expose('clearTimeout', function clearTimeout(id) {
        clearTimer(id);
    });
    expose('clearInterval', function clearInterval(id) {
        clearTimer(id);
    });
    expose('queueMicrotask', function queueMicrotask(callback) {
        required(1, arguments.length, 'queueMicrotask', 'Window');
        if (typeof callback !== 'function')
            throw new TypeError("Failed to execute 'queueMicrotask' on 'Window': parameter 1 is not of type 'Function'.");
        Promise.resolve().then(() => callback());
    });

    let loaded = false;
    const fireLoad = () => {
        loaded = true;
        documentObject.dispatchEvent(new Event('readystatechange'));
        documentObject.dispatchEvent(new Event('DOMContentLoaded'));
        windowEvents.dispatchEvent(Object.assign(new Event('load'), { target: documentObject }));
        const onload = global.onload;
        if (typeof onload === 'function' && !(windowEvents.__listeners.get('load') || []).includes(onload)) {
            try {
                onload.call(global, new Event('load'));
            } catch (e) {
                reportUncaught(e);
            }
        }
    };
    // Runs the timers that fall due within limitMs of now (without end when limitMs is not
    // positive), in due order; an interval runs again and again until then.
    function runTimers(limitMs) {
        if (!loaded)
            fireLoad();
        const horizon = limitMs > 0 ? performanceNow() + limitMs : Infinity;
        while (queue.length) {
            const timer = queue[0];
            if (pending.get(timer.id) !== timer) {
                pop();
                continue;
            }
            if (timer.due > horizon)
                break;
            pop();
            const now = performanceNow();
            if (timer.due > now)
                skipped += timer.due - now;
            if (!timer.repeat)
                pending.delete(timer.id);
            currentNesting = timer.nesting;
            try {
                if (typeof timer.handler === 'function')
                    timer.handler.apply(global, timer.args);
                else
                    (0, eval)(String(timer.handler));
            } catch (e) {
                reportUncaught(e);
            } finally {
                currentNesting = 0;
            }
            if (timer.repeat && pending.get(timer.id) === timer) {
                timer.nesting += 1;
                timer.seq = nextSeq++;
                timer.due = performanceNow() + clampDelay(timer.delay, timer.nesting - 1);
                push(timer);
            }
        }
    }

    // ---- atob and btoa: Latin-1 text and base64, with the browser's errors
    const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    const alphabetIndex = new Map(Array.from(alphabet, (c, i) => [c, i]));
    expose('btoa', function btoa(data) {
        required(1, arguments.length, 'btoa', 'Window');
        const text = String(data);
        let out = '';
        for (let i = 0; i < text.length; i += 3) {
            const codes3 = [text.charCodeAt(i), text.charCodeAt(i + 1), text.charCodeAt(i + 2)];
            for (const c of codes3) {
                if (c > 0xff)
                    throw domError("Failed to execute 'btoa' on 'Window': The string to be encoded contains characters outside of the Latin1 range.", 'InvalidCharacterError');
            }
            const n = i + 2 < text.length ? 3 : text.length - i;
            const bits = (codes3[0] << 16) | ((n > 1 ? codes3[1] : 0) << 8) | (n > 2 ? codes3[2] : 0);
            out += alphabet[(bits >> 18) & 63] + alphabet[(bits >> 12) & 63]
                + (n > 1 ? alphabet[(bits >> 6) & 63] : '=') + (n > 2 ? alphabet[bits & 63] : '=');
        }
        return out;
    });
    expose('atob', function atob(data) {
        required(1, arguments.length, 'atob', 'Window');
        let text = String(data).replace(/[\t\n\f\r ]/g, '');
        if (text.length % 4 === 0)
            text = text.replace(/={1,2}$/, '');
        if (text.length % 4 === 1 || /[^A-Za-z0-9+/]/.test(text))
            throw domError("Failed to execute 'atob' on 'Window': The string to be decoded is not correctly encoded.", 'InvalidCharacterError');
        let out = '';
        let buffer = 0;
        let bits = 0;
        for (const c of text) {
            buffer = (buffer << 6) | alphabetIndex.get(c);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                out += String.fromCharCode((buffer >> bits) & 0xff);
            }
        }
        return out;
    });

    // ---- TextEncoder and TextDecoder: UTF-8 only
    const bytesOf = (input, method, owner) => {
        if (input === undefined)
            return new Uint8Array(0);
        if (input instanceof ArrayBuffer)
            return new Uint8Array(input);
        if (ArrayBuffer.isView(input))
            return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
        throw new TypeError(`Failed to execute '${method}' on '${owner}': The provided value is not of type '(ArrayBuffer or ArrayBufferView)'.`);
    };
    const encodeUtf8 = (text) => {
        const out = [];
        for (let i = 0; i < text.length; ++i) {
            let c = text.charCodeAt(i);
            if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
                const d = text.charCodeAt(i + 1);
                if (d >= 0xdc00 && d <= 0xdfff) {
                    c = 0x10000 + ((c - 0xd800) << 10) + (d - 0xdc00);
                    ++i;
                }
            }
            if (c >= 0xd800 && c <= 0xdfff)
                c = 0xfffd; // a lone surrogate
            if (c < 0x80)
                out.push(c);
            else if (c < 0x800)
                out.push(0xc0 | (c >> 6), 0x80 | (c & 63));
            else if (c < 0x10000)
                out.push(0xe0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
            else
                out.push(0xf0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
        }
        return out;
    };
    class TextEncoder {
        get encoding() {
            return 'utf-8';
        }
        encode(input = '') {
            return new Uint8Array(encodeUtf8(String(input)));
        }
        encodeInto(source, destination) {
            required(2, arguments.length, 'encodeInto', 'TextEncoder');
            if (!(destination instanceof Uint8Array))
                throw new TypeError("Failed to execute 'encodeInto' on 'TextEncoder': parameter 2 is not of type 'Uint8Array'.");
            const text = String(source);
            let read = 0;
            let written = 0;
            for (const ch of text) {
                const bytes = encodeUtf8(ch);
                if (written + bytes.length > destination.length)
                    break;
                destination.set(bytes, written);
                written += bytes.length;
                read += ch.length;
            }
            return { read, written };
        }
    }
    exposeClass(TextEncoder);
    const utf8Labels = ['utf-8', 'utf8', 'unicode-1-1-utf-8', 'unicode11utf8', 'unicode20utf8', 'x-unicode20utf8'];
    class TextDecoder {
        constructor(label = 'utf-8', options = {}) {
            if (!utf8Labels.includes(String(label).trim().toLowerCase()))
                throw new RangeError(`Failed to construct 'TextDecoder': The encoding label provided ('${label}') is invalid.`);
            Object.defineProperty(this, '__state', {
                value: { fatal: !!(options && options.fatal), ignoreBOM: !!(options && options.ignoreBOM), rest: [], bomSeen: false },
            });
        }
        get encoding() {
            return 'utf-8';
        }
        get fatal() {
            return this.__state.fatal;
        }
        get ignoreBOM() {
            return this.__state.ignoreBOM;
        }
        decode(input, options = {}) {
            const state = this.__state;
            const stream = !!(options && options.stream);
            const bytes = state.rest.concat(Array.from(bytesOf(input, 'decode', 'TextDecoder')));
            state.rest = [];
            let out = '';
            let i = 0;
            const bad = () => {
                if (state.fatal) {
                    state.bomSeen = false;
                    throw new TypeError("Failed to execute 'decode' on 'TextDecoder': The encoded data was not valid.");
                }
                out += '\ufffd';
            };
            while (i < bytes.length) {
                const b = bytes[i];
                if (b < 0x80) {
                    out += String.fromCharCode(b);
                    ++i;
                    continue;
                }
                let need = 0;
                let lower = 0x80;
                let upper = 0xbf;
                let code = 0;
                if (b >= 0xc2 && b <= 0xdf) {
                    need = 1;
                    code = b & 0x1f;
                } else if (b >= 0xe0 && b <= 0xef) {
                    need = 2;
                    code = b & 0xf;
                    if (b === 0xe0)
                        lower = 0xa0;
                    if (b === 0xed)
                        upper = 0x9f;
                } else if (b >= 0xf0 && b <= 0xf4) {
                    need = 3;
                    code = b & 0x7;
                    if (b === 0xf0)
                        lower = 0x90;
                    if (b === 0xf4)
                        upper = 0x8f;
                } else {
                    bad();
                    ++i;
                    continue;
                }
                let j = 1;
                for (; j <= need && i + j < bytes.length; ++j) {
                    const c = bytes[i + j];
                    if (c < lower || c > upper)
                        break;
                    lower = 0x80;
                    upper = 0xbf;
                    code = (code << 6) | (c & 0x3f);
                }
                if (j > need) {
                    out += String.fromCodePoint(code);
                    i += need + 1;
                } else if (i + j >= bytes.length && stream) {
                    state.rest = bytes.slice(i);
                    break;
                } else {
                    bad(); // the maximal part that could have begun a character
                    i += j;
                }
            }
            if (!state.ignoreBOM && !state.bomSeen && out.length) {
                if (out.charCodeAt(0) === 0xfeff)
                    out = out.slice(1);
                state.bomSeen = true;
            }
            if (!stream) {
                state.bomSeen = false;
                state.rest = [];
            }
            return out;
        }
    }
    exposeClass(TextDecoder);

    // ---- crypto and performance
    const integerArrays = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
        typeof BigInt64Array === 'function' ? BigInt64Array : null, typeof BigUint64Array === 'function' ? BigUint64Array : null];
    class Crypto {
        getRandomValues(array) {
            required(1, arguments.length, 'getRandomValues', 'Crypto');
            if (!integerArrays.some((type) => type && array instanceof type))
                throw domError("Failed to execute 'getRandomValues' on 'Crypto': The provided ArrayBufferView is of type '" + (array && array.constructor ? array.constructor.name : typeof array) + "', which is not an integer array type.", 'TypeMismatchError');
            if (array.byteLength > 65536)
                throw domError(`Failed to execute 'getRandomValues' on 'Crypto': The ArrayBufferView's byte length (${array.byteLength}) exceeds the number of bytes of entropy available via this API (65536).`, 'QuotaExceededError');
            const random = host.randomBytes(array.byteLength);
            const view = new Uint8Array(array.buffer, array.byteOffset, array.byteLength);
            for (let i = 0; i < view.length; ++i)
                view[i] = random.charCodeAt(i);
            return array;
        }
        randomUUID() {
            const b = this.getRandomValues(new Uint8Array(16));
            b[6] = (b[6] & 0x0f) | 0x40;
            b[8] = (b[8] & 0x3f) | 0x80;
            const hex = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
            return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
        }
    }
    exposeClass(Crypto);
    expose('crypto', new Crypto());

    const timeOrigin = Date.now() - host.now();
    class Performance {
        now() {
            return performanceNow();
        }
        get timeOrigin() {
            return timeOrigin;
        }
        mark() {}
        measure() {}
        getEntries() {
            return [];
        }
        getEntriesByName() {
            return [];
        }
        getEntriesByType() {
            return [];
        }
        toJSON() {
            return { timeOrigin };
        }
    }
    exposeClass(Performance);
    expose('performance', new Performance());

    // ---- navigator and screen
    const userAgent = String(host.userAgent);
    const platformOf = (ua) => {
        if (/Windows/.test(ua))
            return 'Win32';
        if (/iPhone/.test(ua))
            return 'iPhone';
        if (/iPad/.test(ua))
            return 'iPad';
        if (/Macintosh|Mac OS X/.test(ua))
            return 'MacIntel';
        if (/Android/.test(ua))
            return 'Linux armv8l';
        if (/Linux|X11/.test(ua))
            return 'Linux x86_64';
        return '';
    };
    const vendorOf = (ua) => (/Chrome\//.test(ua) ? 'Google Inc.' : /Safari\//.test(ua) && !/Firefox\//.test(ua) ? 'Apple Computer, Inc.' : '');
    const languages = Object.freeze(['zh-CN', 'zh']);
    class Navigator {}
    getters(Navigator.prototype, {
        userAgent: () => userAgent,
        appVersion: () => userAgent.replace(/^Mozilla\//, ''),
        appName: () => 'Netscape',
        appCodeName: () => 'Mozilla',
        product: () => 'Gecko',
        productSub: () => '20030107',
        platform: () => platformOf(userAgent),
        vendor: () => vendorOf(userAgent),
        vendorSub: () => '',
        language: () => languages[0],
        languages: () => languages,
        cookieEnabled: () => true,
        onLine: () => true,
        webdriver: () => false,
        doNotTrack: () => null,
        hardwareConcurrency: () => 8,
        deviceMemory: () => 8,
        maxTouchPoints: () => 0,
        plugins: () => [],
        mimeTypes: () => [],
    });
    Navigator.prototype.javaEnabled = function javaEnabled() {
        return false;
    };
    exposeClass(Navigator);
    expose('navigator', new Navigator());
    expose('clientInformation', global.navigator);

    class Screen {}
    getters(Screen.prototype, {
        width: () => 1920,
        height: () => 1080,
        availWidth: () => 1920,
        availHeight: () => 1040,
        availLeft: () => 0,
        availTop: () => 0,
        colorDepth: () => 24,
        pixelDepth: () => 24,
        orientation: () => ({ type: 'landscape-primary', angle: 0 }),
    });
    exposeClass(Screen);
    expose('screen', new Screen());

    // ---- location: href is the one state, its parts are read from it and written into it
    const urlPattern = /^([A-Za-z][A-Za-z0-9+.-]*:)(?:\/\/(?:[^@/?#]*@)?(\[[^\]]*\]|[^/?#:]*)(?::(\d*))?)?([^?#]*)(\?[^#]*)?(#.*)?$/;
    const defaultPorts = { 'http:': '80', 'https:': '443', 'ws:': '80', 'wss:': '443', 'ftp:': '21' };
    const parseUrl = (text) => {
        const m = urlPattern.exec(text);
        if (!m)
            return null;
        const protocol = m[1].toLowerCase();
        const hasHost = m[2] !== undefined;
        const hostname = hasHost ? m[2].toLowerCase() : '';
        let port = m[3] || '';
        if (port) {
            port = String(Number(port));
            if (defaultPorts[protocol] === port)
                port = '';
        }
        let pathname = m[4] || '';
        if (hasHost && pathname === '')
            pathname = '/';
        return {
            protocol, hostname, port, hasHost, pathname,
            search: m[5] && m[5] !== '?' ? m[5] : '',
            hash: m[6] && m[6] !== '#' ? m[6] : '',
        };
    };
    const formatUrl = (u) => u.protocol + (u.hasHost ? '//' + u.hostname + (u.port ? ':' + u.port : '') : '') + u.pathname + u.search + u.hash;
    const removeDots = (path) => {
        const out = [];
        const segments = path.split('/');
        segments.forEach((s, i) => {
            if (s === '..') {
                if (out.length > 1)
                    out.pop();
                if (i === segments.length - 1)
                    out.push('');
            } else if (s === '.') {
                if (i === segments.length - 1)
                    out.push('');
            } else {
                out.push(s);
            }
        });
        return out.join('/');
    };
    const resolveUrl = (text, base) => {
        const input = String(text).trim();
        const absolute = parseUrl(input);
        if (absolute && /^[A-Za-z][A-Za-z0-9+.-]*:/.test(input))
            return absolute;
        if (!base.hasHost)
            throw new TypeError(`Failed to set the 'href' property on 'Location': '${input}' is not a valid URL.`);
        const origin = base.protocol + '//' + base.hostname + (base.port ? ':' + base.port : '');
        if (input.startsWith('//'))
            return parseUrl(base.protocol + input);
        if (input.startsWith('#'))
            return Object.assign({}, base, { hash: input === '#' ? '' : input });
        if (input.startsWith('?'))
            return Object.assign({}, base, { search: input === '?' ? '' : input.replace(/#.*/, ''), hash: (input.match(/#.+/) || [''])[0] });
        if (input === '')
            return Object.assign({}, base, { hash: '' });
        const directory = base.pathname.replace(/[^/]*$/, '');
        const m = /^([^?#]*)(\?[^#]*)?(#.*)?$/.exec(input);
        const path = removeDots(m[1].startsWith('/') ? m[1] : directory + m[1]);
        return parseUrl(origin + path + (m[2] || '') + (m[3] || ''));
    };
    let currentUrl = parseUrl('about:blank');
    class Location {
        toString() {
            return formatUrl(currentUrl);
        }
        assign(url) {
            this.href = url;
        }
        replace(url) {
            this.href = url;
        }
        reload() {}
    }
    const part = (name, normalise) => ({
        get: () => currentUrl[name],
        set(value) {
            currentUrl = parseUrl(formatUrl(Object.assign({}, currentUrl, { [name]: normalise(String(value)) }))) || currentUrl;
        },
    });
    getters(Location.prototype, {
        href: {
            get: () => formatUrl(currentUrl),
            set(value) {
                const next = resolveUrl(value, currentUrl);
                if (!next)
                    throw new TypeError(`Failed to set the 'href' property on 'Location': '${value}' is not a valid URL.`);
                currentUrl = next;
            },
        },
        origin: () => (currentUrl.hasHost && /^(https?|wss?|ftp):$/.test(currentUrl.protocol) ? currentUrl.protocol + '//' + currentUrl.hostname + (currentUrl.port ? ':' + currentUrl.port : '') : 'null'),
        protocol: part('protocol', (v) => v.replace(/:?$/, ':').toLowerCase()),
        host: {
            get: () => currentUrl.hostname + (currentUrl.port ? ':' + currentUrl.port : ''),
            set(value) {
                const m = /^([^:/?#]*)(?::(\d*))?/.exec(String(value));
                currentUrl = parseUrl(formatUrl(Object.assign({}, currentUrl, { hostname: m[1], port: m[2] || '' }))) || currentUrl;
            },
        },
        hostname: part('hostname', (v) => v),
        port: part('port', (v) => v.replace(/\D.*$/, '')),
        pathname: part('pathname', (v) => (v.startsWith('/') ? v : '/' + v)),
        search: part('search', (v) => (v === '' || v === '?' ? '' : v.startsWith('?') ? v : '?' + v)),
        hash: part('hash', (v) => (v === '' || v === '#' ? '' : v.startsWith('#') ? v : '#' + v)),
    });
    exposeClass(Location);
    const locationObject = new Location();
    Object.defineProperty(global, 'location', {
        get: () => locationObject,
        set: (value) => {
            locationObject.href = value;
        },
        enumerable: false,
        configurable: false,
    });

    // ---- URLSearchParams and URL, as the URL standard reads and writes query strings
    const formByte = (b) => (/[*\-._0-9A-Za-z]/.test(String.fromCharCode(b)) ? String.fromCharCode(b)
        : b === 0x20 ? '+' : '%' + b.toString(16).toUpperCase().padStart(2, '0'));
    const formEncode = (text) => encodeUtf8(String(text)).map(formByte).join('');
    const formDecode = (text) => {
        const bytes = [];
        const t = text.replace(/\+/g, ' ');
        for (let i = 0; i < t.length; ++i) {
            if (t[i] === '%' && /^[0-9A-Fa-f]{2}$/.test(t.slice(i + 1, i + 3))) {
                bytes.push(parseInt(t.slice(i + 1, i + 3), 16));
                i += 2;
            } else {
                bytes.push(...encodeUtf8(t[i] + (/[\ud800-\udbff]/.test(t[i]) && /[\udc00-\udfff]/.test(t[i + 1] || '') ? t[++i] : '')));
            }
        }
        return new TextDecoder().decode(new Uint8Array(bytes));
    };
    class URLSearchParams {
        constructor(init = '') {
            const list = [];
            Object.defineProperty(this, '__list', { value: list });
            Object.defineProperty(this, '__changed', { value: null, writable: true });
            if (init instanceof URLSearchParams) {
                list.push(...init.__list.map((p) => p.slice()));
            } else if (init !== null && typeof init === 'object' && typeof init[Symbol.iterator] === 'function') {
                for (const pair of init) {
                    const p = Array.from(pair);
                    if (p.length !== 2)
                        throw new TypeError("Failed to construct 'URLSearchParams': Each query pair must be an iterable [name, value] tuple");
                    list.push([String(p[0]), String(p[1])]);
                }
            } else if (init !== null && typeof init === 'object') {
                for (const key of Object.keys(init))
                    list.push([key, String(init[key])]);
            } else {
                this.__parse(String(init));
            }
        }
        __parse(text) {
            this.__list.length = 0;
            for (const piece of text.replace(/^\?/, '').split('&')) {
                if (piece === '')
                    continue;
                const eq = piece.indexOf('=');
                this.__list.push(eq < 0 ? [formDecode(piece), ''] : [formDecode(piece.slice(0, eq)), formDecode(piece.slice(eq + 1))]);
            }
        }
        __update() {
            if (this.__changed)
                this.__changed(this.toString());
        }
        get size() {
            return this.__list.length;
        }
        append(name, value) {
            required(2, arguments.length, 'append', 'URLSearchParams');
            this.__list.push([String(name), String(value)]);
            this.__update();
        }
        delete(name, value) {
            const n = String(name);
            const kept = this.__list.filter((p) => p[0] !== n || (value !== undefined && p[1] !== String(value)));
            this.__list.length = 0;
            this.__list.push(...kept);
            this.__update();
        }
        get(name) {
            const found = this.__list.find((p) => p[0] === String(name));
            return found ? found[1] : null;
        }
        getAll(name) {
            return this.__list.filter((p) => p[0] === String(name)).map((p) => p[1]);
        }
        has(name, value) {
            return this.__list.some((p) => p[0] === String(name) && (value === undefined || p[1] === String(value)));
        }
        set(name, value) {
            required(2, arguments.length, 'set', 'URLSearchParams');
            const n = String(name);
            const at = this.__list.findIndex((p) => p[0] === n);
            if (at < 0) {
                this.__list.push([n, String(value)]);
            } else {
                this.__list[at][1] = String(value);
                const kept = this.__list.filter((p, i) => i <= at || p[0] !== n);
                this.__list.length = 0;
                this.__list.push(...kept);
            }
            this.__update();
        }
        sort() {
            const sorted = this.__list.map((p, i) => [p, i]).sort((a, b) => {
                const x = a[0][0];
                const y = b[0][0];
                return x < y ? -1 : x > y ? 1 : a[1] - b[1];
            });
            this.__list.length = 0;
            this.__list.push(...sorted.map((e) => e[0]));
            this.__update();
        }
        forEach(callback, thisArg) {
            for (const [name, value] of this.__list.slice())
                callback.call(thisArg, value, name, this);
        }
        keys() {
            return this.__list.map((p) => p[0])[Symbol.iterator]();
        }
        values() {
            return this.__list.map((p) => p[1])[Symbol.iterator]();
        }
        entries() {
            return this.__list.map((p) => p.slice())[Symbol.iterator]();
        }
        [Symbol.iterator]() {
            return this.entries();
        }
        toString() {
            return this.__list.map((p) => formEncode(p[0]) + '=' + formEncode(p[1])).join('&');
        }
    }
    exposeClass(URLSearchParams);
    class URL {
        constructor(url, base) {
            required(1, arguments.length, 'constructor', 'URL');
            let parsed = null;
            try {
                const baseUrl = base === undefined ? null : parseUrl(String(base).trim());
                parsed = baseUrl ? resolveUrl(url, baseUrl) : parseUrl(String(url).trim());
            } catch (e) {
                parsed = null;
            }
            if (!parsed || (base !== undefined && !/^[A-Za-z][A-Za-z0-9+.-]*:/.test(String(base).trim())))
                throw new TypeError(`Failed to construct 'URL': Invalid URL`);
            Object.defineProperty(this, '__url', { value: parsed, writable: true });
            const params = new URLSearchParams(parsed.search);
            params.__changed = (query) => {
                this.__url = Object.assign({}, this.__url, { search: query ? '?' + query : '' });
            };
            Object.defineProperty(this, '__params', { value: params });
        }
        get href() {
            return formatUrl(this.__url);
        }
        get origin() {
            const u = this.__url;
            return u.hasHost && /^(https?|wss?|ftp):$/.test(u.protocol) ? u.protocol + '//' + u.hostname + (u.port ? ':' + u.port : '') : 'null';
        }
        get protocol() {
            return this.__url.protocol;
        }
        get host() {
            return this.__url.hostname + (this.__url.port ? ':' + this.__url.port : '');
        }
        get hostname() {
            return this.__url.hostname;
        }
        get port() {
            return this.__url.port;
        }
        get pathname() {
            return this.__url.pathname;
        }
        get search() {
            return this.__url.search;
        }
        set search(value) {
            const v = String(value);
            this.__url = Object.assign({}, this.__url, { search: v === '' || v === '?' ? '' : v.startsWith('?') ? v : '?' + v });
            this.__params.__parse(this.__url.search);
        }
        get hash() {
            return this.__url.hash;
        }
        set hash(value) {
            const v = String(value);
            this.__url = Object.assign({}, this.__url, { hash: v === '' || v === '#' ? '' : v.startsWith('#') ? v : '#' + v });
        }
        get searchParams() {
            return this.__params;
        }
        toString() {
            return this.href;
        }
        toJSON() {
            return this.href;
        }
    }
    exposeClass(URL);

    // ---- document: elements hold attributes and children; nothing is ever fetched
    const makeStyle = () => {
        const style = {
            cssText: '',
            setProperty(name, value) {
                style[name] = String(value);
            },
            getPropertyValue(name) {
                return typeof style[name] === 'string' ? style[name] : '';
            },
            removeProperty(name) {
                const old = style.getPropertyValue(name);
                delete style[name];
                return old;
            },
        };
        return style;
    };
    const escapeText = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
    class Node extends EventTarget {
        constructor() {
            super();
            Object.defineProperty(this, '__children', { value: [], writable: true });
            Object.defineProperty(this, '__parent', { value: null, writable: true });
        }
        get childNodes() {
            return this.__children.slice();
        }
        get firstChild() {
            return this.__children[0] || null;
        }
        get lastChild() {
            return this.__children[this.__children.length - 1] || null;
        }
        get parentNode() {
            return this.__parent;
        }
        get parentElement() {
            return this.__parent instanceof Element ? this.__parent : null;
        }
        get nextSibling() {
            const siblings = this.__parent ? this.__parent.__children : [];
            return siblings[siblings.indexOf(this) + 1] || null;
        }
        get previousSibling() {
            const siblings = this.__parent ? this.__parent.__children : [];
            const at = siblings.indexOf(this);
            return at > 0 ? siblings[at - 1] : null;
        }
        get ownerDocument() {
            return documentObject;
        }
        hasChildNodes() {
            return this.__children.length > 0;
        }
        appendChild(child) {
            return this.insertBefore(child, null);
        }
        insertBefore(child, reference) {
            required(1, arguments.length, 'insertBefore', 'Node');
            if (!(child instanceof Node))
                throw new TypeError("Failed to execute 'appendChild' on 'Node': parameter 1 is not of type 'Node'.");
            for (let n = this; n; n = n.__parent) {
                if (n === child)
                    throw domError("Failed to execute 'appendChild' on 'Node': The new child element contains the parent.", 'HierarchyRequestError');
            }
            if (reference && reference.__parent !== this)
                throw domError("Failed to execute 'insertBefore' on 'Node': The node before which the new node is to be inserted is not a child of this node.", 'NotFoundError');
            if (child.__parent)
                child.__parent.removeChild(child);
            const at = reference ? this.__children.indexOf(reference) : this.__children.length;
            this.__children.splice(at, 0, child);
            child.__parent = this;
            return child;
        }
        removeChild(child) {
            const at = this.__children.indexOf(child);
            if (at < 0)
                throw domError("Failed to execute 'removeChild' on 'Node': The node to be removed is not a child of this node.", 'NotFoundError');
            this.__children.splice(at, 1);
            child.__parent = null;
            return child;
        }
        replaceChild(child, old) {
            this.insertBefore(child, old);
            return this.removeChild(old);
        }
        remove() {
            if (this.__parent)
                this.__parent.removeChild(this);
        }
        contains(other) {
            for (let n = other; n; n = n.__parent) {
                if (n === this)
                    return true;
            }
            return false;
        }
        get textContent() {
            return this.__children.map((c) => c.textContent).join('');
        }
        set textContent(value) {
            this.__children.forEach((c) => (c.__parent = null));
            this.__children = [];
            if (value !== null && value !== undefined && String(value) !== '')
                this.appendChild(new Text(String(value)));
        }
    }
    exposeClass(Node);
    class Text extends Node {
        constructor(data = '') {
            super();
            this.data = String(data);
        }
        get nodeType() {
            return 3;
        }
        get nodeName() {
            return '#text';
        }
        get nodeValue() {
            return this.data;
        }
        get textContent() {
            return this.data;
        }
        set textContent(value) {
            this.data = String(value);
        }
        cloneNode() {
            return new Text(this.data);
        }
    }
    exposeClass(Text);
    const voidTags = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr']);
    const serialise = (node) => {
        if (node instanceof Text)
            return escapeText(node.data);
        return node.outerHTML;
    };
    class Element extends Node {
        constructor(tagName) {
            super();
            Object.defineProperty(this, '__tag', { value: String(tagName).toLowerCase() });
            Object.defineProperty(this, '__attributes', { value: new Map() });
            Object.defineProperty(this, 'style', { value: makeStyle(), enumerable: true });
        }
        get nodeType() {
            return 1;
        }
        get tagName() {
            return this.__tag.toUpperCase();
        }
        get nodeName() {
            return this.tagName;
        }
        get localName() {
            return this.__tag;
        }
        getAttribute(name) {
            const value = this.__attributes.get(String(name).toLowerCase());
            return value === undefined ? null : value;
        }
        setAttribute(name, value) {
            required(2, arguments.length, 'setAttribute', 'Element');
            const key = String(name).toLowerCase();
            if (!/^[^\s"'>/=\0]+$/.test(key))
                throw domError(`Failed to execute 'setAttribute' on 'Element': '${name}' is not a valid attribute name.`, 'InvalidCharacterError');
            this.__attributes.set(key, String(value));
        }
        hasAttribute(name) {
            return this.__attributes.has(String(name).toLowerCase());
        }
        removeAttribute(name) {
            this.__attributes.delete(String(name).toLowerCase());
        }
        getAttributeNames() {
            return Array.from(this.__attributes.keys());
        }
        get attributes() {
            return Array.from(this.__attributes, ([name, value]) => ({ name, value }));
        }
        get children() {
            return this.__children.filter((c) => c instanceof Element);
        }
        get childElementCount() {
            return this.children.length;
        }
        get firstElementChild() {
            return this.children[0] || null;
        }
        get lastElementChild() {
            const list = this.children;
            return list[list.length - 1] || null;
        }
        get innerHTML() {
            return this.__children.map(serialise).join('');
        }
        set innerHTML(value) {
            // The markup is kept as text: nothing in it is parsed, run or fetched.
            this.textContent = '';
            if (String(value) !== '')
                this.appendChild(Object.assign(new Text(''), { __markup: String(value) }));
        }
        get outerHTML() {
            const attributes = Array.from(this.__attributes, ([n, v]) => ` ${n}="${v.replace(/&/g, '&amp;').replace(/"/g, '&quot;')}"`).join('');
            const inner = this.__children.map((c) => (c.__markup !== undefined ? c.__markup : serialise(c))).join('');
            return `<${this.__tag}${attributes}>` + (voidTags.has(this.__tag) ? '' : `${inner}</${this.__tag}>`);
        }
        get innerText() {
            return this.textContent;
        }
        set innerText(value) {
            this.textContent = value;
        }
        cloneNode(deep) {
            const copy = documentObject.createElement(this.__tag);
            this.__attributes.forEach((v, k) => copy.__attributes.set(k, v));
            if (deep)
                this.__children.forEach((c) => copy.appendChild(c.cloneNode(true)));
            return copy;
        }
        getElementsByTagName() {
            return [];
        }
        getElementsByClassName() {
            return [];
        }
        querySelector() {
            return null;
        }
        querySelectorAll() {
            return [];
        }
        getBoundingClientRect() {
            return { x: 0, y: 0, top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0 };
        }
        click() {}
        focus() {}
        blur() {}
        // A canvas draws nothing here: scripts that fingerprint with one take the no-canvas path.
        getContext() {
            return null;
        }
        toDataURL() {
            return 'data:,';
        }
    }
    const reflected = { id: 'id', className: 'class', src: 'src', href: 'href', type: 'type', name: 'name', value: 'value', title: 'title', lang: 'lang', rel: 'rel', alt: 'alt', action: 'action', method: 'method', target: 'target', charset: 'charset' };
    for (const [property, attribute] of Object.entries(reflected)) {
        Object.defineProperty(Element.prototype, property, {
            get() {
                return this.getAttribute(attribute) || '';
            },
            set(value) {
                this.setAttribute(attribute, value);
            },
            configurable: true,
            enumerable: true,
        });
    }
    Object.defineProperty(Element.prototype, 'classList', {
        get() {
            const element = this;
            const list = () => element.className.split(/\s+/).filter(Boolean);
            return {
                contains: (c) => list().includes(String(c)),
                add: (...c) => (element.className = Array.from(new Set(list().concat(c.map(String)))).join(' ')),
                remove: (...c) => (element.className = list().filter((x) => !c.map(String).includes(x)).join(' ')),
                toggle: (c) => {
                    const has = list().includes(String(c));
                    element.className = has ? list().filter((x) => x !== String(c)).join(' ') : list().concat([String(c)]).join(' ');
                    return !has;
                },
                get length() {
                    return list().length;
                },
            };
        },
        configurable: true,
    });
    exposeClass(Element);
    expose('HTMLElement', Element);
    // new Image() makes an img element; its src, like any other, loads nothing.
    expose('Image', function Image(width, height) {
        const image = new Element('img');
        if (width !== undefined)
            image.setAttribute('width', width);
        if (height !== undefined)
            image.setAttribute('height', height);
        return image;
    });

    // Cookies as a browser keeps them for the page's address: a cookie is its name and path; a
    // write sets or replaces one (a replaced cookie keeps its place), an expiry in the past
    // removes it, and a read joins those whose path holds the page's path, longer paths first.
    // Without an address (about:blank) the page's path is "/". A Domain that is not the page's
    // host or above it, and Secure on a plain http page, are refused as browsers refuse them.
    const cookies = new Map(); // name + ';' + path → { name, value, path, expires, order }
    const kCookieLimit = 180;
    let cookieOrder = 0;
    const pagePath = () => (currentUrl.hasHost && currentUrl.pathname.startsWith('/') ? currentUrl.pathname : '/');
    const defaultCookiePath = () => {
        const path = pagePath();
        const last = path.lastIndexOf('/');
        return last <= 0 ? '/' : path.slice(0, last);
    };
    const pathMatches = (cookiePath, path) =>
        path === cookiePath || (path.startsWith(cookiePath) && (cookiePath.endsWith('/') || path[cookiePath.length] === '/'));
    const readCookies = () => {
        const now = Date.now();
        const path = pagePath();
        const shown = [];
        for (const [key, cookie] of cookies) {
            if (cookie.expires !== undefined && cookie.expires <= now)
                cookies.delete(key);
            else if (pathMatches(cookie.path, path))
                shown.push(cookie);
        }
        shown.sort((a, b) => b.path.length - a.path.length || a.order - b.order);
        return shown.map((c) => (c.name === '' ? c.value : `${c.name}=${c.value}`)).join('; ');
    };
    const writeCookie = (text) => {
        const [pair, ...attributes] = String(text).split(';');
        const eq = pair.indexOf('=');
        const name = eq < 0 ? '' : pair.slice(0, eq).trim();
        const value = (eq < 0 ? pair : pair.slice(eq + 1)).trim();
        if ((name === '' && value === '') || name.length + value.length > 4096 || /[\x00-\x08\x0a-\x1f\x7f]/.test(name + value))
            return;
        let expires;
        let maxAge;
        let path = defaultCookiePath();
        for (const attribute of attributes) {
            const at = attribute.indexOf('=');
            const key = (at < 0 ? attribute : attribute.slice(0, at)).trim().toLowerCase();
            const argument = at < 0 ? '' : attribute.slice(at + 1).trim();
            if (key === 'httponly')
                return; // a script cannot set a cookie that scripts must not see
            if (key === 'secure' && currentUrl.hasHost && currentUrl.protocol === 'http:')
                return;
            if (key === 'expires') {
                const time = Date.parse(argument);
                if (!isNaN(time))
                    expires = time;
            } else if (key === 'max-age' && /^-?\d+$/.test(argument)) {
                maxAge = Number(argument);
            } else if (key === 'path') {
                path = argument.startsWith('/') ? argument : defaultCookiePath();
            } else if (key === 'domain' && argument !== '' && currentUrl.hasHost) {
                const domain = argument.replace(/^\./, '').toLowerCase();
                const host = currentUrl.hostname;
                if (host !== domain && !host.endsWith('.' + domain))
                    return;
            }
        }
        if (maxAge !== undefined)
            expires = maxAge <= 0 ? -Infinity : Date.now() + maxAge * 1000;
        const key = name + ';' + path;
        if (expires !== undefined && expires <= Date.now()) {
            cookies.delete(key);
            return;
        }
        const old = cookies.get(key);
        if (old) {
            old.value = value;
            old.expires = expires;
            return;
        }
        if (cookies.size >= kCookieLimit)
            cookies.delete(cookies.keys().next().value);
        cookies.set(key, { name, value, path, expires, order: cookieOrder++ });
    };

    class Document extends Node {
        get nodeType() {
            return 9;
        }
        get nodeName() {
            return '#document';
        }
        createElement(tagName) {
            required(1, arguments.length, 'createElement', 'Document');
            const tag = String(tagName);
            if (!/^[A-Za-z][^\s/>\0]*$/.test(tag))
                throw domError(`Failed to execute 'createElement' on 'Document': The tag name provided ('${tag}') is not a valid name.`, 'InvalidCharacterError');
            return new Element(tag);
        }
        createElementNS(namespace, tagName) {
            return this.createElement(tagName);
        }
        createTextNode(data) {
            return new Text(data);
        }
        createDocumentFragment() {
            return new Element('#document-fragment');
        }
        createEvent(type) {
            return new Event(String(type));
        }
        getElementById() {
            return null;
        }
        getElementsByTagName() {
            return [];
        }
        getElementsByClassName() {
            return [];
        }
        getElementsByName() {
            return [];
        }
        querySelector() {
            return null;
        }
        querySelectorAll() {
            return [];
        }
        write() {}
        writeln() {}
        open() {
            return this;
        }
        close() {}
        hasFocus() {
            return true;
        }
    }
    let title = '';
    getters(Document.prototype, {
        cookie: {
            get: readCookies,
            set: writeCookie,
        },
        title: {
            get: () => title,
            set: (value) => {
                title = String(value);
            },
        },
        referrer: () => '',
        URL: () => locationObject.href,
        documentURI: () => locationObject.href,
        baseURI: () => locationObject.href,
        domain: () => currentUrl.hostname,
        location: () => locationObject,
        defaultView: () => global,
        readyState: () => (loaded ? 'complete' : 'loading'),
        characterSet: () => 'UTF-8',
        charset: () => 'UTF-8',
        inputEncoding: () => 'UTF-8',
        contentType: () => 'text/html',
        compatMode: () => 'CSS1Compat',
        hidden: () => false,
        visibilityState: () => 'visible',
        documentElement: () => documentElement,
        head: () => head,
        body: () => body,
        scripts: () => [],
        forms: () => [],
        images: () => [],
        links: () => [],
        activeElement: () => body,
        currentScript: () => null,
    });
    exposeClass(Document);
    const documentObject = new Document();
    const documentElement = documentObject.appendChild(new Element('html'));
    const head = documentElement.appendChild(new Element('head'));
    const body = documentElement.appendChild(new Element('body'));
    Object.defineProperty(global, 'document', { get: () => documentObject, enumerable: false, configurable: false });

    // ---- localStorage and sessionStorage: in memory, as many characters as a browser allows
    const kStorageQuota = 5 * 1024 * 1024;
    class Storage {}
    const makeStorage = () => {
        const items = new Map();
        let used = 0;
        const methods = {
            get length() {
                return items.size;
            },
            key(index) {
                return Array.from(items.keys())[Number(index) | 0] ?? null;
            },
            getItem(key) {
                const value = items.get(String(key));
                return value === undefined ? null : value;
            },
            setItem(key, value) {
                required(2, arguments.length, 'setItem', 'Storage');
                const k = String(key);
                const v = String(value);
                const old = items.get(k);
                const next = used - (old === undefined ? 0 : k.length + old.length) + k.length + v.length;
                if (next > kStorageQuota)
                    throw domError(`Failed to execute 'setItem' on 'Storage': Setting the value of '${k}' exceeded the quota.`, 'QuotaExceededError');
                used = next;
                items.set(k, v);
            },
            removeItem(key) {
                const k = String(key);
                if (items.has(k)) {
                    used -= k.length + items.get(k).length;
                    items.delete(k);
                }
            },
            clear() {
                items.clear();
                used = 0;
            },
        };
        markNative(methods);
        const target = Object.create(Storage.prototype);
        return new Proxy(target, {
            get(t, property) {
                if (typeof property === 'symbol')
                    return t[property];
                if (property in methods)
                    return property === 'length' ? methods.length : methods[property];
                if (items.has(property))
                    return items.get(property);
                return t[property];
            },
            set(t, property, value) {
                if (typeof property === 'symbol' || property in methods)
                    return true;
                methods.setItem(property, value);
                return true;
            },
            has: (t, property) => (typeof property === 'string' && items.has(property)) || property in methods || property in t,
            deleteProperty(t, property) {
                if (typeof property === 'string')
                    methods.removeItem(property);
                return true;
            },
            ownKeys: () => Array.from(items.keys()),
            getOwnPropertyDescriptor(t, property) {
                if (typeof property === 'string' && items.has(property))
                    return { value: items.get(property), writable: true, enumerable: true, configurable: true };
                return undefined;
            },
        });
    };
    exposeClass(Storage);
    expose('localStorage', makeStorage());
    expose('sessionStorage', makeStorage());

    return runTimers;
})
