/*
 * Declares the page widget that ties the pager, the dots and two buttons together. The
 * forward-declared types appear here only as pointers or references, so their headers are not
 * needed.
 */
#pragma once

#include <QWidget>

class ProviderContainer;
class QLabel;
class QPushButton;
class SlidePager;
class PageDots;

// The first-run introduction: four slides; skipping or finishing stores the onboarding flag.
class OnboardingPage : public QWidget
{
    Q_OBJECT
public:
    explicit OnboardingPage(ProviderContainer &container, QWidget *parent = nullptr);

    int currentIndex() const;
    static constexpr int kSlideCount = 4;

    void next();
    void complete();

private:
    struct SlideTexts
    {
        QLabel *title;
        QLabel *body;
    };

    void render();

    // Held by reference, so the container must outlive the page.
    ProviderContainer &m_container;
    SlidePager *m_pager;
    PageDots *m_dots;
    QPushButton *m_skip;
    QPushButton *m_next;
    QList<SlideTexts> m_slides;
    bool m_completing = false;
};
