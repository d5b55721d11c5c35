/*
 * Checks three ways of treating text as a person reads it: searching without regard to case and
 * accents, counting visible characters, and putting names in Spanish order. Each test runs a table
 * of cases through one function, and the search test also checks the folded text directly. Search
 * and order differ on purpose over ñ: a search for "pinata" finds "Piñata", while in the order ñ
 * is a letter of its own.
 */
#include <gtest/gtest.h>

#include "platform/ZeltoText.h"

TEST(ZeltoText, SearchIgnoresCaseAndAccentsInEitherSide)
{
    struct Case {
        const char* name;
        QString text;
        QString query;
        bool found;
    };
    // Accents come both as one character and as a letter followed by U+0301. The mark U+10A0F
    // takes two UTF-16 units, so it is only recognised when the pair is read as one code point.
    const Case cases[] = {
        {"accent in the text", QStringLiteral("Público general"), QStringLiteral("publico"), true},
        {"accent in the query", QStringLiteral("CAFE DE OLLA"), QStringLiteral("café"), true},
        {"decomposed accent", QStringLiteral("Cafe\u0301"), QStringLiteral("CAFÉ"), true},
        {"eñe keeps its tilde apart from the letter", QStringLiteral("Piñata"), QStringLiteral("pinata"), true},
        {"mark outside the basic plane", QStringLiteral("Kha\U00010A0Fo"), QStringLiteral("khao"), true},
        {"empty query", QStringLiteral("Agua"), QString(), true},
        {"other letters", QStringLiteral("Agua"), QStringLiteral("aguas"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoText::contains(c.text, c.query), c.found);
    }
    EXPECT_EQ(ZeltoText::folded(QStringLiteral("Ángel ÑANDÚ")), QStringLiteral("angel nandu"));
    // Marks go wherever they stand, letters beyond ASCII fold alike.
    EXPECT_EQ(ZeltoText::folded(QStringLiteral("STRAßE Ǖ e\u0323\u0301x ÀÉ \U0001F600")),
              QStringLiteral("straße u ex ae \U0001F600"));
}

TEST(ZeltoText, CountsTheCharactersAPersonSees)
{
    struct Case {
        const char* name;
        QString text;
        qsizetype count;
    };
    // The count differs from QString's size: the family is three emoji of two units each plus two
    // joiners, eight units in all, yet counts as 1.
    const Case cases[] = {
        {"empty", QString(), 0},
        {"plain", QStringLiteral("abc"), 3},
        {"precomposed accent", QStringLiteral("é"), 1},
        {"decomposed accent", QStringLiteral("e\u0301"), 1},
        {"emoji outside the basic plane", QStringLiteral("\U0001F600"), 1},
        {"family joined by zero-width joiners", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1},
        {"flag of two regional indicators", QStringLiteral("\U0001F1F2\U0001F1FD"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoText::characterCount(c.text), c.count);
    }
}

TEST(ZeltoText, OrdersNamesAsSpanishIgnoringOnlyCaseAndAccents)
{
    struct Case {
        const char* name;
        QString a;
        QString b;
        int order;
    };
    // "ñu" against "nz" tells the two readings apart: with ñ taken as n, u before z would give -1,
    // but the expected order is 1.
    const Case cases[] = {
        {"accent and case ignored", QStringLiteral("éclair"), QStringLiteral("Eclair"), 0},
        {"decomposed accent", QStringLiteral("Cafe\u0301"), QStringLiteral("CAFÉ"), 0},
        {"letters decide", QStringLiteral("éclair"), QStringLiteral("Zanahoria"), -1},
        {"letters decide before case", QStringLiteral("b"), QStringLiteral("A"), 1},
        {"eñe is a letter after ene", QStringLiteral("ñu"), QStringLiteral("nz"), 1},
        {"eñe before o", QStringLiteral("ñu"), QStringLiteral("oa"), -1},
        {"shorter prefix first", QStringLiteral("Agua"), QStringLiteral("agua mineral"), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoText::compareIgnoringCaseAndAccents(c.a, c.b), c.order);
        // Swapping the sides must flip the sign, and equal names must give 0 both ways; the
        // results are compared as exactly -1, 0 or 1.
        EXPECT_EQ(ZeltoText::compareIgnoringCaseAndAccents(c.b, c.a), -c.order);
    }
}
