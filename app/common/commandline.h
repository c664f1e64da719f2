#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>

class QCommandLineParser;

// The command line of the host shell and of the admin tool in the user's
// words: Qt's parser speaks English in its help and its errors.
namespace CommandLine {

// -h, --help, told in Chinese.
QCommandLineOption helpOption();

// One line for each option, then the help option's.
QString optionLines(const QList<QCommandLineOption> &options);

// Why the parser refused the command line.
QString refusal(const QCommandLineParser &parser);

} // namespace CommandLine
