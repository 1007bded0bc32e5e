#include "gen2/CEPCGEN2.h"

#include "app/Language.h"

CEPCGEN2::CEPCGEN2(QWidget *parent) : QWidget(parent), template_(DialogTemplate::load(133))
{
    template_.build(this);
    template_.applyCaptions(this, LanguageFlag);
}
