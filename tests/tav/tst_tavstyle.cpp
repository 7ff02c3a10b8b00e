/*
 * Compares the icons of the application's KxStyle with those of the style it wraps, first by
 * pixels and then by the sizes they offer. The data functions build their rows from one table of
 * standard icons. Each row creates a new KxStyle, so images decoded for an earlier row cannot hide
 * a difference.
 */
#include "hptest.h"

#include "tav/kxstyle.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>

// QTest stores column values in QVariants, which need these types declared before addColumn() and
// QFETCH can use them.
Q_DECLARE_METATYPE(QStyle::StandardPixmap)
Q_DECLARE_METATYPE(QIcon::Mode)

// The shell's standard icons decode their images only when painted; what
// they paint must be what the style's own icons paint.
class tst_TavStyle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void samePixels_data();
    void samePixels();
    void sameSizes_data();
    void sameSizes();

private:
    QStyle* base() const { return m_style->baseStyle(); }

    KxStyle* m_style = nullptr;
};

void tst_TavStyle::initTestCase()
{
    // The cast gives null if the application runs with another style; every later test goes
    // through base() and needs it.
    m_style = qobject_cast<KxStyle*>(QApplication::style());
    QVERIFY2(m_style, "the application's style is not the shell's");
}

namespace {
const struct
{
    const char* tag;
    QStyle::StandardPixmap pixmap;
} kIcons[] = {
    {"open", QStyle::SP_DialogOpenButton},
    {"save", QStyle::SP_DialogSaveButton},
    {"title-menu", QStyle::SP_TitleBarMenuButton},
    {"title-max", QStyle::SP_TitleBarMaxButton},
    {"title-normal", QStyle::SP_TitleBarNormalButton},
    {"toolbar-extension", QStyle::SP_ToolBarHorizontalExtensionButton},
};

QImage painted(const QIcon& icon, const QSize& size, QIcon::Mode mode)
{
    // Two pixels of margin on each side, so a 16 by 16 icon is painted into 20 by 20 and anything
    // drawn outside its rectangle shows up as a difference.
    QImage image(size + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    icon.paint(&p, QRect(QPoint(2, 2), size), Qt::AlignCenter, mode);
    return image;
}
} // namespace

void tst_TavStyle::samePixels_data()
{
    QTest::addColumn<QStyle::StandardPixmap>("pixmap");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QIcon::Mode>("mode");

    const int toolBar = QApplication::style()->pixelMetric(QStyle::PM_ToolBarIconSize);
    // Six icons, five sizes and two modes give 60 rows.
    for (const auto& icon : kIcons) {
        for (int size : {16, toolBar, 32, 48, 200}) {
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
                QTest::addRow("%s-%d-%s", icon.tag, size, mode == QIcon::Normal ? "normal" : "disabled")
                    << icon.pixmap << QSize(size, size) << mode;
            }
        }
    }
}

void tst_TavStyle::samePixels()
{
    QFETCH(QStyle::StandardPixmap, pixmap);
    QFETCH(QSize, size);
    QFETCH(QIcon::Mode, mode);

    // A fresh style: its icons have decoded nothing yet.
    KxStyle fresh(QStyleFactory::create(base()->objectName()));
    const QIcon ours = fresh.standardIcon(pixmap);
    const QIcon theirs = base()->standardIcon(pixmap);
    QCOMPARE(ours.isNull(), theirs.isNull());
    QCOMPARE(ours.actualSize(size, mode), theirs.actualSize(size, mode));
    QCOMPARE(ours.pixmap(size, mode).toImage(), theirs.pixmap(size, mode).toImage());
    QCOMPARE(painted(ours, size, mode), painted(theirs, size, mode));
}

void tst_TavStyle::sameSizes_data()
{
    QTest::addColumn<QStyle::StandardPixmap>("pixmap");
    for (const auto& icon : kIcons)
        QTest::newRow(icon.tag) << icon.pixmap;
}

void tst_TavStyle::sameSizes()
{
    QFETCH(QStyle::StandardPixmap, pixmap);
    // Asked before anything is painted, so the sizes must be known without decoding.
    KxStyle fresh(QStyleFactory::create(base()->objectName()));
    QCOMPARE(fresh.standardIcon(pixmap).availableSizes(), base()->standardIcon(pixmap).availableSizes());
}

HP_TEST_MAIN(tst_TavStyle)
#include "tst_tavstyle.moc"
