#pragma once

#include <QString>
#include <QStringList>

class SecureRandom;

// The choices of the password generator; a new dialog starts with these values.
struct PasswordOptions
{
    static constexpr int kMinLength = 6;
    static constexpr int kMaxLength = 64;

    int length = 20;
    bool upper = true;
    bool lower = true;
    bool digits = true;
    bool symbols = true;
    bool avoidAmbiguous = true; // leave out I O i l o 0 1

    bool hasClass() const { return upper || lower || digits || symbols; }
    bool operator==(const PasswordOptions &) const = default;
};

// Random passwords from character classes, and their estimated strength.
class AppLocalizations;

namespace PasswordGenerator {

// The sets of the classes that are on, in the order capitals, small letters, digits, symbols.
QStringList classSets(const PasswordOptions &options);
// Their joined characters: what every further character is drawn from.
QString pool(const PasswordOptions &options);

// One character of each class that is on, the rest from the whole pool, then shuffled; every
// draw uniform. Empty when no class is on.
QString generate(const PasswordOptions &options, SecureRandom &random);
QString generate(const PasswordOptions &options);

// length × log2(pool size) bits; 0 for an empty password.
double entropyBits(const PasswordOptions &options, const QString &password);

enum class Strength { VeryWeak, Weak, Good, Strong, VeryStrong };
Strength strengthOf(double bits);
QString strengthLabel(Strength strength, const AppLocalizations &l);
// "<label> (<bits rounded> bit)" in the catalogue's words, or empty for an empty password.
QString strengthText(const PasswordOptions &options, const QString &password, const AppLocalizations &l);

} // namespace PasswordGenerator
