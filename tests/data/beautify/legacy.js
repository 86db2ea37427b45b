/*
 * A small widget library, written the old way.
 */
var Widget = (function (global) {
    'use strict';

    function Widget(el, opts) {
        if (!(this instanceof Widget)) return new Widget(el, opts);
        this.el = el; this.opts = opts || {};
        this.count = 0
    }

    Widget.prototype.render = function () {
        var html = '', i, n = this.opts.items ? this.opts.items.length : 0;
        for (i = 0; i < n; i++) {
            html += '<li class="' + (i % 2 === 0 ? 'even' : 'odd') + '">' + this.opts.items[i] + '</li>';
        }
        switch (this.opts.mode) {
        case 'list':
            html = '<ul>' + html + '</ul>';
            break;
        case 'none':
        default:
            html = ''
        }
        do { this.count++; } while (this.count < 3 && typeof global.stop !== 'function');
        return html;
    };

    Widget.create = function (sel) { return new Widget(global.document.querySelector(sel), { items: [1, 2, 3], mode: 'list' }); };
    return Widget;
}(this));   // end of Widget
