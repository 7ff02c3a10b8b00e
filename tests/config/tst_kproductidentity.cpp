/*
 * Checks the product version, the channel identifier and the bundled PNG resource against fixed
 * values. The data rows hold the content of a settings file; the test writes it into a temporary
 * application folder, which AppDirScope makes the process's folder for one row, and calls the
 * function under test. The resource test changes the process-wide resource registration and puts
 * it back.
 */
#include "hptest.h"

#include "config/kproductidentity.h"

#include "tav/tav.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

// Gives the test its own application folder and restores the process's one.
class AppDirScope
{
public:
    AppDirScope() { tav::setApplicationDirPathForTesting(m_dir.path()); }
    // The body runs before m_dir is destroyed, so the process has left the temporary folder by the
    // time it is deleted.
    ~AppDirScope() { tav::setApplicationDirPathForTesting(hptest::appDir()); }
    bool isValid() const { return m_dir.isValid(); }
    bool write(const QString& relative, const QByteArray& content) const
    {
        return hptest::writeFile(m_dir.path() + QLatin1Char('/') + relative, content);
    }

private:
    QTemporaryDir m_dir;
};

class tst_KProductIdentity : public QObject
{
    Q_OBJECT

private slots:
    void productVersion_data();
    void productVersion();
    void channelIdFor_data();
    void channelIdFor();
    void channelId_data();
    void channelId();
    void resources();
};

void tst_KProductIdentity::productVersion_data()
{
    QTest::addColumn<QByteArray>("setupCfg");  // null: no file
    QTest::addColumn<QString>("version");

    QTest::newRow("four-parts")
        << QByteArray("[Version]\nMajorVersion=2\nFirstVersion=5\nSecondVersion=0\nVersion=4567\n") << "2.5.0.4567";
    // A missing part leaves an empty string but keeps its dot: three empty parts and 4567 give
    // "...4567".
    QTest::newRow("only-version") << QByteArray("[Version]\nVersion=4567\n") << "...4567";
    QTest::newRow("crlf-and-key-order")
        << QByteArray("[Version]\r\nVersion=9\r\nSecondVersion=3\r\nFirstVersion=2\r\nMajorVersion=1\r\n")
        << "1.2.3.9";
    QTest::newRow("no-file") << QByteArray() << "...";
    QTest::newRow("no-version-section") << QByteArray("[Product]\nMajorVersion=2\n") << "...";
    // The length is given because the data holds two zero bytes: 8 signature bytes, 2 zeros and 7
    // letters make 17. Without it the array would end at the first zero.
    QTest::newRow("not-an-ini-file") << QByteArray("\x89PNG\r\n\x1a\n\0\0garbage", 17) << "...";
}

void tst_KProductIdentity::productVersion()
{
    QFETCH(QByteArray, setupCfg);
    QFETCH(QString, version);

    AppDirScope app;
    QVERIFY(app.isValid());
    if (!setupCfg.isNull())
        QVERIFY(app.write(QStringLiteral("cfgs/setup.cfg"), setupCfg));
    // The leading :: reaches the free function; the bare name would find this test method instead.
    QCOMPARE(::productVersion(), version);
}

void tst_KProductIdentity::channelIdFor_data()
{
    QTest::addColumn<QString>("detail");
    QTest::addColumn<int>("versionType");
    QTest::addColumn<QString>("channel");

    QTest::newRow("type-0") << QString() << 0 << "00001.00000002";
    QTest::newRow("type-1") << QString() << 1 << "00001.00000001";
    QTest::newRow("type-2") << QString() << 2 << "00001.00000000";
    QTest::newRow("type-3") << QString() << 3 << "00001.00000003";
    QTest::newRow("type-4") << QString() << 4 << "00001.00000004";
    // Numbers outside 0 to 4 get the same identifier as type 2.
    QTest::newRow("type-5") << QString() << 5 << "00001.00000000";
    QTest::newRow("type-minus-1") << QString() << -1 << "00001.00000000";
    // A detail that is not empty is returned as it stands, blanks included, and the version type
    // no longer counts.
    QTest::newRow("detail-wins") << "12345.00000077" << 0 << "12345.00000077";
    QTest::newRow("detail-unchanged") << " any text " << 3 << " any text ";
}

void tst_KProductIdentity::channelIdFor()
{
    QFETCH(QString, detail);
    QFETCH(int, versionType);
    QFETCH(QString, channel);

    QCOMPARE(::channelIdFor(detail, versionType), channel);
}

// Through the shell's product settings file.
void tst_KProductIdentity::channelId_data()
{
    QTest::addColumn<QByteArray>("oemIni");  // null: no file
    QTest::addColumn<QString>("channel");

    // The detail wins over VersionType=3, which alone would give 00001.00000003.
    QTest::newRow("collected-detail")
        << QByteArray("[CollectDetail]\n2=12345.00000077\n[Product]\nVersionType=3\n") << "12345.00000077";
    QTest::newRow("version-type-0") << QByteArray("[Product]\nVersionType=0\n") << "00001.00000002";
    QTest::newRow("version-type-4") << QByteArray("[Product]\nVersionType=4\n") << "00001.00000004";
    QTest::newRow("no-file") << QByteArray() << "00001.00000000";
}

void tst_KProductIdentity::channelId()
{
    QFETCH(QByteArray, oemIni);
    QFETCH(QString, channel);

    AppDirScope app;
    QVERIFY(app.isValid());
    if (!oemIni.isNull())
        QVERIFY(app.write(QStringLiteral("cfgs/oem.ini"), oemIni));
    QCOMPARE(::channelId(), channel);
}

void tst_KProductIdentity::resources()
{
    const QString path = QStringLiteral(":/latestversion.png");
    QFile png(path);
    QVERIFY2(png.open(QIODevice::ReadOnly), qPrintable(png.errorString()));
    QCOMPARE(png.size(), qint64(3468));
    // These eight bytes are the PNG signature; the decoding check below also covers the rest of
    // the image.
    QCOMPARE(png.read(8), QByteArray("\x89PNG\r\n\x1a\n"));
    png.close();
    QVERIFY(!QImage(path).isNull());

    // What the library's unload does; then back for the rest of the process.
    Q_CLEANUP_RESOURCE(homepage);
    QVERIFY2(!QFile::exists(path), qPrintable(QStringLiteral("still there: ") + path));
    Q_INIT_RESOURCE(homepage);
    QVERIFY2(QFile::exists(path), qPrintable(QStringLiteral("missing: ") + path));
}

HP_TEST_MAIN(tst_KProductIdentity)
#include "tst_kproductidentity.moc"
