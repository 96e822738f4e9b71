/*
 * Draws passwords from the chosen character classes and rates them by length and pool size.
 * classSets is the base for both: generate takes one character from each set and fills up from the
 * joined sets, while entropyBits uses the size of the same pool. strengthText turns the bits into
 * a label and a rounded number. Nothing is kept between calls.
 */
#include "core/widgets/password_generator.h"

#include "core/crypto/secure_random.h"
#include "l10n/app_localizations.h"

#include <cmath>
#include <utility>

namespace PasswordGenerator {

namespace {

// The second set of a pair drops the look-alikes: 24 capitals, 23 small letters and 8 digits
// remain. The 26 symbols have one form, so avoidAmbiguous does not change them.
const QString kUpper = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString kUpperUnambiguous = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ");
const QString kLower = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString kLowerUnambiguous = QStringLiteral("abcdefghjkmnpqrstuvwxyz");
const QString kDigits = QStringLiteral("0123456789");
const QString kDigitsUnambiguous = QStringLiteral("23456789");
const QString kSymbols = QStringLiteral("!@#$%^&*()-_=+[]{}|;:,.<>?");

// The set must not be empty, as there would be no index to draw.
QChar drawFrom(const QString &set, SecureRandom &random)
{
    return set.at(qsizetype(random.below(std::uint32_t(set.size()))));
}

} // namespace

QStringList classSets(const PasswordOptions &o)
{
    QStringList sets;
    if (o.upper)
        sets.append(o.avoidAmbiguous ? kUpperUnambiguous : kUpper);
    if (o.lower)
        sets.append(o.avoidAmbiguous ? kLowerUnambiguous : kLower);
    if (o.digits)
        sets.append(o.avoidAmbiguous ? kDigitsUnambiguous : kDigits);
    if (o.symbols)
        sets.append(kSymbols);
    return sets;
}

QString pool(const PasswordOptions &options)
{
    return classSets(options).join(QString());
}

QString generate(const PasswordOptions &options, SecureRandom &random)
{
    const QStringList sets = classSets(options);
    // Needed before the fill loop below, which would otherwise draw from an empty pool.
    if (sets.isEmpty())
        return QString();
    const QString all = sets.join(QString());
    QString password;
    password.reserve(options.length);
    // Four classes at most fit into kMinLength, 6. A length below the number of classes would give
    // a longer password than asked for, as this loop does not look at it.
    for (const QString &set : sets)
        password.append(drawFrom(set, random));
    while (password.size() < options.length)
        password.append(drawFrom(all, random));
    // Fisher–Yates, so that the characters drawn per class sit anywhere.
    for (qsizetype i = password.size() - 1; i >= 1; --i) {
        // The bound is i + 1 so that a character may also stay where it is; with i alone some
        // orders could never come up.
        const qsizetype j = qsizetype(random.below(std::uint32_t(i + 1)));
        std::swap(password[i], password[j]);
    }
    return password;
}

QString generate(const PasswordOptions &options)
{
    SecureRandom random;
    return generate(options, random);
}

double entropyBits(const PasswordOptions &options, const QString &password)
{
    // Also covers the case of no class, where the pool is empty and log2(0) would be minus
    // infinity.
    if (password.isEmpty())
        return 0;
    // Counts each character as drawn from the whole pool. With the default options the pool has 24
    // + 23 + 8 + 26 = 81 characters, so 20 × log2(81) is about 126.8 bits.
    return options.length * std::log2(double(pool(options).size()));
}

// A limit belongs to the higher grade: exactly 60 bits is Good, not Weak.
Strength strengthOf(double bits)
{
    if (bits < 40)
        return Strength::VeryWeak;
    if (bits < 60)
        return Strength::Weak;
    if (bits < 80)
        return Strength::Good;
    if (bits < 100)
        return Strength::Strong;
    return Strength::VeryStrong;
}

QString strengthLabel(Strength strength, const AppLocalizations &l)
{
    switch (strength) {
    case Strength::VeryWeak: return l.passwordGeneratorStrengthVeryWeak();
    case Strength::Weak: return l.passwordGeneratorStrengthWeak();
    case Strength::Good: return l.passwordGeneratorStrengthGood();
    case Strength::Strong: return l.passwordGeneratorStrengthStrong();
    case Strength::VeryStrong: return l.passwordGeneratorStrengthVeryStrong();
    }
    // Reached only by a value outside the enumerators; a new one needs its own case above.
    return QString();
}

QString strengthText(const PasswordOptions &options, const QString &password, const AppLocalizations &l)
{
    if (password.isEmpty())
        return QString();
    const double bits = entropyBits(options, password);
    // The grade comes from the unrounded bits, so 79.6 is shown as 80 but still labelled Good.
    return l.passwordGeneratorStrengthBits(strengthLabel(strengthOf(bits), l), int(std::lround(bits)));
}

} // namespace PasswordGenerator
