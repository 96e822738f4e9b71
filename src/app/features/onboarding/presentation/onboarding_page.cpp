/*
 * Shows the first-run introduction as slides in a pager, with dots, a skip button and a next
 * button. The constructor builds the widgets without text, and render() writes the texts and picks
 * the label of the next button from the pager's index. A slide change is announced by the pager,
 * and that signal updates both the dots and the label. Skip, or next on the last slide, leads to
 * complete(), which stores the done flag and then invalidates onboardingDoneProvider. The page
 * does not close itself.
 */
#include "features/onboarding/presentation/onboarding_page.h"

#include "core/errors.h"
#include "core/widgets/localization_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/app_logo.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/themed_background.h"
#include "features/onboarding/domain/onboarding_done_provider.h"
#include "features/onboarding/domain/onboarding_logging.h"
#include "features/onboarding/presentation/page_dots.h"
#include "features/onboarding/presentation/slide_pager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A disc in the primary-container colour holding an outline glyph.
class GlyphDisc : public QWidget
{
public:
    GlyphDisc(const QString &glyph, QWidget *parent = nullptr) : QWidget(parent), m_glyph(glyph)
    {
        // Fixed and square, so the ellipse drawn over rect() is a circle.
        setFixedSize(96, 96);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Read at each paint, so a repaint after a theme change picks up the new colours.
        const ColorScheme scheme = AppTheme::scheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(scheme.primaryContainer);
        painter.drawEllipse(rect());
        const QPixmap glyph = SvgIcon::pixmap(m_glyph, scheme.onPrimaryContainer, 44, devicePixelRatioF());
        // Centres the 44 px glyph: (96 - 44) / 2 leaves 26 px on each side.
        painter.drawPixmap(QPoint((width() - 44) / 2, (height() - 44) / 2), glyph);
    }

private:
    QString m_glyph;
};

// Lays out one slide. The equal stretches above and below keep the group centred vertically. The
// layout makes the three widgets children of the page, which is returned without a parent for the
// caller to place.
QWidget *slidePage(QWidget *graphic, QLabel *title, QLabel *body)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(48, 0, 48, 0);
    layout->addStretch(1);
    layout->addWidget(graphic, 0, Qt::AlignHCenter);
    layout->addSpacing(32);
    title->setFont(AppTheme::headlineFont(26, QFont::Bold));
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    layout->addWidget(title);
    layout->addSpacing(14);
    ColorRoles::setRole(body, ColorRoles::kMuted);
    body->setAlignment(Qt::AlignHCenter);
    body->setWordWrap(true);
    // Works on a copy of the label's font so that only the size changes.
    QFont bodyFont = body->font();
    bodyFont.setPixelSize(15);
    body->setFont(bodyFont);
    layout->addWidget(body);
    layout->addStretch(1);
    return page;
}

} // namespace

OnboardingPage::OnboardingPage(ProviderContainer &container, QWidget *parent) : QWidget(parent), m_container(container)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 32);

    m_skip = new QPushButton;
    m_skip->setObjectName(QStringLiteral("skipButton"));
    m_skip->setProperty(AppTheme::kVariantProperty, "text");
    m_skip->setCursor(Qt::PointingHandCursor);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(m_skip);
    column->addLayout(top);

    m_pager = new SlidePager;
    // Indexed by slide. The first entry is empty because slide 0 shows the logo instead of a disc.
    // This list and the title and body lists in render() are all read up to kSlideCount - 1, so
    // they have to grow along with that count.
    const QStringList glyphs = {QString(), "shield", "swap", "shield-check"};
    for (int i = 0; i < kSlideCount; ++i) {
        QWidget *graphic = i == 0 ? static_cast<QWidget *>(new AppLogo(88)) : new GlyphDisc(glyphs[i]);
        SlideTexts texts{new QLabel, new QLabel};
        texts.title->setObjectName(QStringLiteral("slideTitle%1").arg(i));
        // The labels belong to the slide's page; these pointers are kept so that render() can set
        // their texts.
        m_slides.append(texts);
        m_pager->addPage(slidePage(graphic, texts.title, texts.body));
    }
    column->addWidget(m_pager, 1);

    m_dots = new PageDots(kSlideCount);
    column->addWidget(m_dots, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    m_next = new QPushButton;
    m_next->setObjectName(QStringLiteral("nextButton"));
    m_next->setCursor(Qt::PointingHandCursor);
    m_next->setMaximumWidth(420);
    m_next->setMinimumHeight(48);
    column->addWidget(m_next, 0, Qt::AlignHCenter);
    m_next->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ThemedBackground(content));

    connect(m_skip, &QPushButton::clicked, this, &OnboardingPage::complete);
    connect(m_next, &QPushButton::clicked, this, &OnboardingPage::next);
    // next() leaves the dots and the label alone: both follow from this signal, whatever moved the
    // pager.
    connect(m_pager, &SlidePager::currentChanged, this, [this](int index) {
        m_dots->setCurrent(index);
        render();
    });
    // Bound after everything is built, since render() uses the pager, the slide labels and both
    // buttons.
    bindLocalizations(this, [this](const AppLocalizations &) { render(); });
}

int OnboardingPage::currentIndex() const
{
    return m_pager->currentIndex();
}

void OnboardingPage::render()
{
    // Outside a localization scope there are no texts to set, so the widgets stay as they are.
    if (!LocalizationScope::find(this))
        return;
    const auto l10n = AppLocalizations::of(this);
    m_skip->setText(l10n->onboardingSkip());
    const QStringList titles = {l10n->onboardingSlide1Title(), l10n->onboardingSlide2Title(),
                                l10n->onboardingSlide3Title(), l10n->onboardingSlide4Title()};
    const QStringList bodies = {l10n->onboardingSlide1Body(), l10n->onboardingSlide2Body(),
                                l10n->onboardingSlide3Body(), l10n->onboardingSlide4Body()};
    for (int i = 0; i < kSlideCount; ++i) {
        m_slides[i].title->setText(titles[i]);
        m_slides[i].body->setText(bodies[i]);
    }
    // With four slides, indexes 0 to 2 show the "next" label and index 3 shows "get started".
    // next() makes the same comparison, so the label matches what a click does.
    m_next->setText(currentIndex() == kSlideCount - 1 ? l10n->onboardingGetStarted() : l10n->onboardingNext());
}

void OnboardingPage::next()
{
    if (currentIndex() < kSlideCount - 1)
        m_pager->animateTo(currentIndex() + 1);
    else
        complete();
}

void OnboardingPage::complete()
{
    // Skip and next can both lead here, so further clicks are ignored while the flag is being
    // written.
    if (m_completing)
        return;
    m_completing = true;
    QPointer<OnboardingPage> self(this);
    ProviderContainer *container = &m_container;
    // The lambda captures nothing and takes parameters instead. Captures would live in the
    // temporary lambda object, which is gone once this statement ends, while parameters are kept
    // in the coroutine's own frame across the await. The container comes as a plain pointer
    // because the page may be destroyed before the write ends; the container itself has to outlive
    // the task.
    [](QPointer<OnboardingPage> self, ProviderContainer *container) -> QCoro::Task<> {
        try {
            SecureStorageService &storage = container->read(secureStorageProvider);
            auto writing = storage.setOnboardingDone();
            co_await writing;
            // Only after the write has succeeded, so that the provider's next build reads the
            // stored flag and not the earlier value.
            container->invalidate(onboardingDoneProvider);
        } catch (const std::exception &e) {
            // The introduction stays so the user can try again.
            qCWarning(lcOnboarding).noquote() << "could not store the flag:" << displayTextOf(e);
        }
        // Reached after success and after a caught failure; clearing the mark is what lets a later
        // click try again.
        if (self)
            self->m_completing = false;
    }(self, container);
}
