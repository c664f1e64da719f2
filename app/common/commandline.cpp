/*
 * Puts Qt's command-line parsing into Chinese for the programs' help and error messages.
 * optionLines builds the help table from the same option list the parser is given, with the help
 * option added at the end. refusal turns a failed parse into one sentence, and it reports unknown
 * option names before it looks at the parser's error text.
 */
#include "commandline.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace CommandLine {

QCommandLineOption helpOption()
{
    return QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("显示本说明"));
}

QString optionLines(const QList<QCommandLineOption> &options)
{
    QList<std::pair<QString, QString>> lines;
    qsizetype width = 24;   // the descriptions start in one column, past the longest option
    for (const QCommandLineOption &o : options + QList<QCommandLineOption>{helpOption()}) {
        QStringList names;
        for (const QString &n : o.names())
            names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
        QString left = names.join(QStringLiteral(", "));
        if (!o.valueName().isEmpty())
            left += QStringLiteral(" <%1>").arg(o.valueName());
        // Example: "--system <CONN>" is 15 characters, which is below the floor of 24. So every
        // description starts after 28 characters: two of indent, 24 of padded option and two of
        // gap.
        width = std::max(width, left.size());
        lines.append({left, o.description()});
    }
    QString text;
    for (const auto &[left, description] : lines)
        text += QStringLiteral("  %1  %2\n").arg(left.leftJustified(width), description);
    return text;
}

QString refusal(const QCommandLineParser &parser)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        QStringList shown;
        for (const QString &n : unknown)
            shown << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
        return QStringLiteral("未知选项：%1（见 --help）").arg(shown.join(QStringLiteral("、")));
    }
    // These match the parser's English error text. The option as the parser quoted it goes into
    // the Chinese message, and any other error gets the general line.
    static const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'"));
    static const QRegularExpression unexpected(QStringLiteral("^Unexpected value after '(.*)'"));
    if (const auto m = missing.match(parser.errorText()); m.hasMatch())
        return QStringLiteral("选项 %1 缺少取值。").arg(m.captured(1));
    if (const auto m = unexpected.match(parser.errorText()); m.hasMatch())
        return QStringLiteral("选项 %1 不带取值。").arg(m.captured(1));
    return QStringLiteral("命令行有误（见 --help）");
}

} // namespace CommandLine
