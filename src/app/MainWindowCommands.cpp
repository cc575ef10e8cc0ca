#include "app/MainWindowCommands.h"

namespace tkm {

const std::vector<CommandDefinition>& mainWindowCommandList() {
    static const char* const Misc = "Разное";
    static const char* const Edit = "Правка";
    static const char* const Tables = "Управление таблицами";
    static const char* const Columns = "Управление колонками";
    static const char* const Data = "Работа с данными";
    static const char* const Go = "Переход";
    static const char* const Format = "Формат";
    static const std::vector<CommandDefinition> definitions = {
        {"ShowHideColumns", "Колонки", "Отобразить\\Скрыть колонки",
         "Отображение\\Скрытие колонок текущей таблицы", Format},
        {"DataAlign", "По данным", "По данным", "Расширить ширину колонок", Format},
        {"ColumnsAutoWidth", "По ширине", "По ширине",
         "Уместить все отображённые колонки на экране", Format, true},
        {"ChangeStyle", "Сменить стиль", "Сменить стиль", "Изменение стиля представления экрана",
         Misc},
        {"OptionsReset", "Сброс настроек", "Сброс настроек",
         "Сброс всех настроек после выхода из программы", Misc},
        {"Exit", "Выход", "Выход из программы", "Выход из программы", Misc},
        {"CreateTable", "Новая таблица", "Новая таблица",
         "Создать новую таблицу для уточнения текущей таблицы", Tables},
        {"DropTable", "Удалить таблицу", "Удалить таблицу",
         "Удалить текущую таблицу (если нет уточняющих её таблиц)", Tables},
        {"CreateColumn", "Новая колонка", "Новая колонка",
         "Добавление новой колонки к текущей таблице", Columns},
        {"DropColumn", "Удалить колонку", "Удалить колонку",
         "Удаление текущей колонки текущей таблицы", Columns},
        {"ChangeColumn", "Изменить колонку", "Изменить колонку", "Изменить колонку", Columns},
        {"FastSearch", "Быстрый поиск", "Быстрый поиск",
         "Включение\\Отключение возможности быстрого поиска", Misc, true},
        {"TestButton", "ТЕСТ", "ТЕСТ", "ТЕСТ", Misc},
        {"Import", "Импорт", "Импорт данных", "Импорт данных из предыдущих версий", Misc},
        {"ConfigEditor", "Редактор КФ", "Редактор КФ", "Редактор конфигураций", Data},
        {"FindKey", "Найти ключ", "Найти ключ (Ctrl+F)",
         "Найти объекты, в конфигурации которых записан ключ", Data},
        {"PrintSiteCard", "Печать", "Печать карточки объекта (Ctrl+P)",
         "Печать карточки объекта: адрес, настройки, квартиры и ключи", Data},
        {"dxBarDBNavFirst", "Первая запись", "Первая запись", "Первая запись (Ctrl+Home)", Go},
        {"dxBarDBNavPrev", "Предыдущая запись", "Предыдущая запись", "Предыдущая запись (Up)", Go},
        {"dxBarDBNavNext", "Следующая запись", "Следующая запись", "Следующая запись (Down)", Go},
        {"dxBarDBNavLast", "Последняя запись", "Последняя запись", "Последняя запись (Ctrl+End)",
         Go},
        {"dxBarDBNavInsert", "Новая запись", "Новая запись", "Новая(пустая) запись (Insert)", Edit},
        {"dxBarDBNavDelete", "Удалить запись", "Удалить запись", "Удалить запись (Del)", Edit},
        {"dxBarDBNavEdit", "Изменить", "Изменить", "Изменить запись", Edit},
        {"dxBarDBNavPost", "Сохранить изменения", "Сохранить изменения",
         "Сохранить изменения в записи", Edit},
        {"dxBarDBNavCancel", "Отмена", "Отмена", "Отменить изменения записи (Esc)", Edit},
        {"dxBarDBNavRefresh", "Обновить", "Обновить", "Обновить записи (F5)", Edit},
    };
    return definitions;
}

} // namespace tkm
