// The shell's last resort: an error a handler lets out is shown in the
// user's words and the program, its windows and their typed work go on.
#include "shellapplication.h"

#include "kit/kderror.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
// Every text handed to the error shower, in order; each row clears it first, so the counts below
// belong to that row alone.
QStringList shown;
}

class TestShellApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set once before any row runs, so each error that escapes a handler lands in `shown`
        // rather than in a dialog that would stop the test.
        ShellApplication::setErrorShower([](const QString &text) { shown << text; });
    }

    void escapedErrorIsShownAndTheWindowStays_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("database") << 0 << u"数据库连接已断开：server closed the connection unexpectedly"_s;
        QTest::newRow("other") << 1 << u"操作未能完成：bad thing"_s;
    }

    void escapedErrorIsShownAndTheWindowStays()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        shown.clear();
        QWidget window;
        auto *typed = new QLineEdit(&window);
        auto *save = new QPushButton(u"保存"_s, &window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(typed);
        layout->addWidget(save);
        int presses = 0;
        // The slot throws out of a clicked handler, so the exception leaves through Qt's event
        // delivery; the rest of the test runs only if the application catches it there.
        QObject::connect(save, &QPushButton::clicked, &window, [&] {
            ++presses;
            if (kind == 0)
                throw KdError(u"数据库连接已断开：server closed the connection unexpectedly"_s);
            throw std::runtime_error("bad thing");
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyClicks(typed, u"F2026 typed"_s);

        QTest::mouseClick(save, Qt::LeftButton);
        // One press gives one message: a KdError's own text as it stands, or a
        // std::runtime_error's what() after a fixed prefix.
        QCOMPARE(shown, QStringList{text});
        // the program goes on: the window answers and keeps what was typed
        QTest::mouseClick(save, Qt::LeftButton);
        // The second press reaching the slot shows the event loop outlived the first throw.
        QCOMPARE(presses, 2);
        QCOMPARE(shown.size(), 2);
        QVERIFY(window.isVisible());
        QCOMPARE(typed->text(), u"F2026 typed"_s);
    }
};

int main(int argc, char *argv[])
{
    ShellApplication app(argc, argv);
    TestShellApplication tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_shellapplication.moc"
