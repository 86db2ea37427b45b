#include "json/json_browser.h"
#include "json/json_document.h"
#include "json/json_native.h"
#include "json/json_path.h"
#include "json/json_tree.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

QString kindLetter(JsonNodeKind kind)
{
    return QString(QLatin1Char("loOaA"[int(kind)]));
}

// Every node as kind, depth and name or index, from the engine's walk.
QStringList engineLines(const JsonDocument& document, JsonNodeKind* root)
{
    QStringList lines;
    check(JsonTree(document).walk(root, [&](const JsonWalkNode& node) {
        lines << kindLetter(node.kind) + QString::number(node.depth)
                     + (node.isMember ? QLatin1Char(':') + node.name.toString() : QString::number(node.index));
    }));
    return lines;
}

QStringList nativeLines(const JsonNativeTree& tree)
{
    QStringList lines;
    walkJsonNative(tree, [&](const JsonNativeStep& step) {
        lines << kindLetter(step.kind) + QString::number(step.depth)
                     + (step.isMember ? QLatin1Char(':') + tree.name(step.node) : QString::number(step.index));
        return true;
    });
    return lines;
}

// The engine's document of the text as the page parsed it before: its tree and value, or
// its refusal; and the native parse's the same.
void compare(JsonDocument& engine, const QByteArray& bytes, JsonNativeMode mode)
{
    engine.Init();
    const JsonBrowserParse byEngine = parseForBrowser(engine, QString::fromUtf8(bytes));
    const JsonNativeParse byNative = parseJsonNative(bytes, {}, mode);
    if (std::getenv("JSON_NATIVE_FUZZ_SAY"))
        std::fprintf(stderr, "engine %d %s\nnative %d %s\n", byEngine.ok, qPrintable(byEngine.errorLine), byNative.ok,
                     qPrintable(byNative.errorLine));
    check(byEngine.ok == byNative.ok);
    if (!byEngine.ok) {
        check(byNative.errorLine == byEngine.errorLine);
        return;
    }
    JsonNodeKind root = JsonNodeKind::Leaf;
    check(engineLines(engine, &root) == nativeLines(*byNative.tree));
    check(root == byNative.tree->kind(JsonNativeTree::kRoot));
    check(jsonValueText(engine, kJsonRootText) == jsonNativeNodeText(*byNative.tree, JsonNativeTree::kRoot, false));
}

} // namespace

// The native parse of the browser and the engine's agree on every text: the same tree (kinds,
// names, for-in order), the same value text with every number as written, or the same
// refusal with the same line. What the browser sets aside besides (a call around the value,
// comments, commas before a closing bracket) gives what the engine makes of the text without
// them. Search finds every node whose name it is given.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static JsonDocument engine;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    compare(engine, bytes, JsonNativeMode::Engine);

    const JsonNativeParse browsed = parseJsonNative(bytes);
    const JsonNativeParse plain = parseJsonNative(bytes, {}, JsonNativeMode::Engine);
    if (browsed.ok && !plain.ok) {
        check(!browsed.setAside.isEmpty());
        compare(engine, jsonSetAside(bytes).text, JsonNativeMode::Engine);
    }
    if (plain.ok) {
        check(browsed.ok && browsed.setAside.isEmpty());
        int checked = 0;
        walkJsonNative(*plain.tree, [&](const JsonNativeStep& step) {
            if (!step.isMember || ++checked > 8)
                return checked <= 8;
            const QString name = plain.tree->name(step.node);
            if (!name.isEmpty()) {
                const auto hits = searchJsonNative(*plain.tree, name);
                check(std::find(hits.begin(), hits.end(), step.node) != hits.end()
                      || !JsonNativeMatcher(name).matches(*plain.tree, step.node, true));
            }
            // Its path in every notation leads back to it.
            std::vector<JsonNativeLevel> levels;
            if (jsonNativeAncestry(*plain.tree, step.node, &levels)) {
                const std::vector<JsonPathStep> steps = jsonNativeSteps(*plain.tree, levels);
                for (const JsonNotation notation : kJsonNotations) {
                    std::vector<JsonPathStep> read;
                    check(parseJsonPath(jsonPathText(steps, notation), &read, nullptr, &notation));
                    check(read == steps);
                }
            }
            return true;
        });
    }
    return 0;
}
