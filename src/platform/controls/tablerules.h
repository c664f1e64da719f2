#pragma once

#include <QLineF>
#include <QList>

class QPainter;
class QTextDocument;
class QTextTable;
class QTextTableFormat;

// The rules of a printed document's ruled tables, drawn as a few long lines
// a page. The text layout's own cell borders cost it several format look-ups
// and four fills for every cell, more than all the rest of a page's painting;
// a ruled table is therefore laid out without borders (see Marked) and its
// rules are drawn here, from where the layout put its cells' lines.
class TableRules
{
public:
    // `doc` is laid out in pages; `width` is the rules' width in its device's pixels.
    TableRules(const QTextDocument &doc, qreal width);

    // The table markup of a table whose rules are drawn here: no border of
    // its own, and a solid border style that says it is ruled.
    static QString MarkupStyle(bool ruled);
    static bool Marked(const QTextTableFormat &format);

    void paint(QPainter &painter, int page) const;
    const QList<QLineF> &lines(int page) const;

private:
    void addTable(const QTextDocument &doc, const QTextTable &table);

    qreal m_width;
    QList<QList<QLineF>> m_pages;
};
