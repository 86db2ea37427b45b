#include "gui/script/code_editor_p.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

using Sci = QsciScintillaBase;

// Lexer style numbers of Scintilla's C-family lexer.
enum CppStyle {
    kDefault = 0,
    kBlockComment = 1,
    kLineComment = 2,
    kNumber = 4,
    kKeyword = 5,
    kString = 6,
    kOperator = 10,
    kUnterminatedString = 12,
    kRegex = 14,
    kSecondKeywords = 16,
};

// The local files a drop carries; none for text or other data.
QStringList localFiles(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

// Windows colour values, 0x00BBGGRR, which is also Scintilla's own order.
constexpr long kBlack = 0x000000;
constexpr long kWhite = 0xFFFFFF;
constexpr long kGrey = 0x808080;
constexpr long kRed = 0x0000FF;
constexpr long kGreen = 0x008000;
constexpr long kNavy = 0x800000;
constexpr long kOperatorColour = 0x641928;

constexpr const char* kKeywords = "break delete function return typeof case do if switch var catch else in this void "
                                  "continue false instanceof throw while debugger finally new true with default for "
                                  "null try";
constexpr const char* kSecondKeywordList = "history window document location";

} // namespace

CodeEditor::CodeEditor(QWidget* parent)
    : QsciScintilla(parent)
{
    // Drops land on the viewport, which hands them to the events below.
    viewport()->setAcceptDrops(true);
}

void CodeEditor::prepareTemplate(QsciScintilla* templateEditor)
{
    QFont font(QStringList {QStringLiteral("Noto Sans Mono CJK SC")});
    font.setPointSize(10);
    templateEditor->setUtf8(true);
    templateEditor->setEolMode(QsciScintilla::EolWindows);
    templateEditor->setFont(font);
}

void CodeEditor::dragEnterEvent(QDragEnterEvent* event)
{
    if (localFiles(event->mimeData()).isEmpty())
        return QsciScintilla::dragEnterEvent(event);
    event->acceptProposedAction();
}

void CodeEditor::dragMoveEvent(QDragMoveEvent* event)
{
    if (localFiles(event->mimeData()).isEmpty())
        return QsciScintilla::dragMoveEvent(event);
    event->acceptProposedAction();
}

void CodeEditor::dropEvent(QDropEvent* event)
{
    const QStringList paths = localFiles(event->mimeData());
    if (paths.isEmpty())
        return QsciScintilla::dropEvent(event);
    event->acceptProposedAction();
    emit filesDropped(paths);
}

CodeEditor* CodeEditor::copyOf(const QsciScintilla* templateEditor, QWidget* parent)
{
    auto editor = new CodeEditor(parent);
    editor->setUtf8(templateEditor->isUtf8());
    editor->setEolMode(templateEditor->eolMode());
    editor->setFont(templateEditor->font());
    return editor;
}

void CodeEditor::mouseReleaseEvent(QMouseEvent* event)
{
    // The editor settles the selection first (a click inside a selection drops it only now).
    QsciScintilla::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit leftButtonReleased();
}

void ConfigureCodeEditor(QsciScintilla* e)
{
    // 1-2: line numbers in margin 0, which takes clicks; margin 1 for symbols.
    e->SendScintilla(Sci::SCI_SETMARGINWIDTHN, 0, 30);
    e->SendScintilla(Sci::SCI_SETMARGINTYPEN, 0, long(Sci::SC_MARGIN_NUMBER));
    e->SendScintilla(Sci::SCI_SETMARGINSENSITIVEN, 0, 1);
    e->SendScintilla(Sci::SCI_SETMARGINWIDTHN, 1, 13);
    // 3-4: folding, and margin 2 for the fold markers.
    e->SendScintilla(Sci::SCI_SETPROPERTY, "fold", "1");
    e->SendScintilla(Sci::SCI_SETPROPERTY, "fold.compact", "0");
    e->SendScintilla(Sci::SCI_SETMARGINWIDTHN, 2, 13);
    e->SendScintilla(Sci::SCI_SETMARGINMASKN, 2, long(Sci::SC_MASK_FOLDERS));
    // 5: line numbers black on white.
    e->SendScintilla(Sci::SCI_STYLESETFORE, Sci::STYLE_LINENUMBER, kBlack);
    e->SendScintilla(Sci::SCI_STYLESETBACK, Sci::STYLE_LINENUMBER, kWhite);
    // 6-7: the fold margin takes clicks; a folded line is underlined.
    e->SendScintilla(Sci::SCI_SETMARGINSENSITIVEN, 2, 1);
    e->SendScintilla(Sci::SCI_SETFOLDFLAGS, 16);
    // 8: boxed fold markers, white on grey.
    const struct {
        int number;
        int symbol;
    } markers[] = {
        {Sci::SC_MARKNUM_FOLDEROPEN, Sci::SC_MARK_BOXMINUS},
        {Sci::SC_MARKNUM_FOLDER, Sci::SC_MARK_BOXPLUS},
        {Sci::SC_MARKNUM_FOLDERSUB, Sci::SC_MARK_VLINE},
        {Sci::SC_MARKNUM_FOLDERTAIL, Sci::SC_MARK_LCORNER},
        {Sci::SC_MARKNUM_FOLDEREND, Sci::SC_MARK_BOXPLUSCONNECTED},
        {Sci::SC_MARKNUM_FOLDEROPENMID, Sci::SC_MARK_BOXMINUSCONNECTED},
        {Sci::SC_MARKNUM_FOLDERMIDTAIL, Sci::SC_MARK_TCORNER},
    };
    for (const auto& m : markers) {
        e->SendScintilla(Sci::SCI_MARKERDEFINE, m.number, long(m.symbol));
        e->SendScintilla(Sci::SCI_MARKERSETFORE, m.number, kWhite);
        e->SendScintilla(Sci::SCI_MARKERSETBACK, m.number, kGrey);
    }
    // 9: matching braces bold red on grey, 12 points.
    e->SendScintilla(Sci::SCI_STYLESETBOLD, Sci::STYLE_BRACELIGHT, 1);
    e->SendScintilla(Sci::SCI_STYLESETFORE, Sci::STYLE_BRACELIGHT, kRed);
    e->SendScintilla(Sci::SCI_STYLESETBACK, Sci::STYLE_BRACELIGHT, kGrey);
    e->SendScintilla(Sci::SCI_STYLESETSIZE, Sci::STYLE_BRACELIGHT, 12);
    // 10-13: the C-family lexer, its colours and the two keyword lists. This Scintilla hands
    // a property to the lexer there is when it is set, so the lexer gets the fold properties
    // again: without them it marks no fold points.
    e->SendScintilla(Sci::SCI_SETLEXER, Sci::SCLEX_CPP);
    e->SendScintilla(Sci::SCI_SETPROPERTY, "fold", "1");
    e->SendScintilla(Sci::SCI_SETPROPERTY, "fold.compact", "0");
    const struct {
        int style;
        long colour;
    } colours[] = {
        {kDefault, kBlack},     {kBlockComment, kGreen}, {kOperator, kOperatorColour}, {kString, kGrey},
        {kLineComment, kGreen}, {kKeyword, kNavy},       {kSecondKeywords, kRed},      {kUnterminatedString, kGrey},
        {kNumber, kRed},        {kRegex, kGrey},
    };
    for (const auto& c : colours)
        e->SendScintilla(Sci::SCI_STYLESETFORE, c.style, c.colour);
    e->SendScintilla(Sci::SCI_SETKEYWORDS, 0ul, kKeywords);
    e->SendScintilla(Sci::SCI_SETKEYWORDS, 1ul, kSecondKeywordList);
    // 14: a vertical scroll bar only; long lines wrap at word boundaries.
    e->SendScintilla(Sci::SCI_SETHSCROLLBAR, 0);
    e->SendScintilla(Sci::SCI_SETVSCROLLBAR, 1);
    e->SendScintilla(Sci::SCI_SETWRAPMODE, Sci::SC_WRAP_WORD);
    // 15: a first place and size, replaced by the page's own at once.
    e->setGeometry(0, 0, 822, 344);
}

QString codeEditorText(const QsciScintilla* editor)
{
    return editor->text();
}

void replaceCodeEditorText(QsciScintilla* editor, const QString& text)
{
    // QsciScintilla::setText would forget the undo history; the raw message keeps it.
    const QByteArray bytes = text.toUtf8();
    editor->SendScintilla(Sci::SCI_BEGINUNDOACTION);
    editor->SendScintilla(Sci::SCI_SETTEXT, bytes.constData());
    editor->SendScintilla(Sci::SCI_ENDUNDOACTION);
    editor->SendScintilla(Sci::SCI_GOTOPOS, 0);
}

void addCodeEditorText(QsciScintilla* editor, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    editor->SendScintilla(Sci::SCI_ADDTEXT, static_cast<unsigned long>(bytes.size()), bytes.constData());
}
