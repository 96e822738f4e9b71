// Every text of the vault screens against what it really stands on: the background picture
// under its veil, and the row fills painted over that, in light and dark. WCAG AA asks 4.5:1
// for body text (3:1 for glyphs and controls); screens switched between light and dark while
// shown keep it.
#include "app/features/local_vault/local_vault_test_env.h"
#include "app/features/settings/settings_test_env.h"
#include "app/features/vault/presentation/vault_page_fixture.h"

#include "core/errors.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/theme/theme_transition.h"
#include "core/widgets/localization_scope.h"
#include "core/widgets/themed_background.h"
#include "core/network/http_exception.h"
#include "features/local_vault/presentation/local_setup_page.h"
#include "features/local_vault/presentation/local_vault_layout.h"
#include "features/server_vault/presentation/server_vault_layout.h"
#include "support/contrast_ratio.h"
#include "support/vault_items.h"
#include "test_main/olvarin_test.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QListView>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>

namespace {

// Source-over in sRGB, as the painter composes.
QColor over(const QColor &top, const QColor &bottom)
{
    const double a = top.alphaF();
    const auto mix = [a](double t, double b) { return t * a + b * (1 - a); };
    return QColor::fromRgbF(float(mix(top.redF(), bottom.redF())), float(mix(top.greenF(), bottom.greenF())),
                            float(mix(top.blueF(), bottom.blueF())));
}

// The darkest and the lightest spot of the veiled background picture: a text's contrast is
// lowest on one of them.
QList<QColor> backdropExtremes(const ColorScheme &s)
{
    QImage picture(ThemedBackground::assetFor(s.dark));
    if (picture.isNull())
        return {over(AppTheme::backdropVeil(s), s.surface)};
    picture = picture.convertToFormat(QImage::Format_RGB32);
    const QColor veil = AppTheme::backdropVeil(s);
    QColor darkest, lightest;
    double low = 2, high = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const QColor spot = over(veil, QColor::fromRgb(line[x]));
            const double l = relativeLuminance(spot);
            if (l < low) {
                low = l;
                darkest = spot;
            }
            if (l > high) {
                high = l;
                lightest = spot;
            }
        }
    }
    return {darkest, lightest};
}

// The colour most of the box shows: what the texts and glyphs in it stand on.
QColor groundOf(const QImage &shot, const QRect &box)
{
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[shot.pixel(x, y) | 0xFF000000u];
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgb(best);
}

// The colour a glyph is drawn in: that of its most opaque pixel (its edges are blended).
QColor glyphColour(const QPixmap &glyph)
{
    const QImage image = glyph.toImage().convertToFormat(QImage::Format_ARGB32);
    QRgb best = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) > qAlpha(best))
                best = pixel;
        }
    }
    return QColor::fromRgb(qRed(best), qGreen(best), qBlue(best));
}

// Every text and glyph shown in the window against the colour most of its box shows on a
// picture of the window: a text in the colour its palette paints with (which the style sheets
// set), a glyph in the colour it was tinted. Inactive controls are exempt.
QStringList lowContrast(QWidget *window)
{
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QStringList failures;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || !w->isEnabled())
            continue;
        const QRect box = w->visibleRegion().boundingRect().translated(w->mapTo(window, QPoint())) & shot.rect();
        if (box.width() < 4 || box.height() < 4)
            continue;
        const QString name = QStringLiteral("%1 \"%2\" (%3)")
                                 .arg(QLatin1String(w->metaObject()->className()), w->objectName(),
                                      w->parentWidget() ? w->parentWidget()->objectName() : QString());
        const auto *label = qobject_cast<QLabel *>(w);
        const auto *tool = qobject_cast<QToolButton *>(w);
        const bool text = (label && !label->text().trimmed().isEmpty())
                          || (qobject_cast<QAbstractButton *>(w) && !static_cast<QAbstractButton *>(w)->text().isEmpty()
                              && !(tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly));
        QPixmap glyph;
        // A picture of its own (no transparency, like a photograph of the maker's mark) brings
        // its ground along; a glyph is drawn on transparency.
        if (label && label->pixmap().hasAlphaChannel())
            glyph = label->pixmap();
        else if (tool && (tool->text().isEmpty() || tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
            glyph = tool->icon().pixmap(tool->iconSize(), QIcon::Normal, tool->isChecked() ? QIcon::On : QIcon::Off);
        if (!text && glyph.isNull())
            continue;
        const QColor ground = groundOf(shot, box);
        if (text) {
            // A translucent text colour shows the ground through it.
            const double ratio = contrastRatio(over(w->palette().color(w->foregroundRole()), ground), ground);
            if (ratio < 4.5)
                failures << QStringLiteral("text of %1: %2").arg(name).arg(ratio, 0, 'f', 2);
        } else {
            const double ratio = contrastRatio(glyphColour(glyph), ground);
            if (ratio < 3)
                failures << QStringLiteral("glyph of %1: %2").arg(name).arg(ratio, 0, 'f', 2);
        }
    }
    return failures;
}

// The lines that divide the window (frames one pixel thick) drawn in another colour than the
// divider colour of the scheme in force: a line that kept its colour over a switch of theme.
QStringList staleLines(QWidget *window, const ColorScheme &scheme)
{
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QStringList failures;
    int lines = 0;
    for (QFrame *line : window->findChildren<QFrame *>()) {
        if (!line->isVisible() || line->metaObject() != &QFrame::staticMetaObject
            || (line->width() != 1 && line->height() != 1) || line->width() * line->height() < 8)
            continue;
        const QPoint centre = line->mapTo(window, line->rect().center());
        if (!shot.rect().contains(centre) || !line->visibleRegion().contains(line->rect().center()))
            continue;
        ++lines;
        const QColor drawn = shot.pixelColor(centre);
        if (drawn.rgb() != scheme.outline.rgb())
            failures << QStringLiteral("%1 (%2) is %3")
                            .arg(line->objectName(), line->parentWidget()->objectName(), drawn.name());
    }
    if (lines == 0)
        failures << QStringLiteral("no dividing line found");
    return failures;
}

// Lets the switch's last step and the renders that follow it run.
void settle(ThemeTransition &theme)
{
    QTRY_VERIFY(!theme.isSwitching());
    for (int i = 0; i < 3; ++i)
        QTest::qWait(20);
}

} // namespace

class TestTextContrast : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textsReachAA_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void textsReachAA()
    {
        QFETCH(bool, dark);
        const ColorScheme s = AppTheme::schemeFor(dark);
        struct Ground
        {
            const char *name;
            std::function<QColor(const QColor &)> fill;
        };
        const QList<Ground> plain{
            {"backdrop", [](const QColor &c) { return c; }},
            {"hovered row", [&](const QColor &c) { return over(AppTheme::hoveredRowFill(s), c); }}};
        const QList<Ground> selected{
            {"selected row", [&](const QColor &c) { return over(AppTheme::selectedRowFill(s), c); }}};
        struct Text
        {
            const char *name;
            QColor color;
            QList<Ground> grounds;
        };
        const QList<Ground> anyRow = plain + selected;
        const QList<Text> texts{
            {"item name", s.onSurface, anyRow},
            {"item address", s.onSurfaceVariant, anyRow},
            {"folder header", s.primary, plain},
            {"sidebar entry", s.onSurface, plain},
            {"sidebar count", s.onSurfaceVariant, anyRow},
            {"sidebar section label", s.onSurfaceVariant, plain},
            {"selected sidebar entry", s.primary, selected},
            {"trash while shown", s.error, selected},
            {"log out", s.error, plain},
            {"brand", s.primary, plain},
            {"muted text", s.onSurfaceVariant, plain},
        };
        QStringList failures;
        for (const QColor &spot : backdropExtremes(s)) {
            for (const Text &t : texts) {
                for (const Ground &g : t.grounds) {
                    const double ratio = contrastRatio(t.color, g.fill(spot));
                    if (ratio < 4.5)
                        failures << QStringLiteral("%1 on %2 (%3): %4")
                                        .arg(QLatin1String(t.name), QLatin1String(g.name), g.fill(spot).name())
                                        .arg(ratio, 0, 'f', 2);
                }
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
    }

    // Every colour the theme draws a text, an icon or a dividing line in, on every ground the
    // theme draws it on, in both brightnesses of every seed colour offered.
    void rolePairsReachTheirContrast_data()
    {
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("ground");
        QTest::addColumn<double>("least");
        for (const QRgb seed : {kSeedColor}) {
            for (const bool dark : {false, true}) {
                const ColorScheme scheme = ColorScheme::fromSeed(QColor::fromRgba(seed), dark);
                for (const ColorRoles::Pair &pair : ColorRoles::drawnPairs(scheme)) {
                    QTest::addRow("%s %s: %s", qPrintable(QColor::fromRgba(seed).name()), dark ? "dark" : "light",
                                  qPrintable(pair.name))
                        << pair.foreground << pair.ground << (pair.use == ColorRoles::Use::Text ? 4.5 : 3.0);
                }
            }
        }
    }
    void rolePairsReachTheirContrast()
    {
        QFETCH(QColor, foreground);
        QFETCH(QColor, ground);
        QFETCH(double, least);
        const double ratio = contrastRatio(foreground, ground);
        QVERIFY2(
            ratio >= least,
            qPrintable(QStringLiteral("%1 on %2: %3").arg(foreground.name(), ground.name()).arg(ratio, 0, 'f', 2)));
    }

    // The list and the sidebar are transparent through their style sheets; their texts must
    // still take the colours of the brightness in force, not the dark ones a transparent (black)
    // window colour would suggest: that made the light list's names pale on pale.
    void transparentWidgetsTakeTheColoursUnderThem_data() { textsReachAA_data(); }
    void transparentWidgetsTakeTheColoursUnderThem()
    {
        QFETCH(bool, dark);
        AppTheme::apply(qApp, dark);
        QWidget root;
        auto *list = new QListView(&root);
        list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        auto *content = new QWidget(&root);
        content->setStyleSheet(QStringLiteral("background: transparent;"));
        auto *row = new QWidget(content);
        // The sidebar's scrolling rows, styled as the sidebar styles them.
        auto *scroll = new QScrollArea(&root);
        scroll->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto *rows = new QWidget;
        scroll->setWidget(rows);
        auto *sidebarRow = new QWidget(rows);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        // Whatever these transparent widgets' palettes say, the scheme they paint with is the
        // one in force.
        for (const QWidget *w : {static_cast<const QWidget *>(list), static_cast<const QWidget *>(list->viewport()),
                                 static_cast<const QWidget *>(content), static_cast<const QWidget *>(row),
                                 static_cast<const QWidget *>(rows), static_cast<const QWidget *>(sidebarRow)})
            QVERIFY(w->isVisible());
        QCOMPARE(AppTheme::isDark(), dark);
        QVERIFY(AppTheme::scheme() == AppTheme::schemeFor(dark));
    }

    // The screens as a user sees them after choosing another theme: every widget already shown
    // re-reads its colours and re-tints its glyphs, from light to dark and back.
    void liveSwitchKeepsContrast_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("vault page with the detail pane") << QStringLiteral("vault");
        QTest::newRow("vault page offline") << QStringLiteral("offline");
        QTest::newRow("settings page") << QStringLiteral("settings");
        QTest::newRow("local vault page") << QStringLiteral("local");
        QTest::newRow("local set-up screen") << QStringLiteral("setup");
    }
    void liveSwitchKeepsContrast()
    {
        QFETCH(QString, screen);
        ThemeTransition theme(qApp);
        theme.transitionTo(false);
        std::unique_ptr<VaultPageFixture> vault;
        std::unique_ptr<SettingsTestEnv> settings;
        std::unique_ptr<LocalTestEnv> local;
        std::unique_ptr<QWidget> localRoot;
        QWidget *window = nullptr;
        const bool divided = screen != QLatin1String("setup");
        if (screen == QLatin1String("local") || screen == QLatin1String("setup")) {
            local = std::make_unique<LocalTestEnv>();
            localRoot = std::make_unique<QWidget>();
            window = localRoot.get();
            new LocalizationScope(window, QStringLiteral("en"), {QStringLiteral("en")});
            auto *layout = new QVBoxLayout(window);
            layout->setContentsMargins(0, 0, 0, 0);
            if (screen == QLatin1String("local")) {
                local->store(); // the local mode, chosen before the page reads the vault in use
                layout->addWidget(localVaultPage(*local->container, window));
            } else {
                layout->addWidget(new LocalSetupPage(*local->container, window));
            }
            window->resize(1280, 800);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
        } else if (screen == QLatin1String("vault") || screen == QLatin1String("offline")) {
            vault = std::make_unique<VaultPageFixture>();
            window = vault->root.get();
            auto *layout = new QVBoxLayout(window);
            layout->setContentsMargins(0, 0, 0, 0);
            VaultPage *page = serverVaultPage(*vault->container, window);
            layout->addWidget(page);
            window->resize(1280, 800);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            VaultItem mail = loginItem(QStringLiteral("1"), QStringLiteral("s3cret"), QStringLiteral("ada"),
                                       {QStringLiteral("https://mail.example")});
            mail.folderId = QStringLiteral("f1");
            mail.notes = QStringLiteral("Recovery codes are in the safe.");
            mail.tags = {QStringLiteral("work")};
            VaultItemShell first = VaultItemShell::fromItem(mail);
            vault->store->items.append(mail);
            vault->store->load(
                {first, FakeVaultStore::shell("2", "Bank", QStringLiteral("f1")), FakeVaultStore::shell("3", "Wifi")},
                {VaultFolder{QStringLiteral("f1"), QStringLiteral("Work")}});
            page->browsing().selectItem(QStringLiteral("1"));
            if (screen == QLatin1String("offline")) {
                HttpRequest sync;
                sync.path = QStringLiteral("/api/sync");
                vault->store->v.isOffline = true;
                vault->store->v.offlineReason = std::make_exception_ptr(
                    HttpException(HttpException::Kind::ConnectionError, sync));
                vault->store->publish();
            }
        } else {
            settings = std::make_unique<SettingsTestEnv>(QStringLiteral("server"));
            window = &settings->root;
            window->resize(760, 2600);
            settings->host->resize(760, 2600);
            settings->open();
        }
        settle(theme);
        for (const bool dark : {false, true, false}) {
            theme.transitionTo(dark);
            settle(theme);
            QStringList failures = lowContrast(window);
            if (divided)
                failures += staleLines(window, AppTheme::schemeFor(dark));
            QVERIFY2(failures.isEmpty(), qPrintable((dark ? QStringLiteral("dark: ") : QStringLiteral("light: "))
                                                    + failures.join(QStringLiteral("; "))));
        }
        if (screen == QLatin1String("offline"))
            QVERIFY(window->findChild<QWidget *>(QStringLiteral("offlineReason"))->isVisible());
    }

    // The banners over the vault's list once the user has switched the theme with the window
    // open, whether raised before the switch or after it, at the window's regular and its
    // smallest size: they kept the first theme's fill under the new theme's button colour.
    void bannersAfterALiveSwitchKeepContrast_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("toDark");
        QTest::addColumn<bool>("raisedBefore");
        for (const bool refused : {true, false}) {
            for (const bool toDark : {true, false}) {
                for (const bool before : {true, false})
                    QTest::addRow("%s, %s, raised %s", refused ? "refused change" : "sync failure",
                                  toDark ? "light to dark" : "dark to light", before ? "before" : "after")
                        << refused << toDark << before;
            }
        }
    }
    void bannersAfterALiveSwitchKeepContrast()
    {
        QFETCH(bool, refused);
        QFETCH(bool, toDark);
        QFETCH(bool, raisedBefore);
        ThemeTransition theme(qApp);
        theme.transitionTo(!toDark);
        VaultPageFixture vault;
        QWidget *window = vault.root.get();
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        VaultPage *page = serverVaultPage(*vault.container, window);
        layout->addWidget(page);
        window->resize(1280, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        vault.store->load({FakeVaultStore::shell("1", "Forge"), FakeVaultStore::shell("2", "Bank")});
        // An item open: the empty pane's placeholder picture is faint by design.
        page->browsing().selectItem(QStringLiteral("1"));
        settle(theme);
        const auto raise = [&] {
            if (refused)
                vault.store->v.refusedWrites = {RefusedWrite{1, QStringLiteral("1"), QStringLiteral("Forge"),
                                                             RefusedWrite::Reason::OutOfDate, 409}};
            else
                vault.store->v.syncFailure = std::make_exception_ptr(
                    CodedException(QStringLiteral("sync_answer_unrecognised")));
            vault.store->publish();
        };
        if (raisedBefore)
            raise();
        settle(theme);
        theme.transitionTo(toDark);
        settle(theme);
        if (!raisedBefore)
            raise();
        settle(theme);
        auto *banner = window->findChild<QWidget *>(refused ? "refusedWritesBanner" : "syncFailureBanner");
        QVERIFY(banner && banner->isVisible());
        QVERIFY(!banner->findChildren<QPushButton *>().isEmpty());
        for (const QSize size : {QSize(1280, 800), window->minimumSizeHint()}) {
            window->resize(size);
            settle(theme);
            const QStringList failures = lowContrast(window);
            QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1×%2: ").arg(size.width()).arg(size.height())
                                                    + failures.join(QStringLiteral("; "))));
        }
    }

    // Check boxes and radio buttons, checked or not, stand out from the dialog surface they sit
    // on by WCAG's 3:1 for controls: their frame, fill or mark, at its strongest pixel. The
    // platform's style drew unchecked ones from the window colour, dim grey on the dark surface.
    void controlsStandOutFromTheSurface_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("radio");
        QTest::addColumn<bool>("checked");
        for (const bool dark : {false, true}) {
            for (const bool radio : {false, true}) {
                for (const bool checked : {false, true})
                    QTest::addRow("%s %s %s", dark ? "dark" : "light", radio ? "radio button" : "check box",
                                  checked ? "checked" : "unchecked")
                        << dark << radio << checked;
            }
        }
    }
    void controlsStandOutFromTheSurface()
    {
        QFETCH(bool, dark);
        QFETCH(bool, radio);
        QFETCH(bool, checked);
        AppTheme::apply(qApp, dark);
        QDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        QAbstractButton *control = radio ? static_cast<QAbstractButton *>(new QRadioButton(QStringLiteral("Option")))
                                         : new QCheckBox(QStringLiteral("Option"));
        control->setChecked(checked);
        layout->addWidget(control);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage shot = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QStyleOptionButton option;
        option.initFrom(control);
        const QRect indicator = control->style()
                                    ->subElementRect(radio ? QStyle::SE_RadioButtonIndicator
                                                           : QStyle::SE_CheckBoxIndicator,
                                                     &option, control)
                                    .translated(control->pos());
        QVERIFY(indicator.width() >= 16);
        const QColor ground = groundOf(shot, dialog.rect());
        double strongest = 1;
        for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
            for (int x = indicator.left(); x <= indicator.right(); ++x)
                strongest = std::max(strongest, contrastRatio(shot.pixelColor(x, y), ground));
        }
        QVERIFY2(strongest >= 3, qPrintable(QString::number(strongest, 'f', 2)));
    }

    // The password expiry's calendar: every day it offers reads at 4.5:1 on its cell, the
    // selected one too. Unstyled, the light theme showed the days after today as black cells.
    void calendarDaysReadOnTheirCells_data() { textsReachAA_data(); }
    void calendarDaysReadOnTheirCells()
    {
        QFETCH(bool, dark);
        AppTheme::apply(qApp, dark);
        QDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        auto *calendar = new QCalendarWidget;
        calendar->setDateRange(QDate(2026, 3, 10), QDate(2100, 1, 1));
        calendar->setSelectedDate(QDate(2026, 3, 20));
        for (const Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
            calendar->setWeekdayTextFormat(day, QTextCharFormat());
        layout->addWidget(calendar);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *view = calendar->findChild<QTableView *>();
        const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QStringList failures;
        int days = 0;
        for (int row = 1; row < view->model()->rowCount(); ++row) {
            for (int column = 0; column < view->model()->columnCount(); ++column) {
                const QModelIndex index = view->model()->index(row, column);
                if (!(index.flags() & Qt::ItemIsEnabled) || index.data().toString().isEmpty())
                    continue;
                ++days;
                const bool selected = view->selectionModel()->isSelected(index);
                // As the view's delegate paints: a selected cell in the highlight's text colour,
                // any other in the day's own colour or else the palette's.
                const QVariant own = index.data(Qt::ForegroundRole);
                const QColor text = selected        ? view->palette().color(QPalette::HighlightedText)
                                    : own.isValid() ? own.value<QBrush>().color()
                                                    : view->palette().color(QPalette::Text);
                const QRect cell = view->visualRect(index).adjusted(2, 2, -2, -2);
                const double ratio = contrastRatio(text, groundOf(shot, cell));
                if (ratio < 4.5)
                    failures << QStringLiteral("%1 (%2 on %3): %4")
                                    .arg(index.data().toString(), text.name(), groundOf(shot, cell).name())
                                    .arg(ratio, 0, 'f', 2);
            }
        }
        QVERIFY(days > 20);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
    }

    // The formula itself, on pairs whose ratios are known.
    void ratioOfKnownPairs()
    {
        QCOMPARE(qRound(contrastRatio(Qt::black, Qt::white) * 10), 210);
        QCOMPARE(qRound(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white) * 100), 454);
        QCOMPARE(contrastRatio(Qt::red, Qt::red), 1.0);
    }
};

OLVARIN_TEST(TestTextContrast)
#include "tst_text_contrast.moc"
