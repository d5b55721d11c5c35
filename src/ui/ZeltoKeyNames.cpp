/*
 * Turns a key sequence into Spanish key names: the modifiers in a fixed order, then the key
 * itself, joined by spaces. withKeys() puts that result in parentheses after an action's name.
 */
#include "ui/ZeltoKeyNames.h"

#include <QStringList>

namespace ZeltoKeyNames {

QString of(const QKeySequence& keys)
{
    // An empty sequence has no first combination to read, so it leaves here with an empty string.
    if (keys.isEmpty())
        return {};
    const QKeyCombination combination = keys[0];
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    QStringList names;
    if (modifiers & Qt::ControlModifier)
        names << QStringLiteral("Ctrl");
    if (modifiers & Qt::AltModifier)
        names << QStringLiteral("Alt");
    if (modifiers & Qt::ShiftModifier)
        names << QStringLiteral("Mayús");
    if (modifiers & Qt::MetaModifier)
        names << QStringLiteral("Super");
    switch (combination.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        names << QStringLiteral("Intro");
        break;
    case Qt::Key_Escape:
        names << QStringLiteral("Esc");
        break;
    case Qt::Key_Space:
        names << QStringLiteral("Espacio");
        break;
    case Qt::Key_Backspace:
        names << QStringLiteral("Retroceso");
        break;
    case Qt::Key_Delete:
        names << QStringLiteral("Supr");
        break;
    case Qt::Key_Tab:
        names << QStringLiteral("Tab");
        break;
    // PortableText doesn't depend on the system's language, so F5 reads "F5" everywhere.
    default:
        // A letter, a digit, a sign or a function key, as it is printed.
        names << QKeySequence(combination.key()).toString(QKeySequence::PortableText);
        break;
    }
    return names.join(QLatin1Char(' '));
}

QString withKeys(const QString& action, const QKeySequence& keys)
{
    // Both arguments go in one arg() call, so a "%2" inside `action` stays as text.
    return QStringLiteral("%1 (%2)").arg(action, of(keys));
}

}  // namespace ZeltoKeyNames
