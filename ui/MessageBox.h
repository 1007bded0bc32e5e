#pragma once
#include <QString>
#include <functional>

// Message boxes (OK button, the application's name as caption). Tests replace
// the presenter to record the texts instead of opening a modal window.
using MessagePresenter = std::function<void(const QString &text)>;

void ShowMessage(const QString &text);
// Installs a presenter; an empty one restores the modal message box.
void SetMessagePresenter(MessagePresenter presenter);
