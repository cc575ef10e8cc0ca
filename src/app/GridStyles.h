#pragma once
// The grid's colour schemes, in the order "Сменить стиль" steps through them.

#include <QString>
#include <QStringList>

namespace tkm {

struct GridStyle {
    const char* name = nullptr;
    const char* background = nullptr; // rows
    const char* alternate = nullptr;  // every second row
    const char* text = nullptr;
    const char* header = nullptr; // header, indicator and navigator
    const char* headerText = nullptr;
    const char* selection = nullptr;
    const char* selectionText = nullptr;
    bool large = false; // the "(large)" schemes use a bigger font
};

int gridStyleCount();
const GridStyle& gridStyleAt(int index);
// Position of a scheme by name, -1 when unknown.
int gridStyleIndex(const QString& name);
// The scheme after `current`, wrapping to the first; an unknown name gives the first.
QString nextGridStyle(const QString& current);
// A Qt style sheet for the table view.
QString gridStyleSheet(const GridStyle& style);

} // namespace tkm
