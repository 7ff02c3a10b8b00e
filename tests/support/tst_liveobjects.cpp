#include "hptest.h"

#include <QProcess>

// A class of ours, by its name.
class KForgotten : public QObject
{
    Q_OBJECT
};

// The end of a test fails when an object of ours was never destroyed,
// whatever still points at it.
class tst_LiveObjects : public QObject
{
    Q_OBJECT

private slots:
    void neverDestroyed_data();
    void neverDestroyed();
};

void tst_LiveObjects::neverDestroyed_data()
{
    QTest::addColumn<QString>("forget"); // what the child leaves behind
    QTest::addColumn<bool>("fails");

    QTest::newRow("nothing") << "" << false;
    QTest::newRow("ours") << "ours" << true;
    QTest::newRow("ours-held-by-a-static") << "held" << true;
    QTest::newRow("qt-only") << "qt" << false;
}

void tst_LiveObjects::neverDestroyed()
{
    if (hptest::isChild()) {
        const QByteArray forget = qgetenv("HP_FORGET");
        static QObject* held = nullptr;
        if (forget == "ours")
            new KForgotten;
        else if (forget == "held")
            held = new KForgotten;
        else if (forget == "qt")
            new QObject;
        Q_UNUSED(held);
        return;
    }
    QFETCH(QString, forget);
    QFETCH(bool, fails);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HP_TEST_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("HP_FORGET"), forget);
    // The leak checker would speak of the same objects, or of none.
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("neverDestroyed:") + QString::fromLatin1(QTest::currentDataTag())});
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(output.contains(QLatin1String(" 0 failed")), qPrintable(output));
    QCOMPARE(child.exitCode() != 0, fails);
    QCOMPARE(output.contains(QLatin1String("an object of class KForgotten")), fails);
}

HP_TEST_MAIN(tst_LiveObjects)
#include "tst_liveobjects.moc"
