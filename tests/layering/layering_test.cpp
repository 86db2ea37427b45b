// The layering of the sources as a build fact: reads the list that CMake writes
// (cmake/layering.cmake: the folders' order, every source file's layer, every library and
// program with its layer) and checks the sources as they are now, what the libraries link
// and what the programs load.

#include "support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Keyed in Layering::files by its cleaned absolute path; the folder gives its rank through the
// folders' order.
struct SourceFile {
    QString layer; // "core" or "page"
    QString folder; // the folder of src/ it lies in
};

// A library or program from the list: its layer, its CMake target name, the built file and the
// target names it links.
struct Target {
    QString layer;
    QString name;
    QString file; // "-" for a static library
    QStringList links;
};

// One include directive: its 1-based line and the name between the brackets or quotes; quoted is
// true for "..." and false for <...>.
struct Include {
    int line = 0;
    QString name;
    bool quoted = false;
};

struct Layering {
    QStringList order;
    QHash<QString, SourceFile> files; // by absolute path
    QList<Target> targets;
    QHash<QString, QString> widgetLibraries; // the CMake target and the shared library's name
    QList<QPair<QString, QString>> widgetHeaders; // include prefix and folder
};

const QString kSourceDir = QStringLiteral(LANZHOU_SOURCE_DIR);

const Layering& layering()
{
    // Read once, on first use, into a static; if the file cannot be opened the result stays empty,
    // and SetUp then fails with the path.
    static const Layering read = [] {
        Layering result;
        QFile file(QStringLiteral(LANZHOU_LAYERING_FILE));
        if (!file.open(QIODevice::ReadOnly))
            return result;
        // Each line holds tab-separated fields with its kind first; blank lines are dropped.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            // split always gives at least one field, so fields[0] exists even on a line without
            // tabs; a line whose field count does not fit its kind is ignored.
            const QString& kind = fields[0];
            if (kind == QLatin1String("order") && fields.size() == 2)
                result.order = fields[1].split(QLatin1Char(' '), Qt::SkipEmptyParts);
            else if (kind == QLatin1String("file") && fields.size() == 4)
                result.files.insert(QDir::cleanPath(fields[3]), SourceFile {fields[1], fields[2]});
            else if (kind == QLatin1String("target") && fields.size() == 5)
                result.targets.append(
                    Target {fields[1], fields[2], fields[3], fields[4].split(QLatin1Char(','), Qt::SkipEmptyParts)});
            else if (kind == QLatin1String("widget_library") && fields.size() == 3)
                result.widgetLibraries.insert(fields[1], fields[2]);
            else if (kind == QLatin1String("widget_headers") && fields.size() == 3)
                result.widgetHeaders.append({fields[1], fields[2]});
        }
        return result;
    }();
    return read;
}

// Paths in failure messages are shown relative to the source tree.
QString shown(const QString& path)
{
    return QDir(kSourceDir).relativeFilePath(path);
}

QList<Include> includesOf(const QString& path)
{
    // Captures the opening bracket or quote and the name; a directive inside a comment or a
    // disabled branch is read like any other.
    static const QRegularExpression directive(QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"));
    QList<Include> includes;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return includes;
    // Empty lines are kept, so i + 1 is the line a message names; an unreadable file yields no
    // includes.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = directive.match(lines[i]);
        if (match.hasMatch())
            includes.append(Include {i + 1, match.captured(2), match.captured(1) == QLatin1String("\"")});
    }
    return includes;
}

// The file a quoted include names, beside the including file or under src/; empty when neither.
QString resolved(const QString& includer, const Include& include)
{
    // The including file's own folder is tried first, then src/: "x.h" from src/a/b.cpp is
    // src/a/x.h if that exists, else src/x.h.
    for (const QString& base : {QFileInfo(includer).absolutePath(), kSourceDir + QStringLiteral("/src")}) {
        const QString candidate = QDir::cleanPath(base + QLatin1Char('/') + include.name);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}

// The folder is the layer: its place in the folders' order, from the bottom up.
int rankOf(const SourceFile& file)
{
    // A folder missing from the order gives -1, below every listed folder;
    // EverySourceFileHasALayer fails for such a file.
    return int(layering().order.indexOf(file.folder));
}

bool isWidgetHeader(const QString& name)
{
    // Built once: for each include prefix, the names of the files lying directly in its folder.
    static const QHash<QString, QSet<QString>> listed = [] {
        QHash<QString, QSet<QString>> result;
        for (const auto& [prefix, folder] : layering().widgetHeaders) {
            const QStringList names = QDir(folder).entryList(QDir::Files);
            result.insert(prefix, QSet<QString>(names.begin(), names.end()));
        }
        return result;
    }();
    for (const auto& [prefix, names] : listed.asKeyValueRange()) {
        // A widget header is the prefix itself, a path under it, or the bare name of a file in its
        // folder.
        if (name == prefix || name.startsWith(prefix + QLatin1Char('/')) || names.contains(name))
            return true;
    }
    return false;
}

class LayeringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test passes on an empty
        // list.
        ASSERT_FALSE(layering().order.isEmpty()) << "no layering list at " << LANZHOU_LAYERING_FILE;
        ASSERT_FALSE(layering().files.isEmpty());
        ASSERT_EQ(layering().widgetHeaders.size(), 2) << "the folders of the Qt Widgets and QScintilla headers";
    }
};

TEST_F(LayeringTest, EverySourceFileHasALayer)
{
    // Checked both ways: every header and source under src/ must be listed, and every listed
    // file's folder must have a place in the order.
    QDirIterator it(kSourceDir + QStringLiteral("/src"), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Cleaned like the list's keys, so the same file compares equal.
        const QString path = QDir::cleanPath(it.next());
        EXPECT_TRUE(layering().files.contains(path))
            << shown(path).toStdString() << " is built into no layer: its folder needs a place in LANZHOU_FOLDERS";
    }
    for (const auto& [path, file] : layering().files.asKeyValueRange())
        EXPECT_TRUE(layering().order.contains(file.folder)) << shown(path).toStdString();
}

TEST_F(LayeringTest, CoreFilesIncludeNoWidgetHeader)
{
    for (const auto& [path, file] : layering().files.asKeyValueRange()) {
        if (file.layer != QLatin1String("core"))
            continue;
        for (const Include& include : includesOf(path)) {
            // Only angle-bracket includes are checked here; quoted ones are ranked by the next
            // test.
            EXPECT_FALSE(!include.quoted && isWidgetHeader(include.name))
                << shown(path).toStdString() << ":" << include.line << " is core code and includes <"
                << include.name.toStdString() << ">: the widget code belongs in a page file";
        }
    }
}

TEST_F(LayeringTest, FilesIncludeOnlyTheirOwnLayerAndTheLayersBelow)
{
    for (const auto& [path, file] : layering().files.asKeyValueRange()) {
        for (const Include& include : includesOf(path)) {
            if (!include.quoted)
                continue;
            // A quoted include that resolves to no listed file, an empty result included, is left
            // alone.
            const QString target = resolved(path, include);
            const auto found = layering().files.constFind(target);
            if (found == layering().files.cend())
                continue;
            const SourceFile& included = found.value();
            // Only an include of a higher-ranked folder fails; among those, a core file including
            // a page file gets its own message.
            if (rankOf(included) <= rankOf(file))
                continue;
            if (file.layer == QLatin1String("core") && included.layer == QLatin1String("page")) {
                ADD_FAILURE() << shown(path).toStdString() << ":" << include.line
                              << " is core code and includes the page header \"" << include.name.toStdString() << "\"";
            } else {
                ADD_FAILURE() << shown(path).toStdString() << ":" << include.line << " (" << file.folder.toStdString()
                              << ") includes \"" << include.name.toStdString() << "\" of "
                              << included.folder.toStdString() << ", a folder above it";
            }
        }
    }
}

TEST_F(LayeringTest, InternalHeadersAreIncludedInTheirFolderOnly)
{
    // A header named *_p.h belongs to its folder: its sources and its tests. Fuzz targets are
    // tests of the pieces inside a folder and may see them too.
    for (const QString& top : {QStringLiteral("src"), QStringLiteral("tests"), QStringLiteral("bench")}) {
        QDirIterator it(kSourceDir + QLatin1Char('/') + top, {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = QDir::cleanPath(it.next());
            // src/gui/post/x.cpp and tests/gui/post/x_test.cpp both belong to gui/post.
            QStringList parts = shown(path).split(QLatin1Char('/'));
            parts.removeFirst();
            parts.removeLast();
            // Bench files are given the empty folder, so a private header they include passes only
            // if it is listed with that folder.
            const QString folder = top != QLatin1String("bench") ? parts.join(QLatin1Char('/')) : QString();
            for (const Include& include : includesOf(path)) {
                if (!include.quoted || !include.name.endsWith(QLatin1String("_p.h")))
                    continue;
                const auto found = layering().files.constFind(resolved(path, include));
                if (found == layering().files.cend())
                    continue;
                // The header's listed folder must equal the includer's.
                EXPECT_EQ(found.value().folder, folder)
                    << shown(path).toStdString() << ":" << include.line << " includes \"" << include.name.toStdString()
                    << "\", internal to " << found.value().folder.toStdString();
            }
        }
    }
}

TEST_F(LayeringTest, CoreLibrariesAndProgramsLinkNoWidgetLibrary)
{
    // Points into the static list, which outlives this test.
    QHash<QString, const Target*> byName;
    for (const Target& target : layering().targets)
        byName.insert(target.name, &target);
    int checked = 0;
    for (const Target& target : layering().targets) {
        if (target.layer != QLatin1String("core"))
            continue;
        ++checked;
        // Through every library of ours it links, with the way there for the message.
        QHash<QString, QString> wayTo {{target.name, target.name}};
        QStringList pending {target.name};
        while (!pending.isEmpty()) {
            const QString name = pending.takeFirst();
            const auto found = byName.constFind(name);
            // A link that is no target in the list, such as a system library, was already checked
            // when reached but has no links of its own to follow.
            if (found == byName.cend())
                continue;
            for (const QString& link : found.value()->links) {
                if (wayTo.contains(link))
                    continue;
                wayTo.insert(link, wayTo[name] + QStringLiteral(" -> ") + link);
                // widgetLibraries is keyed by CMake target name, the kind of name links holds.
                EXPECT_FALSE(layering().widgetLibraries.contains(link))
                    << target.name.toStdString()
                    << " is core and links a widget library: " << wayTo[link].toStdString();
                pending.append(link);
            }
        }
    }
    // A list with no core target would otherwise pass with nothing checked.
    EXPECT_GT(checked, 0);
}

TEST_F(LayeringTest, CoreProgramsLoadNoWidgetLibrary)
{
    // The command modules of lanzhou-cli and the core tests, as built: everything the loader
    // would bring in with them, through any library.
    int checked = 0;
    for (const Target& target : layering().targets) {
        // A static library, whose file is "-", has no built program or shared object for ldd to
        // read.
        if (target.layer != QLatin1String("core") || target.file == QLatin1String("-"))
            continue;
        ++checked;
        // The first target not yet built ends the whole test.
        ASSERT_TRUE(QFileInfo::exists(target.file))
            << target.name.toStdString() << " is not built: " << target.file.toStdString();
        const testsupport::ProcessResult ldd = testsupport::runProgram(QStringLiteral("ldd"), {target.file});
        ASSERT_EQ(ldd.exitCode, 0) << target.file.toStdString() << ": " << ldd.err.toStdString();
        // Iterating the hash gives its values, the shared library names, each looked for as a
        // substring of ldd's raw output.
        for (const QString& library : layering().widgetLibraries) {
            EXPECT_FALSE(ldd.out.contains(library.toUtf8()))
                << target.name.toStdString() << " is core and loads " << library.toStdString() << ":\n"
                << ldd.out.toStdString();
        }
    }
    EXPECT_GT(checked, 0);
}

} // namespace
