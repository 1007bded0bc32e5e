#pragma once
// A page holding just the radio controls of the System Config page, for the radio tests.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <array>

#include "app/SystemLog.h"
#include "app/ui/BoundValues.h"
#include "app/ui/DialogTemplate.h"
#include "config/RadioSettings.h"

// The radio controls of the System Config page, as the page's template gives them.
const char *const kPageJson = R"({"id": 131, "size": [400, 300], "controls": [
  {"id": 1028, "kind": "check", "rect": [10, 10, 60, 20], "caption": "ANT1"},
  {"id": 1027, "kind": "check", "rect": [80, 10, 60, 20], "caption": "ANT2"},
  {"id": 1029, "kind": "check", "rect": [150, 10, 60, 20], "caption": "ANT3"},
  {"id": 1030, "kind": "check", "rect": [220, 10, 60, 20], "caption": "ANT4"},
  {"id": 1069, "kind": "picture", "rect": [10, 40, 40, 40], "image": ":/images/135.png"},
  {"id": 1070, "kind": "picture", "rect": [80, 40, 40, 40], "image": ":/images/135.png"},
  {"id": 1071, "kind": "picture", "rect": [150, 40, 40, 40], "image": ":/images/135.png"},
  {"id": 1072, "kind": "picture", "rect": [220, 40, 40, 40], "image": ":/images/135.png"},
  {"id": 1060, "kind": "edit", "rect": [10, 100, 60, 24]},
  {"id": 1008, "kind": "edit", "rect": [80, 100, 60, 24]},
  {"id": 1007, "kind": "edit", "rect": [150, 100, 60, 24]},
  {"id": 1009, "kind": "edit", "rect": [220, 100, 60, 24]},
  {"id": 1031, "kind": "radio", "group": "freq", "rect": [10, 140, 70, 20], "caption": "China"},
  {"id": 1032, "kind": "radio", "group": "freq", "rect": [80, 140, 70, 20], "caption": "America"},
  {"id": 1033, "kind": "radio", "group": "freq", "rect": [150, 140, 70, 20], "caption": "Europe"},
  {"id": 1034, "kind": "radio", "group": "freq", "rect": [220, 140, 70, 20], "caption": "Others"}]})";

constexpr std::array<int, 4> kBoxes{1028, 1027, 1029, 1030};
constexpr std::array<int, 4> kLamps{1069, 1070, 1071, 1072};
constexpr std::array<int, 4> kPowerEdits{1060, 1008, 1007, 1009};
constexpr std::array<int, 4> kFrequencyRadios{1031, 1032, 1033, 1034};

// The page with its bound RF power texts and a log.
struct TestPage {
    QWidget page;
    BoundValues bound;
    std::array<QString, 4> powerTexts;
    QListWidget log;
    RadioSettings radio{&page, bound, powerTexts};

    TestPage()
    {
        DialogTemplate::fromJson(kPageJson).build(&page);
        for (int port = 0; port < 4; ++port)
            bound.bindText(edit(kPowerEdits[port]), powerTexts[port]);
        bound.show();
        systemLog().bind(&log);
    }
    ~TestPage() { systemLog().bind(nullptr); }

    QAbstractButton *button(int id) const { return Control<QAbstractButton>(&page, id); }
    QLineEdit *edit(int id) const { return Control<QLineEdit>(&page, id); }
    bool lampActive(int id) const
    {
        return Control<QLabel>(&page, id)->pixmap().toImage() == QImage(kActiveLampImage);
    }
    int checkedFrequencyRadio() const
    {
        for (int id : kFrequencyRadios)
            if (button(id)->isChecked())
                return id;
        return 0;
    }
};
