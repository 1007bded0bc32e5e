#include "config/CSystemConfig.h"

#include "app/Language.h"

CSystemConfig::CSystemConfig(QWidget *parent) : QWidget(parent), template_(DialogTemplate::load(131))
{
    template_.build(this);
    template_.applyCaptions(this, LanguageFlag);
}
