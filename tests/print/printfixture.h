#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

// What a reader of the file sees: the text of a PDF file (pdftotext), or
// one member of a zip file such as an XLSX workbook (unzip -p).
inline QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    // Some CJK fonts map a few characters to their radical forms (金 as
    // U+2FA6): read them as the characters they are.
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (QChar &c : text) {
        if (c.unicode() >= 0x2F00 && c.unicode() <= 0x2FDF)
            c = QString(c).normalized(QString::NormalizationForm_KC).at(0);
    }
    return text;
}

inline QString zipMember(const QString &path, const QString &member)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, member});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
