#pragma once
// The main window's commands: name (the QAction's objectName), caption, hint (tool tip) and
// description (status tip), in one table.

#include <vector>

namespace tkm {

struct CommandDefinition {
    const char* name = nullptr;
    const char* caption = nullptr;
    const char* hint = nullptr;
    const char* description = nullptr;
    const char* category = nullptr;
    bool checkable = false;
};

const std::vector<CommandDefinition>& mainWindowCommandList();

struct ComboDefinition {
    const char* name;
    const char* caption;
    const char* hint;
    const char* description;
    int width;
};

inline constexpr ComboDefinition WorkSelectorDefinition{"WorkSelector", "Таблица", "Выбор таблиц",
                                                        "Выбор текущей таблицы", 149};
inline constexpr ComboDefinition PortSelectorDefinition{
    "PortSelector", "Выбор порта", "Выбор порта ввода\\вывода", "Выбор порта ввода\\вывода", 50};

} // namespace tkm
