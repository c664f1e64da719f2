/*
 * Converts one sort choice between three forms: stored text with one digit per field, the panel's
 * list of marks, and the ORDER BY list. Captions and Fields are parallel 13-entry lists, each
 * built once on first use. Every conversion walks the index range of Fields, so a mark's position
 * is its column.
 */
#include "opening/openingsort.h"

namespace OpeningSort {

const QStringList &Captions()
{
    static const QStringList captions{
        QStringLiteral("单据类型"), QStringLiteral("单据编号"), QStringLiteral("单据日期"), QStringLiteral("供应商"),
        QStringLiteral("科目"),     QStringLiteral("币种"),     QStringLiteral("摘要"),     QStringLiteral("方向"),
        QStringLiteral("原币余额"), QStringLiteral("本币余额"), QStringLiteral("部门"),     QStringLiteral("项目"),
        QStringLiteral("业务员")};
    return captions;
}

const QStringList &Fields()
{
    static const QStringList fields{
        QStringLiteral("cTypeName"), QStringLiteral("cVouchID"),  QStringLiteral("dVouchDate"), QStringLiteral("cDwName"),
        QStringLiteral("cCode"),     QStringLiteral("cexch_name"), QStringLiteral("cdigest"),   QStringLiteral("bd_c"),
        QStringLiteral("iAmount_f"), QStringLiteral("iAmount"),   QStringLiteral("cDepName"),   QStringLiteral("cItemCode"),
        QStringLiteral("cpersonName")};
    return fields;
}

QStringList MarksFromText(const QString &sortMarks)
{
    // The first field of the line counts.
    const QString line = sortMarks.section(QLatin1Char(','), 0, 0);
    QStringList marks;
    // The loop runs over the fields, not the text, so the result always has 13 marks. Positions
    // past the text's end read a null QChar and give an empty mark. Any character other than '1'
    // or '2', '0' included, also gives an empty mark.
    for (int i = 0; i < Fields().size(); ++i) {
        const QChar c = i < line.size() ? line.at(i) : QChar();
        marks << (c == QLatin1Char('1') ? Descending : c == QLatin1Char('2') ? Ascending : QString());
    }
    return marks;
}

QString TextFromMarks(const QStringList &marks)
{
    QString text;
    for (int i = 0; i < Fields().size(); ++i) {
        // value() gives "" past the list's end, so a short list writes '0'. For example, {升序, "",
        // 降序} gives "2010000000000".
        const QString mark = marks.value(i).trimmed();
        text += mark == Ascending ? QLatin1Char('2') : mark == Descending ? QLatin1Char('1') : QLatin1Char('0');
    }
    return text;
}

QString OrderClause(const QStringList &marks)
{
    QStringList parts;
    for (int i = 0; i < Fields().size(); ++i) {
        const QString mark = marks.value(i).trimmed();
        if (mark == Ascending)
            parts << Fields().at(i) + QStringLiteral(" asc");
        else if (mark == Descending)
            parts << Fields().at(i) + QStringLiteral(" DESC");
    }
    // Parts follow column order, not the order in which marks were set: 升序 on column 0 and 降序 on
    // column 8 give "cTypeName asc , iAmount_f DESC".
    return parts.join(QStringLiteral(" , "));
}

QString NextMark(const QString &mark)
{
    const QString m = mark.trimmed();
    return m.isEmpty() ? Ascending : m == Ascending ? Descending : QString();
}

} // namespace OpeningSort
