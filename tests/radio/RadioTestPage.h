#pragma once
// The System Config page's controls without the page: RadioSettings alone works on them, for the radio tests.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <array>

#include "core/ReaderSession.h"
#include "ui/LogView.h"
#include "ui/BoundValues.h"
#include "ui/DialogTemplate.h"
#include "config/CSystemConfig.h"
#include "config/RadioSettings.h"

using Page = CSystemConfig;

// The controls of the page's template, its bound RF power texts and a log.
struct TestPage {
    ReaderSession &session;
    QWidget page;
    BoundValues bound;
    std::array<QString, 4> powerTexts;
    QListWidget log;
    RadioSettings radio{session, &page, bound, powerTexts};

    explicit TestPage(ReaderSession &session) : session(session)
    {
        DialogTemplate::load(131).build(&page);
        for (int port = 0; port < 4; ++port)
            bound.bindText(edit(Page::kRfPowers[port]), powerTexts[port]);
        bound.show();
        ShowLogIn(session.log(), &log);
    }
    ~TestPage() { ShowLogIn(session.log(), nullptr); }

    QAbstractButton *button(int id) const { return RequiredControl<QAbstractButton>(&page, id); }
    QLineEdit *edit(int id) const { return RequiredControl<QLineEdit>(&page, id); }
    bool lampActive(int id) const
    {
        return RequiredControl<QLabel>(&page, id)->pixmap().toImage() == QImage(kActiveLampImage);
    }
    // The checked one of the region radios and "Others", or 0.
    int checkedFrequencyRadio() const
    {
        for (int id : {Page::kChina, Page::kAmerica, Page::kEurope, Page::kFrequencyOthers})
            if (button(id)->isChecked())
                return id;
        return 0;
    }
};
