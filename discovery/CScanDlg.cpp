#include "discovery/CScanDlg.h"

CScanDlg::CScanDlg(QWidget *parent, ScanEndpoints endpoints)
    : QWidget(parent), template_(DialogTemplate::load(156)), endpoints_(endpoints)
{
    template_.build(this);
}
