#include "options.h"

#include "settingrows.h"

#include <QtGlobal>

Options::Options(ConfigLists *configLists)
    : CsoundOptions(configLists)
    , editorBgColor(Qt::white)
{
    // Every field the settings store or the preferences know takes its default from its row.
    SettingRows::applyDefaults(*this);
}
