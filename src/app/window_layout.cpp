/*
 * Holds the main window's designed layout as one constant table of Control rows, handed out by
 * controls(). The rows run page by page in the order of 选择夹1's tab titles, so a container of
 * "选择夹1/2" means the JS调试 page, the one MainWindow::kScriptPage names. A row names its container
 * either as a tab control with a page index or as a group box, and that container's own row always
 * comes earlier in the table. For example, 选择夹2 precedes every control on its seven pages, and
 * 分组框2 precedes its check boxes. Rows with anchors keep their distances to the edges spelled with
 * L, T, R and B below.
 */
#include "app/window_layout_p.h"

namespace layout {

namespace {

using K = Kind;
// The edges a control keeps its distances to when the window changes size.
constexpr Anchors::Edge L = Anchors::Left;
// Worked case for L | T | R. 选择夹1 keeps all four edges, so when the window widens from
// kDesignWidth 815 to kStartWidth 900, it and its POST page widen by 85. PostUrlCombox keeps both
// its left x of 130 and its gap to the right edge, so its width grows from 560 to 645. A row
// naming both edges of a pair, Left and Right or Top and Bottom, stretches along that direction.
constexpr Anchors::Edge T = Anchors::Top;
// Worked case for T | R. PostImportBtn starts at x 693, which is 130 + 560 + 3, just right of
// PostUrlCombox. It keeps its gap to the right edge rather than to the left, so in the same
// 85-pixel widening it moves right by 85, as PostSendBtn does, and it stays beside the stretched
// combo. PostSaveResponseBody and PostCopyEcode use R | B, so they follow the bottom-right corner
// of their 选择夹2 page.
constexpr Anchors::Edge R = Anchors::Right;
// Worked case for B without T. 选择夹5 at y 410 uses L | R | B, so it moves down as the TCP page
// grows taller. TCP_LogMsCheckBox, TCP_LogSaveBtn and TCP_LogClearBtn use R | B, so they move down
// with it and stay on its tab-strip row at y 410 and 408. A row whose anchors are {} is not
// registered and keeps its designed place inside its container. Examples are the labels and the
// check boxes of 分组框2.
constexpr Anchors::Edge B = Anchors::Bottom;

// The table reads as one control a line, as the window is designed.
// clang-format off
const QList<Control> kControls = {
    {"选择夹1", K::TabControl, "", 3, 9, 807, 558, "", "POST调试|TCP调试|JS调试|常用转换|Json解析", L | T | R | B},

    // POST调试
    {"标签4", K::Label, "选择夹1/0", 12, 30, 36, 20, "地址：", nullptr, {}},
    {"PostMethodCombox", K::EditableCombo, "选择夹1/0", 50, 30, 76, 20, "自动", "自动|GET|POST|PUT|DELETE|PATCH|HEAD|OPTIONS", {}},
    {"PostUrlCombox", K::EditableCombo, "选择夹1/0", 130, 30, 560, 20, "http://www.example.com/", "http://www.example.com/", L | T | R},
    {"PostImportBtn", K::Button, "选择夹1/0", 693, 27, 51, 24, "导入", nullptr, T | R},
    {"PostSendBtn", K::Button, "选择夹1/0", 747, 27, 51, 24, "发送", nullptr, T | R},
    {"标签5", K::Label, "选择夹1/0", 12, 63, 42, 21, "协议头：", nullptr, {}},
    {"PostSetHeadersEdit", K::TextEdit, "选择夹1/0", 66, 57, 732, 90, "", nullptr, L | T | R},
    {"标签6", K::Label, "选择夹1/0", 12, 156, 72, 20, "常用协议头：", nullptr, {}},
    {"PostHeadersCombox", K::EditableCombo, "选择夹1/0", 90, 156, 150, 20, "", "Cookie|Referer|User-Agent", {}},
    {"PostHeaderValueEdit", K::LineEdit, "选择夹1/0", 249, 156, 493, 20, "", nullptr, L | T | R},
    {"PostAddHeaderBtn", K::Button, "选择夹1/0", 747, 154, 51, 24, "添加", nullptr, T | R},
    {"分组框2", K::GroupBox, "选择夹1/0", 10, 180, 788, 48, "设置", nullptr, L | T | R},
    {"PostIsLocalCheckBox", K::CheckBox, "分组框2", 19, 17, 80, 24, "禁止重定向", nullptr, {}, true},
    {"PostIsErrorCheckBox", K::CheckBox, "分组框2", 102, 17, 72, 24, "忽略错误", nullptr, {}, true},
    {"PostIsObjCheckBox", K::CheckBox, "分组框2", 177, 17, 71, 24, "多步提交", nullptr, {}, false},
    {"PostAutoEncode", K::CheckBox, "分组框2", 252, 17, 95, 24, "自动编码转换", nullptr, {}, true},
    {"PostHttp1CheckBox", K::CheckBox, "分组框2", 350, 17, 88, 24, "仅HTTP/1.1", nullptr, {}, false},
    {"PostProxyLabel", K::Label, "分组框2", 442, 21, 36, 20, "代理：", nullptr, {}},
    {"PostProxyEdit", K::LineEdit, "分组框2", 478, 19, 204, 20, "", nullptr, L | T | R},
    {"PostCopyCurlBtn", K::Button, "分组框2", 688, 17, 90, 24, "复制为 cURL", nullptr, T | R},
    {"分组框3", K::GroupBox, "选择夹1/0", 10, 229, 788, 128, "提交数据", nullptr, L | T | R},
    {"PostBodyEdit", K::TextEdit, "分组框3", 8, 16, 772, 104, "", nullptr, L | T | R | B},
    {"选择夹2", K::TabControl, "选择夹1/0", 12, 360, 786, 189, "", "QueryString|PostData|Headers|Content|Cookie|ContentData|ECode", L | T | R | B},
    {"QueryList", K::ListView, "选择夹2/0", 7, 28, 772, 152, "", "key|value", L | T | R | B},
    {"PostList", K::ListView, "选择夹2/1", 7, 28, 772, 152, "", "key|value", L | T | R | B},
    {"PostRequestHeadersEdit", K::TextEdit, "选择夹2/2", 7, 28, 772, 152, "", nullptr, L | T | R | B},
    {"PostRequestBodyEdit", K::TextEdit, "选择夹2/3", 7, 28, 772, 126, "", nullptr, L | T | R | B},
    {"PostHexViewEdit", K::TextEdit, "选择夹2/3", 7, 28, 772, 126, "", nullptr, L | T | R | B, false, true},
    {"PostBodyCharsetLabel", K::Label, "选择夹2/3", 9, 160, 60, 20, "重新解码：", nullptr, L | B},
    {"PostBodyCharsetCombox", K::Combo, "选择夹2/3", 71, 158, 110, 20, "", "自动|GBK|GB18030|UTF-8|Big5|Shift_JIS|EUC-KR|ISO-8859-1", L | B},
    {"PostHexCheckBox", K::CheckBox, "选择夹2/3", 193, 156, 80, 24, "十六进制", nullptr, L | B, false},
    {"CookieList", K::ListView, "选择夹2/4", 7, 28, 772, 95, "", "key|value|type", L | T | R | B},
    {"PostRequestCookie", K::TextEdit, "选择夹2/4", 7, 131, 772, 49, "", nullptr, L | R | B},
    {"通用对话框1", K::FileDialog, "选择夹2/5", 678, 45, 0, 0, "", nullptr, {}},
    {"PostSaveResponseBody", K::Button, "选择夹2/5", 678, 144, 69, 24, "保存字节集", nullptr, R | B},
    {"PostRequestPic", K::Picture, "选择夹2/5", 9, 30, 0, 0, "", nullptr, {}},
    {"超文本浏览框1", K::HtmlView, "选择夹2/6", 9, 27, 768, 113, "", nullptr, L | T | R | B}, // ends above PostCopyEcode
    {"PostCopyEcode", K::Button, "选择夹2/6", 672, 144, 75, 24, "复制易代码", nullptr, R | B},

    // TCP调试
    {"选择夹3", K::TabControl, "选择夹1/1", 9, 27, 788, 72, "", "客户端|服务端", L | T | R},
    {"标签10", K::Label, "选择夹3/0", 12, 37, 60, 16, "连接地址：", nullptr, {}},
    {"TCP_Client_ConnectAddressEdit", K::LineEdit, "选择夹3/0", 80, 35, 152, 20, "", nullptr, {}},
    {"标签11", K::Label, "选择夹3/0", 239, 37, 60, 16, "连接端口：", nullptr, {}},
    {"TCP_Client_ConnectPortEdit", K::LineEdit, "选择夹3/0", 307, 35, 57, 20, "8080", nullptr, {}},
    {"Tcp_Client_ConnectBtn", K::Button, "选择夹3/0", 372, 33, 56, 24, "连接", nullptr, {}},
    {"标签14", K::Label, "选择夹3/0", 440, 37, 60, 16, "连接列表：", nullptr, {}},
    {"TCP_Client_UserListCombox", K::Combo, "选择夹3/0", 512, 35, 144, 20, "", nullptr, L | T | R | B},
    {"TCP_Client_SendBtn", K::Button, "选择夹3/0", 664, 33, 56, 24, "发送", nullptr, T | R | B},
    {"TCP_Client_DisconectBtn", K::Button, "选择夹3/0", 723, 33, 56, 24, "断开", nullptr, T | R | B},
    {"标签12", K::Label, "选择夹3/1", 12, 37, 60, 16, "连接端口：", nullptr, {}},
    {"Tcp_Server_Listen_Port_Edit", K::LineEdit, "选择夹3/1", 80, 35, 57, 20, "", nullptr, {}},
    {"按钮3", K::Button, "选择夹3/1", 148, 32, 56, 24, "启动", nullptr, {}},
    {"按钮4", K::Button, "选择夹3/1", 212, 32, 56, 24, "关闭", nullptr, {}},
    {"标签13", K::Label, "选择夹3/1", 276, 36, 60, 16, "在线客户：", nullptr, {}},
    {"TCP_Server_UserListCombox", K::Combo, "选择夹3/1", 348, 35, 368, 20, "", nullptr, L | T | R | B},
    {"TCP_Server_SendBtn", K::Button, "选择夹3/1", 723, 33, 56, 24, "发送", nullptr, T | R},
    {"TCP_ProtocolLabel", K::Label, "选择夹1/1", 160, 31, 36, 16, "协议：", nullptr, {}},
    {"TCP_ProtocolCombox", K::Combo, "选择夹1/1", 198, 28, 60, 20, "TCP", "TCP|UDP", {}},
    {"TCP_TlsCheckBox", K::CheckBox, "选择夹1/1", 272, 28, 48, 20, "TLS", nullptr, {}, false},
    {"TCP_TlsIgnoreCheckBox", K::CheckBox, "选择夹1/1", 322, 28, 100, 20, "忽略证书错误", nullptr, {}, false},
    {"TCP_TextRadio", K::Radio, "选择夹1/1", 524, 106, 57, 16, "文本型", nullptr, T | R, false},
    {"Tcp_EncodeEdit", K::LineEdit, "选择夹1/1", 588, 106, 68, 16, "GB2312", nullptr, T | R},
    {"TCP_HexRadio", K::Radio, "选择夹1/1", 666, 106, 74, 16, "十六进制", nullptr, T | R, true},
    {"TCP_BinRadio", K::Radio, "选择夹1/1", 742, 106, 59, 16, "字节集", nullptr, T | R, false},
    {"TCP_EscapeRadio", K::Radio, "选择夹1/1", 470, 106, 50, 16, "转义", nullptr, T | R, false},
    {"TCP_RepeatCheckBox", K::CheckBox, "选择夹1/1", 236, 104, 72, 20, "定时发送", nullptr, T | R, false},
    {"TCP_RepeatIntervalEdit", K::LineEdit, "选择夹1/1", 310, 106, 48, 16, "1000", nullptr, T | R},
    {"TCP_RepeatIntervalLabel", K::Label, "选择夹1/1", 360, 106, 62, 16, "毫秒  次数", nullptr, T | R},
    {"TCP_RepeatCountEdit", K::LineEdit, "选择夹1/1", 424, 106, 40, 16, "0", nullptr, T | R},
    {"选择夹4", K::TabControl, "选择夹1/1", 9, 106, 788, 296, "", "发送数据|接收数据|自动回复", L | T | R | B},
    {"TCP_SendDataEdit", K::TextEdit, "选择夹4/0", 10, 33, 768, 248, "", nullptr, L | T | R | B},
    {"TCP_RecDataEdit", K::TextEdit, "选择夹4/1", 10, 33, 768, 248, "", nullptr, L | T | R | B},
    {"TCP_ReplyAddBtn", K::Button, "选择夹4/2", 10, 31, 56, 24, "添加", nullptr, {}},
    {"TCP_ReplyRemoveBtn", K::Button, "选择夹4/2", 70, 31, 56, 24, "删除", nullptr, {}},
    {"TCP_ReplyLoadBtn", K::Button, "选择夹4/2", 130, 31, 56, 24, "载入", nullptr, {}},
    {"TCP_ReplySaveBtn", K::Button, "选择夹4/2", 190, 31, 56, 24, "保存", nullptr, {}},
    {"TCP_Client_AutoReplyCheckBox", K::CheckBox, "选择夹4/2", 264, 33, 110, 20, "客户端自动回复", nullptr, {}, false},
    {"TCP_Server_AutoReplyCheckBox", K::CheckBox, "选择夹4/2", 378, 33, 110, 20, "服务端自动回复", nullptr, {}, false},
    {"TCP_ReplyRuleList", K::ListView, "选择夹4/2", 10, 60, 768, 221, "", "启用|匹配方式|匹配形式|匹配内容|回复内容|回复形式", L | T | R | B},
    {"选择夹5", K::TabControl, "选择夹1/1", 9, 410, 788, 135, "", "调试日志", L | R | B},
    {"TCP_LogEdit", K::TextEdit, "选择夹5/0", 12, 35, 764, 88, "", nullptr, L | T | R | B},
    {"TCP_LogMsCheckBox", K::CheckBox, "选择夹1/1", 598, 410, 52, 20, "毫秒", nullptr, R | B, false},
    {"TCP_LogSaveBtn", K::Button, "选择夹1/1", 654, 408, 64, 22, "保存日志", nullptr, R | B},
    {"TCP_LogClearBtn", K::Button, "选择夹1/1", 722, 408, 64, 22, "清空日志", nullptr, R | B},

    // JS调试
    {"标签1", K::Label, "选择夹1/2", 8, 27, 39, 20, "地址：", nullptr, {}},
    {"AddressCombox", K::EditableCombo, "选择夹1/2", 50, 27, 642, 20, "",
     "https://www.example.com/js/sha1.js|https://www.example.com/js/md5.js", L | T | R},
    {"IsUtf8", K::CheckBox, "选择夹1/2", 697, 29, 57, 18, "UTF-8", nullptr, T | R, false},
    {"ReadJsBtn", K::Button, "选择夹1/2", 756, 25, 42, 24, "读取", nullptr, T | R},
    {"TabControl", K::CodeTabs, "选择夹1/2", 6, 57, 792, 301, "", "页面1", L | T | R | B},
    {"CloseBtn", K::Button, "选择夹1/2", 759, 56, 18, 18, "×", nullptr, T | R},
    {"AddPageBtn", K::Button, "选择夹1/2", 779, 56, 18, 18, "＋", nullptr, T | R},
    {"代码编辑框1", K::CodeEditor, "选择夹1/2", 38, 80, 63, 61, "", nullptr, {}, false, true},
    {"分组框1", K::GroupBox, "选择夹1/2", 206, 80, 591, 45, "", nullptr, T | R, false, true},
    {"标签2", K::Label, "分组框1", 9, 15, 60, 18, "查找文本：", nullptr, {}},
    {"FindEdit", K::LineEdit, "分组框1", 75, 15, 168, 20, "", nullptr, {}},
    {"组合框2", K::Combo, "分组框1", 252, 15, 96, 20, "", "区分大小写|全字匹配|正则表达式", {}},
    {"单选框1", K::Radio, "分组框1", 354, 15, 78, 21, "向下查找", nullptr, {}, true},
    {"单选框2", K::Radio, "分组框1", 435, 15, 78, 21, "向上查找", nullptr, {}, false},
    {"FindBtn", K::Button, "分组框1", 510, 14, 57, 24, "查找", nullptr, {}},
    {"CloseBtn1", K::Button, "分组框1", 571, 6, 18, 18, "×", nullptr, {}},
    {"BrowserEnvCheck", K::CheckBox, "选择夹1/2", 8, 365, 86, 18, "浏览器环境", nullptr, L | B, false},
    {"UaLabel", K::Label, "选择夹1/2", 100, 364, 28, 20, "UA：", nullptr, L | B},
    {"UserAgentEdit", K::LineEdit, "选择夹1/2", 128, 364, 502, 20, "", nullptr, L | R | B},
    {"TimeLimitLabel", K::Label, "选择夹1/2", 640, 364, 72, 20, "时限（秒）：", nullptr, R | B},
    {"TimeLimitSpin", K::SpinBox, "选择夹1/2", 712, 364, 85, 20, "10", "0|3600", R | B},
    {"LoadCodeBtn", K::Button, "选择夹1/2", 6, 390, 69, 24, "加载代码", nullptr, L | B},
    {"标签3", K::Label, "选择夹1/2", 83, 393, 54, 20, "函数列表：", nullptr, L | B},
    {"FuncCombox", K::Combo, "选择夹1/2", 149, 393, 126, 20, "", nullptr, L | B},
    {"JsFunctionEdit", K::LineEdit, "选择夹1/2", 278, 393, 290, 20, "", nullptr, L | R},
    {"RunCodeBtn", K::Button, "选择夹1/2", 576, 390, 69, 24, "执行代码", nullptr, R | B},
    {"UnescapeCheck", K::CheckBox, "选择夹1/2", 651, 393, 75, 18, "还原转义", nullptr, R | B, false},
    {"FormatCodeBtn", K::Button, "选择夹1/2", 728, 390, 69, 24, "格式化", nullptr, R | B},
    {"DebugEdit", K::TextEdit, "选择夹1/2", 6, 420, 792, 126, "", nullptr, L | R | B},

    // 常用转换
    {"EncodeEdit", K::MultiLineEdit, "选择夹1/3", 7, 27, 792, 180, "", nullptr, L | T | R},
    {"标签7", K::Label, "选择夹1/3", 9, 219, 63, 21, "转换方式：", nullptr, {}},
    {"EncodeCombox", K::Combo, "选择夹1/3", 72, 219, 171, 20, "",
     "Url编码|BASE64编码|MD5|UTF-8|字节集|USC2编码|SHA1|QQTEA|CRC32|SHA224|SHA256|SHA384|SHA512|SHA3-256|SM3|HMAC|AES|DES|3DES|SM4|RSA|SM2|时间戳",
     {}},
    {"标签8", K::Label, "选择夹1/3", 252, 219, 42, 20, "参数：", nullptr, {}},
    {"EncodeParamEdit", K::LineEdit, "选择夹1/3", 294, 219, 459, 20, "", nullptr, L | T | R},
    {"EncodeBtn", K::Button, "选择夹1/3", 756, 219, 20, 20, "↓", nullptr, T | R},
    {"DecodeBtn", K::Button, "选择夹1/3", 777, 219, 20, 20, "↑", nullptr, T | R},
    {"DecodeEdit", K::TextEdit, "选择夹1/3", 7, 249, 792, 300, "", nullptr, L | T | R | B},

    // Json解析
    {"JsonTreeList", K::TreeView, "选择夹1/4", 5, 27, 212, 524, "", nullptr, L | T | B},
    {"JsonEdit", K::TextEdit, "选择夹1/4", 221, 27, 576, 324, "", nullptr, L | T | R},
    {"标签9", K::Label, "选择夹1/4", 221, 365, 36, 20, "项目：", nullptr, L | T | R},
    {"JsonPathEdit", K::LineEdit, "选择夹1/4", 261, 365, 196, 20, "", nullptr, L | T | R},
    {"JsonPathNotationCombo", K::Combo, "选择夹1/4", 460, 365, 72, 20, "e", "e|js|jsonpath|jq", T | R},
    {"JsonCopyPathBtn", K::Button, "选择夹1/4", 535, 361, 46, 26, "复制", nullptr, T | R},
    {"JsonMakeECodeBtn", K::Button, "选择夹1/4", 585, 359, 100, 28, "生成易语言代码", nullptr, T | R},
    {"JsonFormatBtn", K::Button, "选择夹1/4", 688, 359, 52, 28, "格式化", nullptr, T | R},
    {"JsonParseBtn", K::Button, "选择夹1/4", 745, 359, 52, 28, "解析", nullptr, T | R},
    {"JsonValueEdit", K::TextEdit, "选择夹1/4", 221, 399, 576, 144, "", nullptr, L | T | R | B},
};
// clang-format on

} // namespace

// Returns the single table itself as a const reference, so callers share it and never copy it.
// Because rows are made from top to bottom, a later row is drawn over an earlier sibling it
// overlaps. TCP_ProtocolCombox at 198, 28 lies inside 选择夹3's rectangle on the same TCP page and
// comes after it. PostRequestBodyEdit and PostHexViewEdit share the rectangle 7, 28, 772 x 126 on
// page 3 of 选择夹2, and the second of these is hidden. A new row goes after its container's row and
// at the place its overlaps need.
const QList<Control>& controls()
{
    // Rows that stop before checked and hidden get false for both from Control's defaults. The
    // text field also gives the starting value: TimeLimitSpin starts at 10, inside its items range
    // of 0 to 3600. PostMethodCombox and JsonPathNotationCombo start on their first items, 自动 and
    // e. Of the four radios on the TCP page, only TCP_HexRadio is given true.
    return kControls;
}

} // namespace layout
