/*
 * Lets the user shape a random password, copy it and hand it to the caller. m_options holds the
 * choices: the slider and the chips write to it and call regenerate, which draws a new m_password
 * and ends in render. render brings every widget that depends on the password, the options or the
 * copied mark up to date, while renderTexts sets the words that depend on the language alone. The
 * widgets must exist before the first render, and the catalogue may come later, as m_l is checked
 * before use. The password leaves through the copy action or passwordChosen.
 */
#include "core/widgets/password_generator_dialog.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/value_chooser.h"
#include "core/theme/shapes.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using PasswordGenerator::Strength;

constexpr int kWidth = 440;
// The bar is full from here on; more bits change the text beside it but not the bar.
constexpr double kFullBarBits = 128;
constexpr int kBarSteps = 1000;
const QChar kZeroWidthSpace(0x200B);

// Red, orange, amber, light green, green: at a tone that keeps text readable on the surface of
// each brightness.
QColor strengthColor(Strength strength, bool dark)
{
    // A starting value for the compiler's sake as well as for a value outside the enumerators;
    // each case sets its own.
    double hue = 30;
    switch (strength) {
    case Strength::VeryWeak: hue = 30; break;
    case Strength::Weak: hue = 55; break;
    case Strength::Good: hue = 80; break;
    case Strength::Strong: hue = 120; break;
    case Strength::VeryStrong: hue = 142; break;
    }
    return tonalColor(hue, 90, dark ? 75 : 45);
}

// A password has no spaces to wrap at: a break is allowed after every character instead.
QString wrappable(const QString &password)
{
    QString text;
    // Every character brings a break mark with it, so a password of 20 takes 40.
    text.reserve(password.size() * 2);
    for (const QChar c : password) {
        text += c;
        text += kZeroWidthSpace;
    }
    return text;
}

} // namespace

// The order matters: regenerate stops the timer and renders into the widgets, so both are made
// first. That first render runs before m_l is set and leaves out the translated texts, which the
// binding fills in.
PasswordGeneratorDialog::PasswordGeneratorDialog(CopyAction copy, QWidget *parent)
    : QDialog(parent), m_copy(std::move(copy))
{
    setObjectName(QStringLiteral("passwordGeneratorDialog"));
    m_copiedTimer = new QTimer(this);
    m_copiedTimer->setSingleShot(true);
    m_copiedTimer->setInterval(kCopiedMarkMs);
    // Takes the copied mark back by itself; a new password does so earlier.
    connect(m_copiedTimer, &QTimer::timeout, this, [this] { setCopied(false); });
    buildUi();
    regenerate();
    bindLocalizations(this, [this](const AppLocalizations &l) {
        // Kept as a pointer for renders that come from clicks and the timer, so the catalogue must
        // outlive its use here.
        m_l = &l;
        // Both are needed on a language change: render sets the texts that also depend on state,
        // such as the strength, the length and the copy tooltip.
        renderTexts(l);
        render();
    });
}

// The callback is tied to passwordChosen, which is emitted only by the use button, so cancelling
// does not bring it a password.
PasswordGeneratorDialog *PasswordGeneratorDialog::ask(QWidget *parent, CopyAction copy,
                                                      std::function<void(QString)> onChosen)
{
    return ValueChooser::open(new PasswordGeneratorDialog(std::move(copy), parent),
                              &PasswordGeneratorDialog::passwordChosen, std::move(onChosen));
}

void PasswordGeneratorDialog::buildUi()
{
    const ColorScheme s = AppTheme::scheme();
    const ValueChooser::Heading heading = ValueChooser::heading(this, QStringLiteral("sparkle"), 18);
    QVBoxLayout *layout = heading.column;
    m_title = heading.title;
    // The size follows the content, wider where a language's chips need it and taller when the
    // password wraps; the window manager offers no resizing and so draws no handle under the
    // buttons.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // In a vertical layout a strut sets a minimum width, here 440 − 20 − 20 = 400 pixels.
    layout->addStrut(kWidth - 20 - 20);

    auto *box = new QFrame(this);
    box->setObjectName(QStringLiteral("passwordBox"));
    Shapes::setShape(box, Shapes::kBox);
    ColorRoles::setRole(box, ColorRoles::kSurfaceHigh);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(14, 10, 6, 10);
    boxRow->setSpacing(2);
    m_passwordText = new QLabel(box);
    m_passwordText->setObjectName(QStringLiteral("password"));
    m_passwordText->setWordWrap(true);
    // It wraps in the width the other rows give; its own wish would widen a long password's dialog.
    m_passwordText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The symbols include <, > and &, which automatic detection could take for markup.
    m_passwordText->setTextFormat(Qt::PlainText);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(16);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    m_passwordText->setFont(mono);
    // Holds the row at one line of the fixed-width font at least, also while the placeholder is
    // shown.
    m_passwordText->setMinimumHeight(QFontMetrics(mono).lineSpacing());
    boxRow->addWidget(m_passwordText, 1);
    m_copyButton = new QToolButton(box);
    m_copyButton->setObjectName(QStringLiteral("copy"));
    m_copyButton->setAutoRaise(true);
    boxRow->addWidget(m_copyButton, 0, Qt::AlignVCenter);
    m_regenerateButton = new QToolButton(box);
    m_regenerateButton->setObjectName(QStringLiteral("regenerate"));
    m_regenerateButton->setAutoRaise(true);
    m_regenerateButton->setIcon(SvgIcon::icon(QStringLiteral("refresh"), s.onSurfaceVariant, 20));
    boxRow->addWidget(m_regenerateButton, 0, Qt::AlignVCenter);
    layout->addWidget(box);
    connect(m_copyButton, &QToolButton::clicked, this, &PasswordGeneratorDialog::copy);
    connect(m_regenerateButton, &QToolButton::clicked, this, &PasswordGeneratorDialog::regenerate);

    auto *strengthRow = new QHBoxLayout;
    strengthRow->setSpacing(12);
    m_strengthBar = new QProgressBar(this);
    m_strengthBar->setObjectName(QStringLiteral("strengthBar"));
    // The bar counts in thousandths of its full length, as QProgressBar takes whole numbers only.
    m_strengthBar->setRange(0, kBarSteps);
    m_strengthBar->setTextVisible(false);
    m_strengthBar->setFixedHeight(6);
    m_strengthBar->setMinimumWidth(80);
    strengthRow->addWidget(m_strengthBar, 1, Qt::AlignVCenter);
    m_strengthText = new QLabel(this);
    m_strengthText->setObjectName(QStringLiteral("strength"));
    QFont semiBold = m_strengthText->font();
    semiBold.setWeight(QFont::DemiBold);
    m_strengthText->setFont(semiBold);
    strengthRow->addWidget(m_strengthText);
    layout->addLayout(strengthRow);

    m_lengthText = new QLabel(this);
    m_lengthText->setObjectName(QStringLiteral("length"));
    // render puts the number in bold tags.
    m_lengthText->setTextFormat(Qt::RichText);
    layout->addWidget(m_lengthText);
    m_lengthSlider = new QSlider(Qt::Horizontal, this);
    m_lengthSlider->setObjectName(QStringLiteral("lengthSlider"));
    m_lengthSlider->setRange(PasswordOptions::kMinLength, PasswordOptions::kMaxLength);
    m_lengthSlider->setSingleStep(1);
    // Page keys and clicks beside the handle also move by one character, so they skip no length.
    m_lengthSlider->setPageStep(1);
    m_lengthSlider->setValue(m_options.length);
    layout->addWidget(m_lengthSlider);
    // Connected after setValue: a change signalled earlier would reach render while the chips and
    // the use button are not made yet.
    connect(m_lengthSlider, &QSlider::valueChanged, this, [this](int value) {
        m_options.length = value;
        regenerate();
    });

    auto *chips = new QHBoxLayout;
    chips->setSpacing(4);
    chips->addWidget(chip("upper", QStringLiteral("A–Z"), &PasswordOptions::upper));
    chips->addWidget(chip("lower", QStringLiteral("a–z"), &PasswordOptions::lower));
    chips->addWidget(chip("digits", QStringLiteral("0–9"), &PasswordOptions::digits));
    chips->addWidget(chip("symbols", QStringLiteral("!@#…"), &PasswordOptions::symbols));
    // Has no label until renderTexts supplies one, as its words depend on the language; the other
    // four show the characters themselves. It must stay last, since renderTexts finds it by that
    // place.
    chips->addWidget(chip("avoidAmbiguous", QString(), &PasswordOptions::avoidAmbiguous));
    chips->addStretch();
    layout->addLayout(chips);

    const ValueChooser::Foot foot = ValueChooser::foot(this, layout);
    m_cancelButton = foot.cancel;
    m_useButton = foot.use;
    connect(m_useButton, &QPushButton::clicked, this, [this] {
        if (m_password.isEmpty())
            return;
        // Copied before accept, so that nothing set off by the closing can change what is emitted.
        // Listeners get the password when the dialog is already closed.
        const QString chosen = m_password;
        accept();
        Q_EMIT passwordChosen(chosen);
    });
}

// Makes one toggle for the option that the member pointer names, so a single handler and the loop
// in render serve all the chips. Calls must follow the order of the names in renderTexts.
QPushButton *PasswordGeneratorDialog::chip(const char *objectName, const QString &label, bool PasswordOptions::*option)
{
    auto *button = new QPushButton(label, this);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setCheckable(true);
    // In a dialog push buttons are auto-default, and Enter on a focused chip would then click it.
    button->setAutoDefault(false);
    Shapes::setShape(button, Shapes::kCompactOptionChip);
    // Uses clicked rather than toggled, as render calls setChecked, which would emit toggled and
    // start another round.
    connect(button, &QPushButton::clicked, this, [this, option] {
        // The option is the reference, not the button's checked state; render sets the button to
        // match it.
        m_options.*option = !(m_options.*option);
        regenerate();
    });
    m_chips.append({button, option});
    return button;
}

void PasswordGeneratorDialog::renderTexts(const AppLocalizations &l)
{
    setWindowTitle(l.passwordGeneratorDialog());
    m_title->setText(l.passwordGeneratorDialog());
    m_regenerateButton->setToolTip(l.passwordGeneratorRegenerate());
    m_chips.last().first->setText(l.passwordGeneratorAvoidAmbiguous());
    m_cancelButton->setText(l.commonCancel());
    m_useButton->setText(l.passwordGeneratorUse());
    setAccessibleName(l.passwordGeneratorDialog());
    m_passwordText->setAccessibleName(l.passwordGeneratorPassword());
    m_copyButton->setAccessibleName(l.passwordGeneratorCopy());
    m_regenerateButton->setAccessibleName(l.passwordGeneratorRegenerate());
    m_strengthBar->setAccessibleName(l.passwordGeneratorStrength());
    m_lengthSlider->setAccessibleName(l.passwordGeneratorLength());
    // In the order in which buildUi makes the chips, as the loop below pairs them by index.
    const QList<QString> chipNames = {l.passwordGeneratorUpper(), l.passwordGeneratorLower(),
                                      l.passwordGeneratorDigits(), l.passwordGeneratorSymbols(),
                                      l.passwordGeneratorAvoidAmbiguous()};
    // value() gives an empty name for a chip beyond the list instead of failing.
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        m_chips[i].first->setAccessibleName(chipNames.value(i));
    m_cancelButton->setAccessibleName(l.commonCancel());
    m_useButton->setAccessibleName(l.passwordGeneratorUse());
}

// Every change of an option comes through here, so the password shown fits the options from which
// render works out its strength.
void PasswordGeneratorDialog::regenerate()
{
    m_password = PasswordGenerator::generate(m_options);
    // The mark belonged to the previous password. Without the stop its timeout would still fire
    // and render once more for nothing.
    m_copiedTimer->stop();
    m_copied = false;
    render();
}

void PasswordGeneratorDialog::copy()
{
    if (m_password.isEmpty())
        return;
    // Calling an empty std::function would throw.
    if (m_copy)
        m_copy(m_password);
    setCopied(true);
    // Starting a running timer begins its interval anew, so a second copy keeps the mark for the
    // full time.
    m_copiedTimer->start();
}

void PasswordGeneratorDialog::setCopied(bool copied)
{
    m_copied = copied;
    render();
}

// Sets each state from scratch and changes neither the password nor the options, so it can be
// called at any time once buildUi is done.
void PasswordGeneratorDialog::render()
{
    const ColorScheme s = AppTheme::scheme();
    // True when no class is on. The dialog stays open with a dash in place of the password, and
    // copy and use are disabled until a chip brings a class back.
    const bool empty = m_password.isEmpty();
    if (empty) {
        m_passwordText->setText(QStringLiteral("—"));
        ColorRoles::setRole(m_passwordText, ColorRoles::kMuted);
        m_passwordText->setAccessibleDescription(QString());
    } else {
        m_passwordText->setText(wrappable(m_password));
        ColorRoles::setRole(m_passwordText, nullptr);
        // The description has the password without the break marks that the label's text contains.
        m_passwordText->setAccessibleDescription(m_password);
    }

    m_copyButton->setEnabled(!empty);
    if (m_l)
        m_copyButton->setToolTip(m_copied ? m_l->passwordGeneratorCopied() : m_l->passwordGeneratorCopy());
    // The tick has the colour of the highest grade as a sign of success, whatever the strength of
    // the password.
    m_copyButton->setIcon(m_copied
                              ? SvgIcon::icon(QStringLiteral("check"), strengthColor(Strength::VeryStrong, s.dark), 20)
                              : SvgIcon::icon(QStringLiteral("copy"), s.onSurfaceVariant, 20));

    const double bits = PasswordGenerator::entropyBits(m_options, m_password);
    const QColor color = strengthColor(PasswordGenerator::strengthOf(bits), s.dark);
    // The share of 128 bits, held between 0 and 1 and scaled to 1000 steps: six unambiguous digits
    // give 6 × 3 = 18 bits, 18 / 128 = 0.1406, so the bar stands at 141. The longest passwords
    // from all classes pass 128 bits by far and would leave the range without the clamp.
    m_strengthBar->setValue(int(std::lround(std::clamp(bits / kFullBarBits, 0.0, 1.0) * kBarSteps)));
    // The grade's colour changes with the password, so the sheet is written anew at each render;
    // %1 is the track and %2 the filled part.
    m_strengthBar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border-radius: 3px; max-height: 6px; }"
                                                "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                                     .arg(s.surfaceVariant.name(), color.name()));
    if (m_l)
        m_strengthText->setText(PasswordGenerator::strengthText(m_options, m_password, *m_l));
    m_strengthText->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));

    if (m_l)
        m_lengthText->setText(m_l->passwordGeneratorLengthValue(QStringLiteral("<b>%1</b>").arg(m_options.length)));
    m_lengthSlider->setToolTip(QString::number(m_options.length));

    for (const auto &[button, option] : m_chips) {
        // Reads the option through the member pointer stored with the button.
        const bool on = m_options.*option;
        button->setChecked(on);
        button->setProperty(AppTheme::kVariantProperty, on ? QStringLiteral("tonal") : QStringLiteral("outlined"));
        button->setIcon(on ? SvgIcon::icon(QStringLiteral("check"), s.onSecondaryContainer, 14) : QIcon());
        button->setIconSize(QSize(14, 14));
        // Qt does not restyle a widget when a dynamic property changes, so the new variant would
        // not show without this.
        AppTheme::repolish(button);
    }
    m_useButton->setEnabled(!empty);
}
