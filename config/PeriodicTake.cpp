#include "config/PeriodicTake.h"

#include <QLineEdit>

#include <algorithm>

#include "ui/BoundValues.h"

PeriodicTake::PeriodicTake(BoundValues &bound, std::vector<const QLineEdit *> integerFields)
    : bound_(bound), integerFields_(std::move(integerFields))
{
}

QStringList PeriodicTake::fieldTexts() const
{
    QStringList texts;
    for (const QLineEdit *field : integerFields_)
        texts << field->text();
    return texts;
}

void PeriodicTake::tick()
{
    const QStringList texts = fieldTexts();
    if (waitingForChange_ && texts == refusedTexts_)
        return;
    const bool refused = !bound_.take();
    // A take also fails while another window's prompt is open; only a field of ours is worth waiting for.
    waitingForChange_ = refused && std::any_of(texts.begin(), texts.end(), [](const QString &text) {
                            int value = 0;
                            return !ParseDecimalInt(text, value);
                        });
    // Texts as they were when the take started: an edit while the prompt was open counts as a change.
    refusedTexts_ = texts;
}
