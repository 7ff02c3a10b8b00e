/*
 * Runs KSkivDeskWindow in the test's own process and the staged skivdesk program as a child, with
 * the client's settings file as the common ground. The in-process tests make a client through
 * driftcase_create_client, put a window on it and find the window's widgets by object name. Login
 * state reaches the label in two ways: by rewriting the settings file, which is waited for, and by
 * the login window, whose effect is expected at once. The child process is judged only by what it
 * leaves in the file.
 */
#include "hptest.h"

#include "kskivdeskwindow.h"

#include "driftcase/driftcase.h"
#include "driftcase/kskivclient.h"

#include "skivfixture.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

namespace {

using skivtest::settingsPath;
using skivtest::visibleLoginWindow;

// A new QSettings object for each call, so that polling reads what the other process has written;
// without the file or the key the result is empty.
QString recordedAppPath()
{
    return QSettings(settingsPath(), QSettings::IniFormat).value(QStringLiteral("apppath")).toString();
}

} // namespace

class tst_SkivDesk : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Gone before the test makes its client, so a login left by an earlier test is not picked
        // up.
        QFile::remove(settingsPath());
        m_owner.reset(new QObject);
    }
    void cleanup() { m_owner.reset(); }

    void showsLoginFromSettings_data()
    {
        QTest::addColumn<QByteArray>("userInfo");
        QTest::addColumn<QString>("text");
        QTest::newRow("named") << QByteArray("\"{\\\"name\\\":\\\"Ann\\\"}\"") << "Logged in as Ann.";
        // The four backslashes in the file become two when the INI value is unquoted and one when
        // the JSON is read.
        QTest::newRow("quotes-backslashes") << QByteArray("\"{\\\"name\\\":\\\"O'B \\\\\\\\ <b>x</b>\\\"}\"")
                                            << "Logged in as O'B \\ <b>x</b>.";
        QTest::newRow("not-json") << QByteArray("someone") << "Logged in.";
    }
    void showsLoginFromSettings()
    {
        QFETCH(QByteArray, userInfo);
        QFETCH(QString, text);
        KSkivClient* client = driftcase_create_client(m_owner.get());
        KSkivDeskWindow window(client);
        auto* state = window.findChild<QLabel*>(QStringLiteral("state"));
        QCOMPARE(state->text(), QStringLiteral("Nobody is logged in."));

        // Written only after the window stands, so the label can change only if the client notices
        // the file.
        QVERIFY(hptest::writeFile(settingsPath(), "[login]\nlogined=1\nvrdskey=00ff\nuserinfo=" + userInfo + "\n"));
        QTRY_COMPARE(state->text(), text);
        QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("login"))->isEnabled());
        QVERIFY(hptest::writeFile(settingsPath(), "[General]\n"));
        QTRY_COMPARE(state->text(), QStringLiteral("Nobody is logged in."));
    }

    void buttons()
    {
        KSkivClient* client = driftcase_create_client(m_owner.get());
        KSkivDeskWindow window(client);
        auto* state = window.findChild<QLabel*>(QStringLiteral("state"));
        auto* login = window.findChild<QPushButton*>(QStringLiteral("login"));
        auto* logout = window.findChild<QPushButton*>(QStringLiteral("logout"));
        QVERIFY(!logout->isEnabled());

        QTest::mouseClick(login, Qt::LeftButton);
        QWidget* loginWindow = visibleLoginWindow();
        QVERIFY2(loginWindow, "the login button showed no login window");
        loginWindow->findChild<QLineEdit*>(QStringLiteral("userName"))->setText(QStringLiteral("Ann"));
        QTest::mouseClick(loginWindow->findChild<QPushButton*>(QStringLiteral("login")), Qt::LeftButton);
        QCOMPARE(state->text(), QStringLiteral("Logged in as Ann."));

        QTest::mouseClick(logout, Qt::LeftButton);
        QCOMPARE(state->text(), QStringLiteral("Nobody is logged in."));
        QVERIFY(!client->activeLoginInfoCache().logined());
    }

    void executableRecordsItsPath()
    {
        const QString program = hptest::stagedAppDir() + QStringLiteral("/skivdesk");
        QVERIFY2(QFileInfo::exists(program), qPrintable(program));
        QProcess desk;
        desk.start(program, QStringList());
        QVERIFY2(desk.waitForStarted(), qPrintable(desk.errorString()));
        QTRY_COMPARE_WITH_TIMEOUT(recordedAppPath(), QFileInfo(program).canonicalFilePath(), 10000);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(settingsPath()).constData(), &st), 0);
        // The mask drops the file type: 0100600 becomes 0600, readable and writable by the owner
        // alone.
        QCOMPARE(int(st.st_mode & 07777), 0600);
        desk.kill();
        desk.waitForFinished();
    }

private:
    std::unique_ptr<QObject> m_owner;
};

HP_TEST_MAIN(tst_SkivDesk)
#include "tst_skivdesk.moc"
