#pragma once

#include <QHash>
#include <QList>
#include <QString>

// One global function of the loaded script.
class Procedure {
public:
    Procedure() = default;
    Procedure(const QString& name, int numArgs);

    const QString& Name() const { return m_name; }
    int NumArgs() const { return m_numArgs; }
    // Properties by name, letter case ignored: "name" (text) and "numargs" (number as text).
    QString property(const QString& name) const;

private:
    QString m_name;
    int m_numArgs = 0;
};

// The global functions currently defined, in the order their definitions appear in the
// loaded source. Items are counted from 1.
class ProcedureCollection {
public:
    ProcedureCollection() = default;
    explicit ProcedureCollection(const QList<Procedure>& items);

    int Count() const { return int(m_items.size()); }
    // Item i for i = 1 .. Count; an empty procedure outside that range.
    Procedure Item(int index) const;

private:
    QList<Procedure> m_items;
};

// Where each function is defined in a source: the offset of the first "function NAME" and
// of the first "NAME = function" (with or without var), by name. Text inside comments and
// string literals is skipped. Used to list a script's functions in source order.
QHash<QString, qsizetype> functionDefinitionOffsets(const QString& source);
