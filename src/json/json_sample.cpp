/*
 * Supplies the sample document as one constant: a raw UTF-8 string literal holding a JSON object,
 * decoded and given CR LF line breaks on demand. The literal sits in an anonymous namespace and
 * only jsonSampleDocument reads it; nothing is cached or shared, so each call builds a new string
 * and calls may come in any order. The object has three members: a paging cursor whose pages array
 * has eight entries, a search context whose spelling is null and whose relatedSearches holds four
 * strings, and a results array of ten entries. Together they hold strings, integers, decimals,
 * false, null, nested objects and arrays.
 */
#include "json/json_sample.h"

namespace {

// Laid out as "格式化" lays it out, so formatting it changes nothing.
const char kSample[] = R"SAMPLE({
    "cursor": {
        "resultCount": "1,230,000",
        "estimatedResultCount": 1230000,
        "currentPageIndex": 0,
        "resultsPerPage": 10,
        "moreResultsUrl": "https://search.example.com/search?q=%E6%98%93%E8%AF%AD%E8%A8%80+JSON+%E8%A7%A3%E6%9E%90&start=0",
        "searchResultTime": "0.27",
        "pages": [{
                "start": "0",
                "label": 1
            },
            {
                "start": "10",
                "label": 2
            },
            {
                "start": "20",
                "label": 3
            },
            {
                "start": "30",
                "label": 4
            },
            {
                "start": "40",
                "label": 5
            },
            {
                "start": "50",
                "label": 6
            },
            {
                "start": "60",
                "label": 7
            },
            {
                "start": "70",
                "label": 8
            }
        ]
    },
    "context": {
        "title": "易语言 JSON 解析 - 网页搜索",
        "query": "易语言 JSON 解析",
        "language": "zh-CN",
        "market": "zh-CN",
        "safeSearch": "moderate",
        "spelling": null,
        "relatedSearches": [
            "易语言 JSON 数组",
            "_JSON EvaString 用法",
            "JSON 格式化",
            "易语言 解析 接口 返回"
        ]
    },
    "results": [{
            "rank": 1,
            "kind": "web",
            "title": "易语言解析<b>JSON</b>的三种方法（附源码）",
            "titleNoFormatting": "易语言解析JSON的三种方法（附源码）",
            "url": "https://blog.example.com/posts/2019/e-json-three-ways.html",
            "visibleUrl": "blog.example.com",
            "cacheUrl": "https://cache.example.com/search?q=cache:blog.example.com/posts/2019/e-json-three-ways.html",
            "snippet": "用易语言处理JSON文本时，可以借助脚本组件、现成的模块或自己写的解析类。本文逐一比较三种方法的写法、速度和容易出错的地方，并附上完整的源码下载。",
            "language": "zh-CN",
            "published": "2019-06-18",
            "size": 48213,
            "tags": [
                "易语言",
                "JSON",
                "源码"
            ],
            "thumbnail": {
                "url": "https://img.example.com/t/1000.png",
                "width": 120,
                "height": 90
            },
            "isAd": false,
            "score": 0.98
        },
        {
            "rank": 2,
            "kind": "web",
            "title": "_<b>JSON</b>类的用法：Init、Parse与EvaString",
            "titleNoFormatting": "_JSON类的用法：Init、Parse与EvaString",
            "url": "https://bbs.example.net/thread-2451-1-1.html",
            "visibleUrl": "bbs.example.net",
            "cacheUrl": "https://cache.example.com/search?q=cache:bbs.example.net/thread-2451-1-1.html",
            "snippet": "_JSON类把JSON文本交给脚本引擎解析，再用路径表达式取值。例如 json.EvaString (\".data[0].name\") 就能取出第一条数据的名字。帖子里整理了常见问题的回答。",
            "language": "zh-CN",
            "published": "2021-03-02",
            "size": 15377,
            "tags": [
                "_JSON",
                "EvaString",
                "路径"
            ],
            "thumbnail": null,
            "isAd": false,
            "score": 0.943
        },
        {
            "rank": 3,
            "kind": "web",
            "title": "<b>JSON</b> 在线格式化与校验工具",
            "titleNoFormatting": "JSON 在线格式化与校验工具",
            "url": "https://tools.example.org/json/format",
            "visibleUrl": "tools.example.org",
            "cacheUrl": "https://cache.example.com/search?q=cache:tools.example.org/json/format",
            "snippet": "粘贴JSON文本即可格式化、压缩、转义，并指出第几行第几列出错。支持中文键名、大整数和超过10MB的文件。",
            "language": "zh-CN",
            "published": "2023-11-27",
            "size": 9821,
            "tags": [
                "格式化",
                "校验",
                "在线工具"
            ],
            "thumbnail": null,
            "isAd": false,
            "score": 0.906
        },
        {
            "rank": 4,
            "kind": "web",
            "title": "服务器返回的<b>JSON</b>里有\\x开头的转义怎么办？",
            "titleNoFormatting": "服务器返回的JSON里有\\x开头的转义怎么办？",
            "url": "https://ask.example.com/q/1038475",
            "visibleUrl": "ask.example.com",
            "cacheUrl": "https://cache.example.com/search?q=cache:ask.example.com/q/1038475",
            "snippet": "有些接口返回的文本里带着\\x41这样的转义，标准JSON不认。可以先把\\x去掉再解析，但要注意不要误伤字符串里本来就有的反斜杠。",
            "language": "zh-CN",
            "published": "2020-08-09",
            "size": 3344,
            "tags": [
                "转义",
                "\\x",
                "接口"
            ],
            "thumbnail": {
                "url": "https://img.example.com/t/1003.png",
                "width": 120,
                "height": 90
            },
            "isAd": false,
            "score": 0.869
        },
        {
            "rank": 5,
            "kind": "web",
            "title": "对象字面量和<b>JSON</b>有什么区别",
            "titleNoFormatting": "对象字面量和JSON有什么区别",
            "url": "https://docs.example.org/javascript/object-literal-vs-json",
            "visibleUrl": "docs.example.org",
            "cacheUrl": "https://cache.example.com/search?q=cache:docs.example.org/javascript/object-literal-vs-json",
            "snippet": "JSON要求键名必须用双引号括起来，不能有注释，也不能有结尾的逗号；而脚本里的对象字面量可以用单引号、可以不加引号。很多解析错误都出在这里。",
            "language": "zh-CN",
            "published": "2018-12-14",
            "size": 27610,
            "tags": [
                "JSON",
                "对象字面量",
                "语法"
            ],
            "thumbnail": null,
            "isAd": false,
            "score": 0.832
        },
        {
            "rank": 6,
            "kind": "web",
            "title": "用易语言调用WinHttp提交并解析返回的数据",
            "titleNoFormatting": "用易语言调用WinHttp提交并解析返回的数据",
            "url": "https://bbs.example.net/thread-3120-1-1.html",
            "visibleUrl": "bbs.example.net",
            "cacheUrl": "https://cache.example.com/search?q=cache:bbs.example.net/thread-3120-1-1.html",
            "snippet": "先用_WinHttp2发送POST请求，拿到返回的文本后交给_JSON解析，取出token再带到下一次请求的协议头里。整段代码可以直接复制到易语言IDE中运行。",
            "language": "zh-CN",
            "published": "2022-05-30",
            "size": 21905,
            "tags": [
                "WinHttp",
                "POST",
                "token"
            ],
            "thumbnail": null,
            "isAd": false,
            "score": 0.795
        },
        {
            "rank": 7,
            "kind": "web",
            "title": "<b>JSON</b>数组遍历：取长度、按下标取值",
            "titleNoFormatting": "JSON数组遍历：取长度、按下标取值",
            "url": "https://blog.example.com/posts/2020/json-array-loop.html",
            "visibleUrl": "blog.example.com",
            "cacheUrl": "https://cache.example.com/search?q=cache:blog.example.com/posts/2020/json-array-loop.html",
            "snippet": "数组用Length取得成员数，再用GetItemText、GetItemNumber按下标逐个读取；嵌套的对象可以用GetItemObject取出来单独处理。",
            "language": "zh-CN",
            "published": "2020-01-11",
            "size": 11872,
            "tags": [
                "数组",
                "遍历",
                "下标"
            ],
            "thumbnail": {
                "url": "https://img.example.com/t/1006.png",
                "width": 120,
                "height": 90
            },
            "isAd": false,
            "score": 0.758
        },
        {
            "rank": 8,
            "kind": "web",
            "title": "键名里有横线、空格的<b>JSON</b>怎么取值",
            "titleNoFormatting": "键名里有横线、空格的JSON怎么取值",
            "url": "https://ask.example.com/q/2209341",
            "visibleUrl": "ask.example.com",
            "cacheUrl": "https://cache.example.com/search?q=cache:ask.example.com/q/2209341",
            "snippet": "像 \"x-y\"、\"a b\" 这样的键名不能写在点号后面，要写成 ['x-y'] 这种方括号形式，否则脚本会报错或者取到空值。",
            "language": "zh-CN",
            "published": "2022-09-21",
            "size": 6452,
            "tags": [
                "键名",
                "方括号",
                "取值"
            ],
            "thumbnail": null,
            "isAd": false,
            "score": 0.721
        },
        {
            "rank": 9,
            "kind": "web",
            "title": "大<b>JSON</b>文件解析很慢？几个提速的办法",
            "titleNoFormatting": "大JSON文件解析很慢？几个提速的办法",
            "url": "https://tech.example.net/articles/large-json-performance",
            "visibleUrl": "tech.example.net",
            "cacheUrl": "https://cache.example.com/search?q=cache:tech.example.net/articles/large-json-performance",
            "snippet": "几十兆的JSON一次性交给界面线程解析会让窗口卡住。把解析放到后台线程、按需展开节点，可以让上百兆的文件也能流畅浏览。",
            "language": "zh-CN",
            "published": "2024-02-08",
            "size": 18730,
            "tags": [
                "性能",
                "大文件",
                "线程"
            ],
            "thumbnail": null,
            "isAd": false,
            "score": 0.684
        },
        {
            "rank": 10,
            "kind": "web",
            "title": "<b>JSON</b> 规范（RFC 8259）中文译文",
            "titleNoFormatting": "JSON 规范（RFC 8259）中文译文",
            "url": "https://standards.example.org/rfc8259-zh.html",
            "visibleUrl": "standards.example.org",
            "cacheUrl": "https://cache.example.com/search?q=cache:standards.example.org/rfc8259-zh.html",
            "snippet": "JSON是一种轻量级的、基于文本的、与语言无关的数据交换格式。本文是规范全文的中文翻译，包括语法、字符编码、数字和字符串的规则。",
            "language": "zh-CN",
            "published": "2017-12-01",
            "size": 40218,
            "tags": [
                "规范",
                "RFC 8259",
                "翻译"
            ],
            "thumbnail": {
                "url": "https://img.example.com/t/1009.png",
                "width": 120,
                "height": 90
            },
            "isAd": false,
            "score": 0.647
        }
    ]
})SAMPLE";

} // namespace

// Builds the text from the literal on every call instead of once, so each caller gets its own
// QString and no static state is touched. The result has no blank first line and no trailing line
// break, because the literal opens with "{" right after its delimiter and closes with "}" right
// before it. A raw literal keeps every backslash as written, so the "\\x41" in a snippet reaches
// the document as two backslashes before x41, which a JSON parser reads back as one backslash
// before x41.
QString jsonSampleDocument()
{
    // The literal's bytes are read as UTF-8, and they carry the CJK titles, queries and snippets.
    // They decode correctly only when the compiler stores this narrow literal as UTF-8, because
    // the compiler picks the execution character set of a plain char literal. The percent-escapes
    // in the URLs are plain ASCII and stay as they are; nothing here decodes them.
    QString text = QString::fromUtf8(kSample);
    // Every line break inside a raw literal is a single LF, so this turns each one into exactly
    // one CR LF, as the header promises. Run on text that already had CR LF, it would give CR CR
    // LF. For example the opening "{", LF and the line with "cursor" become "{", CR LF and the
    // same indented line. The text grows by one character per break, and the indentation is left
    // as it was.
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // Returned by value. QString shares its data implicitly, so handing it back makes no deep
    // copy, and a caller's later edits stay apart from other calls' strings because each call made
    // its own.
    return text;
}
