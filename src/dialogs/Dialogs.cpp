/*
 * The convenience boxes fill a MessageRequest and call the virtual message(), so both QtDialogs
 * and ScriptedDialogs answer them; qtFileFilter converts the pipe-separated filter notation.
 */
#include "dialogs/Dialogs.h"

#include <QStringList>

namespace tkm {

void Dialogs::error(QWidget* parent, const QString& caption, const QString& text) {
    message(parent, {caption, text, DialogIcon::Error, ButtonOk, ButtonOk});
}

void Dialogs::information(QWidget* parent, const QString& caption, const QString& text) {
    message(parent, {caption, text, DialogIcon::Information, ButtonOk, ButtonOk});
}

// ButtonNone leaves the default to the toolkit; anything but Yes, a closed box included, gives
// false.
bool Dialogs::confirm(QWidget* parent, const QString& caption, const QString& text) {
    return message(parent, {caption, text, DialogIcon::None, ButtonYes | ButtonNo, ButtonNone}) ==
           ButtonYes;
}

QString qtFileFilter(const QString& filter) {
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const auto parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Parts come in name/pattern pairs: "Базы|*.ptr;*.db|Все|*.*" gives "Базы (*.ptr *.db);;Все
    // (*.*)"; a trailing name without patterns is left out.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        auto patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return entries.join(QStringLiteral(";;"));
}

} // namespace tkm
