/*
 * Drives the JSON page of the main window through its widgets as a user would: parsing text into a
 * tree, selecting nodes to see their path and value, formatting, searching, copying paths and code
 * snippets, and holding, parsing and stopping very large texts. The fixture shows the page by
 * selecting tab 4 of "选择夹1" and looks up the tree, the edit and the parse button by object name.
 * parse() and clickAndAnswer() press a button, then turn the event loop until the page is idle,
 * and keep the title and text of the first message box the ModalWatcher saw. The model helpers
 * fetch a node's children before reading rows, so the tree can be read without expanding it.
 */
#include "gui/common/edit_text.h"
#include "gui/json/json_edit_text_p.h"
#include "gui/json/json_page.h"
#include "script/beautify_script.h"
#include "json/json_browser.h"
#include "json/json_path.h"
#include "json/json_sample.h"

#include "support/test_support.h"
#include "support/window_test.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

using testsupport::waitUntil;

namespace {

class JsonPageTest : public testsupport::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        control<QTabWidget>("选择夹1")->setCurrentIndex(4);
        tree = control<QTreeView>("JsonTreeList");
        edit = control<QPlainTextEdit>("JsonEdit");
        parseButton = control<QPushButton>("JsonParseBtn");
    }

    // Parses the text as a user would and waits for the parse to end; the message box the
    // parse may open is answered and its title and text kept.
    void parse(const QString& text, int timeoutMs = 10000)
    {
        ui::setEditText(edit, text);
        clickAndAnswer(parseButton, timeoutMs);
    }

    // Clicks the button and waits until no parse runs and no box is open: a box the page
    // opens at the end of its work opens in the same step that ends the work, so once the
    // page is idle every box it opened has come and been answered.
    void clickAndAnswer(QPushButton* button, int timeoutMs = 10000)
    {
        // Cleared first so that the recorded boxes are only those opened by this click.
        boxes.clear();
        button->click();
        // All three must hold: the label is back to "解析", the page reports no parse, and no modal
        // box is still open. Only then is every box from this click recorded.
        ASSERT_TRUE(waitUntil(
            [this] {
                return parseButton->text() == QStringLiteral("解析") && !page()->isParsing()
                       && !QApplication::activeModalWidget();
            },
            timeoutMs));
        // value(0) gives an empty string when no box opened, so an empty boxText afterwards means
        // the step raised no message.
        boxTitle = boxes.titles.value(0);
        boxText = boxes.texts.value(0);
    }

    // Looked up on each call rather than cached, because some tests reset the window.
    JsonPage* page() const { return window->findChild<JsonPage*>(); }
    template <class T> T* findChild() const { return window->findChild<T*>(); }
    QAbstractItemModel* model() const { return tree->model(); }
    // After a successful parse the model has one top-level row, the "JSON" root. With no rows this
    // index is invalid.
    QModelIndex root() const { return model()->index(0, 0); }
    QModelIndex child(const QModelIndex& parent, int row) const
    {
        // A node's rows may not be in the model until they are fetched. Without this, index()
        // under an unexpanded node would be invalid and rowCount() would be 0.
        if (model()->canFetchMore(parent))
            model()->fetchMore(parent);
        return model()->index(row, 0, parent);
    }
    QStringList childTexts(const QModelIndex& parent) const
    {
        if (model()->canFetchMore(parent))
            model()->fetchMore(parent);
        QStringList texts;
        for (int row = 0; row < model()->rowCount(parent); ++row)
            texts << model()->index(row, 0, parent).data().toString();
        return texts;
    }
    void select(const QModelIndex& index) { tree->setCurrentIndex(index); }
    QString status() const { return control<QLabel>("状态条1_text")->text(); }

    QTreeView* tree = nullptr;
    QPlainTextEdit* edit = nullptr;
    QPushButton* parseButton = nullptr;
    testsupport::ModalWatcher boxes;
    QString boxTitle;
    QString boxText;
};

// Nothing is parsed at start: the edit holds the sample and the tree is empty. Array items are
// labelled "数组:N" counting from 0, so the 10 results end at "数组:9".
TEST_F(JsonPageTest, StartsWithTheSampleWhichParsesIntoACollapsedRoot)
{
    EXPECT_EQ(ui::editText(edit), jsonSampleDocument());
    EXPECT_EQ(model()->rowCount(), 0);
    clickAndAnswer(parseButton);
    ASSERT_EQ(model()->rowCount(), 1);
    EXPECT_TRUE(boxText.isEmpty());
    EXPECT_EQ(root().data().toString(), "JSON");
    EXPECT_TRUE(root().data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(tree->isExpanded(root()));
    EXPECT_EQ(childTexts(root()), (QStringList {"cursor", "context", "results"}));
    // Row 2 of the root is "results", the third member.
    const QModelIndex results = child(root(), 2);
    EXPECT_TRUE(tree->isExpanded(results));
    EXPECT_EQ(childTexts(results).size(), 10);
    EXPECT_EQ(childTexts(results).last(), "数组:9");
    EXPECT_FALSE(tree->isExpanded(child(results, 0)));
}

TEST_F(JsonPageTest, SelectingANodeShowsItsPathAndValue)
{
    // The parse expands some nodes on its own: here the root and "a" stay collapsed, the array "b"
    // is open, and the scalar 1 has no children.
    parse(QStringLiteral(R"({"a":{"b":[1,{"c":2}]}})"));
    const QModelIndex a = child(root(), 0);
    const QModelIndex b = child(a, 0);
    EXPECT_FALSE(tree->isExpanded(root()));
    EXPECT_FALSE(tree->isExpanded(a));
    EXPECT_TRUE(tree->isExpanded(b));
    EXPECT_EQ(childTexts(b), (QStringList {"数组:0", "数组:1"}));
    EXPECT_EQ(childTexts(child(b, 0)), QStringList());
    const QModelIndex c = child(child(b, 1), 0);
    select(c);
    EXPECT_EQ(control<QLineEdit>("JsonPathEdit")->text(), "JSON.a.b[1].c");
    EXPECT_EQ(ui::editText(control<QPlainTextEdit>("JsonValueEdit")), "2");

    // The root's value box shows the whole document, beautified.
    select(root());
    EXPECT_EQ(control<QLineEdit>("JsonPathEdit")->text(), "JSON");
    EXPECT_EQ(ui::editText(control<QPlainTextEdit>("JsonValueEdit")), BeautifyScript(R"({"a":{"b":[1,{"c":2}]}})"));

    // An array at the root is expanded, unlike the object root above.
    parse(QStringLiteral(R"([1,"xy",{"k":null}])"));
    EXPECT_TRUE(tree->isExpanded(root()));
    EXPECT_EQ(childTexts(root()), (QStringList {"数组:0", "数组:1", "数组:2"}));
    EXPECT_EQ(childTexts(child(root(), 2)), QStringList {"k"});
    select(child(root(), 1));
    EXPECT_EQ(control<QLineEdit>("JsonPathEdit")->text(), "JSON[1]");
    EXPECT_EQ(ui::editText(control<QPlainTextEdit>("JsonValueEdit")), "\"xy\"");
}

TEST_F(JsonPageTest, MembersThatAreNoIdentifiersOpenAndShowTheirValue)
{
    // Members named like a non-identifier, a reserved word, an array label and "length". Paths
    // bracket-quote the first three, while the inner member "JSON" stays dotted.
    parse(QStringLiteral(R"({"x-y":{"z":1},"default":{"JSON":"j"},"数组:1":[true],"length":3})"));
    EXPECT_EQ(childTexts(root()), (QStringList {"x-y", "default", "数组:1", "length"}));
    const QModelIndex xy = child(root(), 0);
    EXPECT_EQ(childTexts(xy), QStringList {"z"});
    select(xy);
    EXPECT_EQ(control<QLineEdit>("JsonPathEdit")->text(), "JSON['x-y']");
    // The value box indents with four spaces and breaks lines with CRLF.
    EXPECT_EQ(ui::editText(control<QPlainTextEdit>("JsonValueEdit")), "{\r\n    \"z\": 1\r\n}");
    select(child(child(root(), 1), 0));
    EXPECT_EQ(control<QLineEdit>("JsonPathEdit")->text(), "JSON['default'].JSON");
    EXPECT_EQ(ui::editText(control<QPlainTextEdit>("JsonValueEdit")), "\"j\"");
    // "数组:1" is an object member that only looks like an array label; its array value is still
    // expanded.
    const QModelIndex fake = child(root(), 2);
    EXPECT_TRUE(tree->isExpanded(fake));
    select(child(fake, 0));
    EXPECT_EQ(control<QLineEdit>("JsonPathEdit")->text(), "JSON['数组:1'][0]");
    EXPECT_EQ(ui::editText(control<QPlainTextEdit>("JsonValueEdit")), "true");
}

TEST_F(JsonPageTest, SnippetGoesToTheClipboardWithItsMessage)
{
    // The second key holds a double quote, which the snippet must splice in.
    parse(QStringLiteral(R"({"a":{"b":[1,{"c":2}]},"q\"":1})"));
    // The chain root → a → b → [1] → c.
    select(child(child(child(child(root(), 0), 0), 1), 0));
    clickAndAnswer(control<QPushButton>("JsonMakeECodeBtn"));
    EXPECT_EQ(boxTitle, "信息：");
    EXPECT_EQ(boxText, "代码已复制到剪辑版，直接在易语言Ide中粘贴即可");
    // The clipboard holds exactly the snippet built for that path. Its last line evaluates the
    // path without the leading "JSON".
    EXPECT_EQ(QApplication::clipboard()->text(), jsonPathSnippet("JSON.a.b[1].c"));
    EXPECT_TRUE(
        QApplication::clipboard()->text().endsWith(QStringLiteral("变体 ＝ json.EvaString (\".a.b[1].c\")\r\n")));

    select(child(root(), 1));
    clickAndAnswer(control<QPushButton>("JsonMakeECodeBtn"));
    // The quote in the key goes in as the #引号 constant, joined outside the string literals.
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith(
        QStringLiteral("变体 ＝ json.EvaString (\"['q\" + #引号 + \"']\")\r\n")));
}

TEST_F(JsonPageTest, ATextThatDoesNotParseShowsTheErrorBoxAndItsPlace)
{
    // A node is selected first, so the failed parses below can be shown to keep the path and value
    // boxes.
    parse(QStringLiteral(R"({"a":1})"));
    select(child(root(), 0));
    for (const char* text : {"123", "", "{'a':'x'}"}) {
        parse(QString::fromUtf8(text));
        EXPECT_EQ(boxTitle, "信息：") << text;
        EXPECT_EQ(boxText, "解析Json出错!") << text;
        EXPECT_EQ(model()->rowCount(), 0) << text;
        EXPECT_TRUE(status().startsWith(QStringLiteral("解析Json出错! 第1行第"))) << text;
    }
    EXPECT_EQ(status(), QStringLiteral("解析Json出错! 第1行第2列：意外的字符“'”"));
    EXPECT_EQ(control<QLineEdit>("JsonPathEdit")->text(), "JSON.a"); // kept
    EXPECT_EQ(ui::editText(control<QPlainTextEdit>("JsonValueEdit")), "1");

    // 100000 '[' exceed the nesting limit of 1000. The error falls on column 1001, the first
    // bracket past the limit.
    parse(QString(100000, u'[') + QString(100000, u']'));
    EXPECT_EQ(boxText, "解析Json出错!");
    EXPECT_EQ(status(), QStringLiteral("解析Json出错! 第1行第1001列：嵌套超过1000层"));

    // Unquoted and single-quoted keys are repaired, so this text parses with no box and gives the
    // two members.
    parse(QStringLiteral("{a: 1, 'b': [2]}")); // repaired
    EXPECT_TRUE(boxText.isEmpty());
    EXPECT_EQ(childTexts(root()), (QStringList {"a", "b"}));
    EXPECT_EQ(ui::editText(edit), QStringLiteral("{a: 1, 'b': [2]}")); // the edit keeps the user's text
}

TEST_F(JsonPageTest, FormatReindentsTheText)
{
    // Formatting rewrites the edit with BeautifyScript and does not parse.
    ui::setEditText(edit, QStringLiteral(R"({"a":[1,2],"b":{"c":"d"}})"));
    control<QPushButton>("JsonFormatBtn")->click();
    EXPECT_EQ(ui::editText(edit), BeautifyScript(R"({"a":[1,2],"b":{"c":"d"}})"));
    EXPECT_EQ(model()->rowCount(), 0); // the tree is not touched

    // Formatting 100000 '{' would give too long a text, so the edit is left as it was and the
    // status says why.
    ui::setEditText(edit, QString(100000, u'{'));
    control<QPushButton>("JsonFormatBtn")->click();
    EXPECT_EQ(ui::editText(edit), QString(100000, u'{'));
    EXPECT_EQ(status(), QStringLiteral("格式化后的文本太长，没有格式化"));
}

// A document of many megabytes: a list of records, one per line.
QString bigDocument(int records)
{
    // Builds {"items":[...]} with one record per CRLF-separated line. Each record carries its
    // index in both "id" and "name".
    QString text = QStringLiteral("{\"items\":[\r\n");
    for (int i = 0; i < records; ++i) {
        text += QStringLiteral("{\"id\":%1,\"name\":\"item-%1\",\"tags\":[\"a\",\"b\"],\"pos\":{\"x\":1.5,\"y\":-2}}")
                    .arg(i);
        // Only the last record goes without a trailing comma, so the text stays valid JSON.
        text += i + 1 < records ? QStringLiteral(",\r\n") : QStringLiteral("\r\n");
    }
    text += QStringLiteral("]}");
    return text;
}

TEST_F(JsonPageTest, ABigPastedTextIsHeldAndParsedWithProgressAndCanBeStopped)
{
    // The size has to reach kHeldChars so that the paste is held rather than placed whole in the
    // edit.
    const QString big = bigDocument(80000); // about 6 million characters
    ASSERT_GE(big.size(), JsonEditText::kHeldChars);
    QApplication::clipboard()->setText(big);
    ui::setEditText(edit, QString());
    edit->setFocus();
    QTest::keySequence(edit, QKeySequence::Paste);
    // While the text is held, the edit is read-only and shows a noted prefix under 300000
    // characters. The full text is kept as UTF-8.
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_LT(edit->toPlainText().size(), 300000);
    EXPECT_TRUE(edit->toPlainText().startsWith(QStringLiteral("（这里只显示开头")));
    EXPECT_TRUE(status().startsWith(QStringLiteral("JsonEdit 里的文本共")));
    EXPECT_EQ(findChild<JsonEditText>()->heldUtf8(), big.toUtf8());

    // Stopped at once.
    parseButton->click();
    EXPECT_EQ(parseButton->text(), "停止");
    EXPECT_TRUE(control<QProgressBar>("JsonParseProgress")->isVisible());
    parseButton->click();
    ASSERT_TRUE(waitUntil([this] { return !page()->isParsing(); }));
    EXPECT_EQ(status(), "已停止解析");
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_FALSE(control<QProgressBar>("JsonParseProgress")->isVisible());

    // Parsed whole, while the window keeps turning its event loop.
    int turns = 0;
    // The timer counts event-loop turns every 5 ms. More than one turn during the parse shows the
    // parse does not block the loop.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    ticker.start(5);
    clickAndAnswer(parseButton, 60000);
    ASSERT_EQ(model()->rowCount(), 1);
    EXPECT_GT(turns, 1);
    EXPECT_TRUE(boxText.isEmpty());
    const QModelIndex items = child(root(), 0);
    EXPECT_EQ(childTexts(items).size(), 80000);
    // Member 1 of record 79999 is its "name".
    select(child(child(items, 79999), 1));
    EXPECT_EQ(control<QLineEdit>("JsonPathEdit")->text(), "JSON.items[79999].name");
    EXPECT_EQ(ui::editText(control<QPlainTextEdit>("JsonValueEdit")), "\"item-79999\"");

    // Delete gives the edit box back.
    edit->setFocus();
    // Delete drops the held text, and the edit becomes editable and empty.
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_TRUE(edit->toPlainText().isEmpty());
}

TEST_F(JsonPageTest, CtrlFFindsNamesAndValuesAndStepsThroughTheHits)
{
    parse(QStringLiteral(R"({"b":{"Name":"x"},"2":"NAME","a":["na\u006De",12]})"));
    auto search = control<QLineEdit>("JsonSearchEdit");
    auto count = control<QLabel>("JsonSearchCount");
    EXPECT_FALSE(search->isVisible());
    tree->setFocus();
    QTest::keySequence(tree, QKeySequence::Find);
    ASSERT_TRUE(search->isVisible());
    EXPECT_TRUE(search->hasFocus());
    QTest::keyClicks(search, "name");
    QTest::keyClick(search, Qt::Key_Return);
    // The first search is waited for. The later Return presses are checked at once.
    ASSERT_TRUE(waitUntil([count] { return count->text() == QStringLiteral("第 1 / 3 项"); }));
    const auto path = [this] { return control<QLineEdit>("JsonPathEdit")->text(); };
    EXPECT_EQ(path(), "JSON['2']");
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(count->text(), QStringLiteral("第 2 / 3 项"));
    EXPECT_EQ(path(), "JSON.b.Name");
    // Stepping to a hit expands its parent "b".
    EXPECT_TRUE(tree->isExpanded(child(root(), 1)));
    // Shift+Return steps back and wraps: from hit 2 to hit 1, then to hit 3.
    QTest::keyClick(search, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(search, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(count->text(), QStringLiteral("第 3 / 3 项"));
    EXPECT_EQ(path(), "JSON.a[0]");
    search->clear();
    QTest::keyClicks(search, "nowhere");
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([count] { return count->text() == QStringLiteral("没有找到"); }));
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_FALSE(search->isVisible());
}

TEST_F(JsonPageTest, ThePathComesInTheNotationChosenAndIsCopied)
{
    parse(QStringLiteral(R"({"list":[{"x-y":1}]})"));
    select(child(child(child(root(), 0), 0), 0));
    // The default notation is "e". Indexes 0 to 3 give the four forms in expected[].
    auto notation = control<QComboBox>("JsonPathNotationCombo");
    EXPECT_EQ(notation->currentText(), "e");
    const QString expected[] = {"JSON.list[0]['x-y']", "list[0]['x-y']", "$.list[0]['x-y']", ".list[0][\"x-y\"]"};
    for (int i = 0; i < 4; ++i) {
        notation->setCurrentIndex(i);
        EXPECT_EQ(control<QLineEdit>("JsonPathEdit")->text(), expected[i]);
    }
    // The copy takes the notation chosen last, index 3.
    control<QPushButton>("JsonCopyPathBtn")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), expected[3]);
    // The snippet reads the path whatever its notation.
    control<QPushButton>("JsonMakeECodeBtn")->click();
    // The message box is only waited for. clickAndAnswer is not used here.
    ASSERT_TRUE(waitUntil([this] { return !boxes.texts.isEmpty(); }));
    // The snippet uses its own quoting, single quotes here, even though notation 3 shows double
    // quotes.
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith(QStringLiteral("json.EvaString (\".list[0]['x-y']\")\r\n")));
}

TEST_F(JsonPageTest, AJsonpAnswerWithCommentsParsesAndTheStatusSaysWhatWasSetAside)
{
    // This text has a JSONP call wrapper, a trailing comma, a line comment and a string that
    // itself holds escaped JSON. That string stays a leaf with no children.
    parse(QStringLiteral("jQuery1124_99({\"a\":[1,2,], // note\n\"s\":\"{\\\"in\\\":1}\"});"));
    EXPECT_TRUE(boxText.isEmpty());
    EXPECT_EQ(status(), QStringLiteral("已略去：函数调用 jQuery1124_99(…)、1 处注释、1 个多余的逗号"));
    EXPECT_EQ(childTexts(root()), (QStringList {"a", "s"}));
    EXPECT_EQ(childTexts(child(root(), 1)), QStringList());
}

TEST_F(JsonPageTest, ClosingTheWindowDuringAParseStopsIt)
{
    // Fails the test here if the page is absent, before JsonEditText is used.
    control<QPlainTextEdit>("JsonEdit"); // the page is there
    // The document goes straight into the held text, with no paste.
    findChild<JsonEditText>()->setText(bigDocument(80000));
    parseButton->click();
    ASSERT_TRUE(page()->isParsing());
    // The window is destroyed while the parse runs, so the document never receives the items.
    window.reset(); // waits for the worker, which stops within a piece
    // Had the parse run to its end, the document would hold the items.
    EXPECT_EQ(globals.jsonDocument->ToText(), "{}");
}

} // namespace
