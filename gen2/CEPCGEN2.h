#pragma once
#include <QWidget>

#include "app/ui/DialogTemplate.h"

// Page of the main window's tab control (template 133).
class CEPCGEN2 : public QWidget {
    Q_OBJECT
public:
    explicit CEPCGEN2(QWidget *parent = nullptr);

private:
    DialogTemplate template_;
};
