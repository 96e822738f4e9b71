/*
 * Checks the password generator's character pools, strength texts and randomness without any
 * widgets. Options select character classes, the classes give sets, and the sets together give the
 * pool from which both the passwords and their entropy come. Small tests pin pool sizes, texts and
 * band edges, while the statistical ones generate 100,000 passwords each and compare character
 * counts with the expected shares. Their bounds are wide enough that a correct generator
 * practically never fails by chance.
 */
#include "core/widgets/password_generator.h"
#include "l10n/app_localizations.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// The bands' names as the generator's Italian catalogue gives them.
std::shared_ptr<const AppLocalizations> italian()
{
    return lookupAppLocalizations(QStringLiteral("it"));
}

using PasswordGenerator::Strength;

const QString kAmbiguous = QStringLiteral("IOilo01");

// Builds options with a single class switched on, chosen through a pointer to member. The other
// settings keep their defaults, so look-alikes are still left out unless the caller changes that.
PasswordOptions only(bool PasswordOptions::*option, int length = 20)
{
    PasswordOptions o;
    o.upper = o.lower = o.digits = o.symbols = false;
    o.*option = true;
    o.length = length;
    return o;
}

bool anyOf(const QString &password, const QString &set)
{
    for (const QChar c : password) {
        if (set.contains(c))
            return true;
    }
    return false;
}

} // namespace

class TestPasswordGenerator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultOptionsGiveTwentyCharactersOfEveryClass()
    {
        const PasswordOptions options;
        QCOMPARE(options.length, 20);
        const QStringList sets = PasswordGenerator::classSets(options);
        QCOMPARE(sets.size(), 4);
        // 24 capitals, 23 small letters, 8 digits and 26 symbols make 81.
        QCOMPARE(PasswordGenerator::pool(options).size(), 81);
        // A class missing from some passwords would show only now and then, so one password would
        // prove little.
        for (int i = 0; i < 500; ++i) {
            const QString password = PasswordGenerator::generate(options);
            QCOMPARE(password.size(), 20);
            for (const QString &set : sets)
                QVERIFY2(anyOf(password, set), qPrintable(password));
            QVERIFY2(!anyOf(password, kAmbiguous), qPrintable(password));
        }
        // The text is worked out from the options: "x" is one character long, yet the result is 20
        // * log2(81) = 126.8, rounded to 127. Only an empty password gives an empty text, as
        // noClassGivesNothing checks.
        QCOMPARE(PasswordGenerator::strengthText(options, QStringLiteral("x"), *italian()),
                 QStringLiteral("Molto forte (127 bit)"));
        QCOMPARE(PasswordGenerator::strengthText(options, QStringLiteral("x"),
                                                 *lookupAppLocalizations(QStringLiteral("de"))),
                 QStringLiteral("Sehr stark (127 Bit)"));
    }

    void strengthFollowsLengthAndPool_data()
    {
        QTest::addColumn<PasswordOptions>("options");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("strength");
        PasswordOptions all;
        // Each length adds log2(81) = 6.34 bits per character, so 6 gives 38.04 and 16 gives
        // 101.4. The five lengths land in the five bands.
        const QList<std::tuple<int, QString, Strength>> bands = {{6, "Molto debole (38 bit)", Strength::VeryWeak},
                                                                 {9, "Debole (57 bit)", Strength::Weak},
                                                                 {12, "Buona (76 bit)", Strength::Good},
                                                                 {15, "Forte (95 bit)", Strength::Strong},
                                                                 {16, "Molto forte (101 bit)", Strength::VeryStrong}};
        for (const auto &[length, text, strength] : bands) {
            all.length = length;
            QTest::addRow("all classes, length %d", length) << all << text << int(strength);
        }
        PasswordOptions ambiguous;
        ambiguous.avoidAmbiguous = false;
        // 20 * log2(88) = 129.2, against 126.8 for the pool of 81.
        QTest::newRow("ambiguous allowed: pool 88")
            << ambiguous << "Molto forte (129 bit)" << int(Strength::VeryStrong);
        // Without 0 and 1 eight digits are left, which is exactly 3 bits each: 6 * 3 = 18.
        QTest::newRow("digits only, length 6")
            << only(&PasswordOptions::digits, 6) << "Molto debole (18 bit)" << int(Strength::VeryWeak);
        PasswordOptions digitsWithAmbiguous = only(&PasswordOptions::digits, 6);
        digitsWithAmbiguous.avoidAmbiguous = false;
        // All ten digits give 6 * log2(10) = 19.9, shown rounded as 20.
        QTest::newRow("digits with 0 and 1")
            << digitsWithAmbiguous << "Molto debole (20 bit)" << int(Strength::VeryWeak);
        // No symbol is among the look-alikes, so the pool stays at 26 and 64 * log2(26) = 300.8.
        QTest::newRow("symbols keep 26 either way")
            << only(&PasswordOptions::symbols, 64) << "Molto forte (301 bit)" << int(Strength::VeryStrong);
    }
    void strengthFollowsLengthAndPool()
    {
        QFETCH(PasswordOptions, options);
        QFETCH(QString, text);
        QFETCH(int, strength);
        const QString password = PasswordGenerator::generate(options);
        QCOMPARE(password.size(), options.length);
        QCOMPARE(PasswordGenerator::strengthText(options, password, *italian()), text);
        QCOMPARE(int(PasswordGenerator::strengthOf(PasswordGenerator::entropyBits(options, password))), strength);
    }

    void bandEdges()
    {
        // Each band includes its lower edge: 40 is already weak, while 39.99 is still very weak.
        QCOMPARE(PasswordGenerator::strengthOf(39.99), Strength::VeryWeak);
        QCOMPARE(PasswordGenerator::strengthOf(40), Strength::Weak);
        QCOMPARE(PasswordGenerator::strengthOf(60), Strength::Good);
        QCOMPARE(PasswordGenerator::strengthOf(80), Strength::Strong);
        QCOMPARE(PasswordGenerator::strengthOf(100), Strength::VeryStrong);
    }

    void noClassGivesNothing()
    {
        // Starts from valid options and removes the last class. The length stays at 20, so the
        // empty password comes from the missing class and not from a length of zero.
        PasswordOptions none = only(&PasswordOptions::upper);
        none.upper = false;
        QVERIFY(!none.hasClass());
        QVERIFY(PasswordGenerator::generate(none).isEmpty());
        QCOMPARE(PasswordGenerator::entropyBits(none, QString()), 0.0);
        QCOMPARE(PasswordGenerator::strengthText(none, QString(), *italian()), QString());
    }

    void ambiguousCharactersReturnWhenAllowed()
    {
        PasswordOptions options;
        options.avoidAmbiguous = false;
        options.length = 64;
        QCOMPARE(PasswordGenerator::pool(options).size(), 88);
        QSet<QChar> seen;
        // 200 passwords of 64 make 12,800 draws, about 145 for each of the 88 characters, so a
        // character that is never seen has really been left out.
        for (int i = 0; i < 200; ++i) {
            for (const QChar c : PasswordGenerator::generate(options))
                seen.insert(c);
        }
        for (const QChar c : kAmbiguous)
            QVERIFY2(seen.contains(c), qPrintable(QString(c)));
    }

    // Every character of a class's set is drawn equally often: over 100,000 passwords of 64
    // characters each lies within 1% of its uniform share, which is 5 to 9 standard deviations
    // of room, a fixed margin that chance does not cross.
    void eachSetIsDrawnUniformly_data()
    {
        QTest::addColumn<PasswordOptions>("options");
        QTest::newRow("capitals") << only(&PasswordOptions::upper, 64);
        QTest::newRow("small letters") << only(&PasswordOptions::lower, 64);
        QTest::newRow("digits") << only(&PasswordOptions::digits, 64);
        QTest::newRow("symbols") << only(&PasswordOptions::symbols, 64);
    }
    void eachSetIsDrawnUniformly()
    {
        QFETCH(PasswordOptions, options);
        constexpr int kPasswords = 100000;
        const QString pool = PasswordGenerator::pool(options);
        // Indexed by character code, so the sets may hold only codes below 128.
        QList<qint64> counts(128, 0);
        for (int i = 0; i < kPasswords; ++i) {
            for (const QChar c : PasswordGenerator::generate(options))
                ++counts[c.unicode()];
        }
        // As many different characters must occur as the pool holds. Together with the loop below,
        // which checks the pool's own characters, this rules out strays.
        QCOMPARE(std::count_if(counts.begin(), counts.end(), [](qint64 n) { return n > 0; }), pool.size());
        // For the 26 symbols this is 6,400,000 / 26, about 246,154 each. The 1% margin is then
        // about 2,461 either way.
        const double expected = double(kPasswords) * options.length / pool.size();
        for (const QChar c : pool) {
            const double deviation = std::abs(counts[c.unicode()] / expected - 1);
            QVERIFY2(deviation < 0.01, qPrintable(QStringLiteral("%1: %2").arg(c).arg(deviation)));
        }
    }

    // With every class on, each character's count matches the one forced draw of its class plus
    // the draws from the whole pool (chi-square, fixed bound far out in the tail), and the shuffle
    // leaves no position favouring a class.
    void wholePoolIsDrawnUniformlyAndShuffled()
    {
        constexpr int kPasswords = 100000;
        const PasswordOptions options;
        const QStringList sets = PasswordGenerator::classSets(options);
        const QString pool = PasswordGenerator::pool(options);
        QList<qint64> counts(128, 0);
        QList<QList<qint64>> classAtPosition(options.length, QList<qint64>(sets.size(), 0));
        for (int i = 0; i < kPasswords; ++i) {
            const QString password = PasswordGenerator::generate(options);
            for (int at = 0; at < password.size(); ++at) {
                ++counts[password[at].unicode()];
                for (int s = 0; s < sets.size(); ++s) {
                    if (sets[s].contains(password[at]))
                        ++classAtPosition[at][s];
                }
            }
        }
        double chiSquare = 0;
        // One draw per class is forced, so 20 - 4 = 16 characters come from the whole pool.
        const int fromPool = options.length - int(sets.size());
        for (const QString &set : sets) {
            for (const QChar c : set) {
                // A digit is expected 100,000 * (1/8 + 16/81), about 32,253 times, but a capital
                // only 100,000 * (1/24 + 16/81), about 23,920. Small classes are favoured by the
                // forced draw, so a flat expectation would be wrong here.
                const double expected = kPasswords * (1.0 / set.size() + double(fromPool) / pool.size());
                const double d = counts[c.unicode()] - expected;
                chiSquare += d * d / expected;
            }
        }
        // 80 degrees of freedom: the mean is 80; 160 lies beyond p = 1e-7.
        QVERIFY2(chiSquare < 160, qPrintable(QString::number(chiSquare)));
        for (int s = 0; s < sets.size(); ++s) {
            // Forced draws left unshuffled would sit at fixed positions and push a class's share
            // there to 1. After shuffling, digits for example hold about (1 + 16 * 8/81) / 20 =
            // 0.129 of every position, first and last alike.
            const double first = double(classAtPosition.first()[s]) / kPasswords;
            const double last = double(classAtPosition.last()[s]) / kPasswords;
            QVERIFY2(std::abs(first - last) < 0.02,
                     qPrintable(QStringLiteral("class %1: %2 vs %3").arg(s).arg(first).arg(last)));
        }
    }
};

OLVARIN_TEST_GUILESS(TestPasswordGenerator)
#include "tst_password_generator.moc"
