#pragma once
#include <QWidget>

#include "app/ui/DialogTemplate.h"

// Page of the main window's tab control (template 131).
class CSystemConfig : public QWidget {
    Q_OBJECT
public:
    explicit CSystemConfig(QWidget *parent = nullptr);

private:
    DialogTemplate template_;
};
