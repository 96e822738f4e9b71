/*
 * Draws pairs of identical widgets side by side in one window and demands that they match pixel
 * for pixel. One widget gets its look from a shape name and the application's sheet, the other
 * from a style sheet set on it directly. Each data row gives the widget's kind, role, variant,
 * shape and the equivalent sheet, once per brightness. The theme is applied first, then both
 * widgets are built and named through the same two helpers, so the shape or the sheet is the one
 * thing that differs between them.
 */
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/theme/shapes.h"
#include "test_main/olvarin_test.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Called twice per row, so whatever is set here is the same on both widgets of a pair. The parent
// owns the result. A kind that matches none of the names, a misspelt one included, ends up as the
// progress bar at the bottom.
QWidget *newWidget(const QString &kind, QWidget *parent)
{
    if (kind == QLatin1String("frame")) {
        auto *frame = new QFrame(parent);
        frame->setAttribute(Qt::WA_StyledBackground);
        frame->setFixedSize(120, 48);
        return frame;
    }
    if (kind == QLatin1String("label"))
        return new QLabel(QStringLiteral("12"), parent);
    if (kind == QLatin1String("button")) {
        auto *button = new QPushButton(QStringLiteral("Work"), parent);
        button->setCheckable(true);
        return button;
    }
    if (kind == QLatin1String("tool")) {
        auto *button = new QToolButton(parent);
        button->setText(QStringLiteral("Personal"));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setCheckable(true);
        // The plain toggle's rule applies to the checked state, so an unchecked button would leave
        // it untested.
        button->setChecked(true);
        return button;
    }
    auto *bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setRange(0, 10);
    // Six of ten steps fill part of the bar, so both the chunk and the groove behind it show in
    // the picture. At a height of 10 the tested radius of 5px is exactly half, which makes the
    // ends fully round.
    bar->setValue(6);
    bar->setFixedSize(120, 10);
    return bar;
}

void nameRoleAndVariant(QWidget *widget, const QString &role, const QString &variant)
{
    // An empty role or variant is left unset instead of being stored as an empty name.
    if (!role.isEmpty())
        ColorRoles::setRole(widget, role.toLatin1().constData());
    if (!variant.isEmpty())
        widget->setProperty(AppTheme::kVariantProperty, variant);
    if (widget->inherits("QProgressBar"))
        ColorRoles::setTone(widget, Tone::Green);
}

} // namespace

// A shape named on a widget draws it as a sheet of the widget's own with the same rules did,
// beside the rules of its kind, variant and role that the application's sheet ties it with.
class TestShapes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Twelve cases in two brightnesses make 24 rows. A new case needs a sheet that states the
    // shape's rules in full, since that sheet is what the shape is measured against.
    void aShapeDrawsAsTheWidgetsOwnSheetDid_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("ownSheet");
        struct Case
        {
            const char *name;
            const char *kind;
            const char *role;
            const char *variant;
            const char *shape;
            const char *ownSheet;
        };
        const QList<Case> cases{
            {"card as a box", "frame", "card", "", Shapes::kBox, "border-radius: 12px;"},
            {"banner as a small box", "frame", ColorRoles::kSuccessContainer, "", Shapes::kSmallBox,
             "border-radius: 8px;"},
            {"note", "frame", ColorRoles::kSurfaceHigh, "", Shapes::kNote, "border-radius: 10px;"},
            {"count", "label", ColorRoles::kError, "", Shapes::kCount,
             "border-radius: 9px; padding: 1px 6px; font-size: 11px;"},
            {"snack", "label", ColorRoles::kInverseSurface, "", Shapes::kSnack,
             "QLabel { border-radius: 8px; padding: 12px 16px; }"},
            {"key cap", "label", ColorRoles::kSurfaceHigh, "", Shapes::kKeyCap,
             "border: 1px solid palette(mid); border-radius: 4px; padding: 2px 6px;"},
            {"filter chip", "button", "", "outlined", Shapes::kFilterChip,
             "min-height: 0; padding: 3px 10px; border-radius: 10px; font-size: 12px; font-weight: normal;"},
            {"option chip", "button", "", "", Shapes::kOptionChip,
             "QPushButton { min-height: 32px; padding: 0 12px; border-radius: 8px; }"},
            {"choice row", "button", "", "text", Shapes::kChoiceRow, "text-align: left; padding-left: 12px;"},
            {"plain toggle, on", "tool", "", "", Shapes::kPlainToggle,
             "QToolButton:checked { background: transparent; }"},
            {"switcher", "tool", "", "", Shapes::kSwitcher,
             "QToolButton { border-radius: 20px; padding: 3px 10px; font-weight: 600; font-size: 12px;"
             " background: palette(light); border: 1px solid palette(mid); }"},
            {"meter as a bar", "bar", ColorRoles::kMeter, "", Shapes::kBar,
             "QProgressBar, QProgressBar::chunk { border-radius: 5px; }"},
        };
        for (const bool dark : {false, true}) {
            for (const Case &c : cases) {
                // The brightness has no column of its own: the test reads it back from the end of
                // the row's name, as in "note, dark". Keep that word last.
                QTest::addRow("%s, %s", c.name, dark ? "dark" : "light")
                    << QString::fromLatin1(c.kind) << QString::fromLatin1(c.role) << QString::fromLatin1(c.variant)
                    << QString::fromLatin1(c.shape) << QString::fromLatin1(c.ownSheet);
            }
        }
    }
    void aShapeDrawsAsTheWidgetsOwnSheetDid()
    {
        QFETCH(QString, kind);
        QFETCH(QString, role);
        QFETCH(QString, variant);
        QFETCH(QString, shape);
        QFETCH(QString, ownSheet);
        AppTheme::apply(qApp, QByteArray(QTest::currentDataTag()).endsWith("dark"));
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        QWidget *shaped = newWidget(kind, &window);
        nameRoleAndVariant(shaped, role, variant);
        Shapes::setShape(shaped, shape.toLatin1().constData());
        QWidget *styledAlone = newWidget(kind, &window);
        nameRoleAndVariant(styledAlone, role, variant);
        styledAlone->setStyleSheet(ownSheet);
        column->addWidget(shaped);
        column->addWidget(styledAlone);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Compared before the resizing below, which gives both widgets one size and would hide a
        // difference in padding, font or minimum height.
        QCOMPARE(shaped->sizeHint(), styledAlone->sizeHint());
        // Sets a floor so that small widgets still have an area worth comparing: a hint of 25 by
        // 14 becomes 40 by 14. The frame and the bar stay at their fixed sizes, because resize()
        // keeps within a widget's minimum and maximum.
        const QSize size = styledAlone->sizeHint().expandedTo(QSize(40, 10));
        // Done after the window is shown, because the layout has by then given each widget a
        // geometry of its own choosing, and pictures of different sizes would never compare equal.
        shaped->resize(size);
        styledAlone->resize(size);
        // As the window shows them, corners included.
        QCOMPARE(window.grab(shaped->geometry()).toImage(), window.grab(styledAlone->geometry()).toImage());
    }
};

OLVARIN_TEST(TestShapes)
#include "tst_shapes.moc"
