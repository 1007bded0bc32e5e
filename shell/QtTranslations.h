#pragma once

// Qt's own texts (message box buttons, file dialogs) follow the language:
// with the language flag at 0 Qt's Chinese translations are installed, with
// any other value they are removed again.
void FollowLanguageInQtTexts(int languageFlag);
