#include "app/window_layout_p.h"

namespace layout {

namespace {

using K = Kind;

const QList<Control> kControls = {
    {"选择夹1", K::TabControl, "", 3, 9, 807, 558, "", "POST调试|TCP调试|JS调试|常用转换|Json解析", "1111"},

    // POST调试
    {"标签4", K::Label, "选择夹1/0", 12, 30, 36, 20, "地址：", nullptr, nullptr},
    {"PostUrlCombox", K::EditableCombo, "选择夹1/0", 66, 30, 678, 20, "http://www.example.com/", "http://www.example.com/", "1110"},
    {"PostSendBtn", K::Button, "选择夹1/0", 747, 27, 51, 24, "发送", nullptr, "0110"},
    {"标签5", K::Label, "选择夹1/0", 12, 63, 42, 21, "协议头：", nullptr, nullptr},
    {"PostSetHeadersEdit", K::TextEdit, "选择夹1/0", 66, 57, 732, 90, "", nullptr, "1110"},
    {"标签6", K::Label, "选择夹1/0", 12, 156, 72, 20, "常用协议头：", nullptr, nullptr},
    {"PostHeadersCombox", K::EditableCombo, "选择夹1/0", 90, 156, 150, 20, "", "Cookie|Referer|User-Agent", nullptr},
    {"PostHeaderValueEdit", K::LineEdit, "选择夹1/0", 249, 156, 493, 20, "", nullptr, "1110"},
    {"PostAddHeaderBtn", K::Button, "选择夹1/0", 747, 154, 51, 24, "添加", nullptr, "0110"},
    {"分组框2", K::GroupBox, "选择夹1/0", 10, 180, 788, 48, "设置", nullptr, "1110"},
    {"PostIsLocalCheckBox", K::CheckBox, "分组框2", 19, 17, 80, 24, "禁止重定向", nullptr, nullptr, true},
    {"PostIsErrorCheckBox", K::CheckBox, "分组框2", 102, 17, 72, 24, "忽略错误", nullptr, nullptr, true},
    {"PostIsObjCheckBox", K::CheckBox, "分组框2", 177, 17, 71, 24, "多步提交", nullptr, nullptr, false},
    {"PostAutoEncode", K::CheckBox, "分组框2", 252, 17, 95, 24, "自动编码转换", nullptr, nullptr, true},
    {"分组框3", K::GroupBox, "选择夹1/0", 10, 229, 788, 128, "提交数据", nullptr, "1110"},
    {"PostBodyEdit", K::TextEdit, "分组框3", 8, 16, 772, 104, "", nullptr, "1111"},
    {"选择夹2", K::TabControl, "选择夹1/0", 12, 360, 786, 189, "", "QueryString|PostData|Headers|Content|Cookie|ContentData|ECode", "1111"},
    {"QueryList", K::ListView, "选择夹2/0", 7, 28, 772, 152, "", "key|value", "1111"},
    {"PostList", K::ListView, "选择夹2/1", 7, 28, 772, 152, "", "key|value", "1111"},
    {"PostRequestHeadersEdit", K::TextEdit, "选择夹2/2", 7, 28, 772, 152, "", nullptr, "1111"},
    {"PostRequestBodyEdit", K::TextEdit, "选择夹2/3", 7, 28, 772, 152, "", nullptr, "1111"},
    {"CookieList", K::ListView, "选择夹2/4", 7, 28, 772, 95, "", "key|value|type", "1111"},
    {"PostRequestCookie", K::TextEdit, "选择夹2/4", 7, 131, 772, 49, "", nullptr, "1011"},
    {"通用对话框1", K::FileDialog, "选择夹2/5", 678, 45, 0, 0, "", nullptr, nullptr},
    {"PostSaveResponseBody", K::Button, "选择夹2/5", 678, 144, 69, 24, "保存字节集", nullptr, "0011"},
    {"PostRequestPic", K::Picture, "选择夹2/5", 9, 30, 0, 0, "", nullptr, nullptr},
    {"超文本浏览框1", K::HtmlView, "选择夹2/6", 9, 27, 768, 150, "", nullptr, "1111"},
    {"PostCopyEcode", K::Button, "选择夹2/6", 672, 144, 75, 24, "复制易代码", nullptr, "0011"},

    // TCP调试
    {"选择夹3", K::TabControl, "选择夹1/1", 9, 27, 788, 72, "", "客户端|服务端", "1110"},
    {"标签10", K::Label, "选择夹3/0", 12, 37, 60, 16, "连接地址：", nullptr, nullptr},
    {"TCP_Client_ConnectAddressEdit", K::LineEdit, "选择夹3/0", 80, 35, 152, 20, "", nullptr, nullptr},
    {"标签11", K::Label, "选择夹3/0", 239, 37, 60, 16, "连接端口：", nullptr, nullptr},
    {"TCP_Client_ConnectPortEdit", K::LineEdit, "选择夹3/0", 307, 35, 57, 20, "8080", nullptr, nullptr},
    {"Tcp_Client_ConnectBtn", K::Button, "选择夹3/0", 372, 33, 56, 24, "连接", nullptr, nullptr},
    {"标签14", K::Label, "选择夹3/0", 440, 37, 60, 16, "连接列表：", nullptr, nullptr},
    {"TCP_Client_UserListCombox", K::Combo, "选择夹3/0", 512, 35, 144, 20, "", nullptr, "1111"},
    {"TCP_Client_SendBtn", K::Button, "选择夹3/0", 664, 33, 56, 24, "发送", nullptr, "0111"},
    {"TCP_Client_DisconectBtn", K::Button, "选择夹3/0", 723, 33, 56, 24, "断开", nullptr, "0111"},
    {"标签12", K::Label, "选择夹3/1", 12, 37, 60, 16, "连接端口：", nullptr, nullptr},
    {"Tcp_Server_Listen_Port_Edit", K::LineEdit, "选择夹3/1", 80, 35, 57, 20, "", nullptr, nullptr},
    {"按钮3", K::Button, "选择夹3/1", 148, 32, 56, 24, "启动", nullptr, nullptr},
    {"按钮4", K::Button, "选择夹3/1", 212, 32, 56, 24, "关闭", nullptr, nullptr},
    {"标签13", K::Label, "选择夹3/1", 276, 36, 60, 16, "在线客户：", nullptr, nullptr},
    {"TCP_Server_UserListCombox", K::Combo, "选择夹3/1", 348, 35, 368, 20, "", nullptr, "1111"},
    {"TCP_Server_SendBtn", K::Button, "选择夹3/1", 723, 33, 56, 24, "发送", nullptr, "0110"},
    {"TCP_TextRadio", K::Radio, "选择夹1/1", 524, 106, 57, 16, "文本型", nullptr, "0110", false},
    {"Tcp_EncodeEdit", K::LineEdit, "选择夹1/1", 588, 106, 68, 16, "GB2312", nullptr, "0110"},
    {"TCP_HexRadio", K::Radio, "选择夹1/1", 666, 106, 74, 16, "十六进制", nullptr, "0110", true},
    {"TCP_BinRadio", K::Radio, "选择夹1/1", 742, 106, 59, 16, "字节集", nullptr, "0110", false},
    {"选择夹4", K::TabControl, "选择夹1/1", 9, 106, 788, 296, "", "发送数据|接收数据", "1111"},
    {"TCP_SendDataEdit", K::TextEdit, "选择夹4/0", 10, 33, 768, 248, "", nullptr, "1111"},
    {"TCP_RecDataEdit", K::TextEdit, "选择夹4/1", 10, 33, 768, 248, "", nullptr, "1111"},
    {"选择夹5", K::TabControl, "选择夹1/1", 9, 410, 788, 135, "", "调试日志", "1011"},
    {"TCP_LogEdit", K::TextEdit, "选择夹5/0", 12, 35, 764, 88, "", nullptr, "1111"},

    // JS调试
    {"标签1", K::Label, "选择夹1/2", 8, 27, 39, 20, "地址：", nullptr, nullptr},
    {"AddressCombox", K::EditableCombo, "选择夹1/2", 50, 27, 642, 20, "",
     "https://www.example.com/js/sha1.js|https://www.example.com/js/md5.js", "1110"},
    {"IsUtf8", K::CheckBox, "选择夹1/2", 697, 29, 57, 18, "UTF-8", nullptr, "0110", false},
    {"ReadJsBtn", K::Button, "选择夹1/2", 756, 25, 42, 24, "读取", nullptr, "0110"},
    {"TabControl", K::CodeTabs, "选择夹1/2", 6, 57, 792, 327, "", "页面1", "1111"},
    {"CloseBtn", K::Button, "选择夹1/2", 759, 56, 18, 18, "×", nullptr, "0110"},
    {"AddPageBtn", K::Button, "选择夹1/2", 779, 56, 18, 18, "＋", nullptr, "0110"},
    {"代码编辑框1", K::CodeEditor, "选择夹1/2", 38, 80, 63, 61, "", nullptr, nullptr, false, true},
    {"分组框1", K::GroupBox, "选择夹1/2", 206, 80, 591, 45, "", nullptr, "0110", false, true},
    {"标签2", K::Label, "分组框1", 9, 15, 60, 18, "查找文本：", nullptr, nullptr},
    {"FindEdit", K::LineEdit, "分组框1", 75, 15, 168, 20, "", nullptr, nullptr},
    {"组合框2", K::Combo, "分组框1", 252, 15, 96, 20, "", "区分大小写|全字匹配|正则表达式", nullptr},
    {"单选框1", K::Radio, "分组框1", 354, 15, 78, 21, "向下查找", nullptr, nullptr, true},
    {"单选框2", K::Radio, "分组框1", 435, 15, 78, 21, "向上查找", nullptr, nullptr, false},
    {"FindBtn", K::Button, "分组框1", 510, 14, 57, 24, "查找", nullptr, nullptr},
    {"CloseBtn1", K::Button, "分组框1", 571, 6, 18, 18, "×", nullptr, nullptr},
    {"LoadCodeBtn", K::Button, "选择夹1/2", 6, 390, 69, 24, "加载代码", nullptr, "1001"},
    {"标签3", K::Label, "选择夹1/2", 83, 393, 54, 20, "函数列表：", nullptr, "1001"},
    {"FuncCombox", K::Combo, "选择夹1/2", 149, 393, 126, 20, "", nullptr, "1001"},
    {"JsFunctionEdit", K::LineEdit, "选择夹1/2", 278, 393, 363, 20, "", nullptr, "1010"},
    {"RunCodeBtn", K::Button, "选择夹1/2", 653, 390, 69, 24, "执行代码", nullptr, "0011"},
    {"FormatCodeBtn", K::Button, "选择夹1/2", 728, 390, 69, 24, "格式化", nullptr, "0011"},
    {"DebugEdit", K::TextEdit, "选择夹1/2", 6, 420, 792, 126, "", nullptr, "1011"},

    // 常用转换
    {"EncodeEdit", K::MultiLineEdit, "选择夹1/3", 7, 27, 792, 180, "", nullptr, "1110"},
    {"标签7", K::Label, "选择夹1/3", 9, 219, 63, 21, "转换方式：", nullptr, nullptr},
    {"EncodeCombox", K::Combo, "选择夹1/3", 72, 219, 171, 20, "",
     "Url编码|BASE64编码|MD5|UTF-8|字节集|USC2编码|SHA1|QQTEA|CRC32", nullptr},
    {"标签8", K::Label, "选择夹1/3", 252, 219, 42, 20, "参数：", nullptr, nullptr},
    {"EncodeParamEdit", K::LineEdit, "选择夹1/3", 294, 219, 459, 20, "", nullptr, "1110"},
    {"EncodeBtn", K::Button, "选择夹1/3", 756, 219, 20, 20, "↓", nullptr, "0110"},
    {"DecodeBtn", K::Button, "选择夹1/3", 777, 219, 20, 20, "↑", nullptr, "0110"},
    {"DecodeEdit", K::TextEdit, "选择夹1/3", 7, 249, 792, 300, "", nullptr, "1111"},

    // Json解析
    {"JsonTreeList", K::TreeView, "选择夹1/4", 5, 27, 212, 524, "", nullptr, "1101"},
    {"JsonEdit", K::TextEdit, "选择夹1/4", 221, 27, 576, 324, "", nullptr, "1110"},
    {"标签9", K::Label, "选择夹1/4", 221, 365, 36, 20, "项目：", nullptr, "1110"},
    {"JsonPathEdit", K::LineEdit, "选择夹1/4", 261, 365, 276, 20, "", nullptr, "1110"},
    {"JsonMakeECodeBtn", K::Button, "选择夹1/4", 585, 359, 100, 28, "生成易语言代码", nullptr, "0110"},
    {"JsonFormatBtn", K::Button, "选择夹1/4", 688, 359, 52, 28, "格式化", nullptr, "0110"},
    {"JsonParseBtn", K::Button, "选择夹1/4", 745, 359, 52, 28, "解析", nullptr, "0110"},
    {"JsonValueEdit", K::TextEdit, "选择夹1/4", 221, 399, 576, 144, "", nullptr, "1111"},
};

} // namespace

const QList<Control>& controls()
{
    return kControls;
}

} // namespace layout
