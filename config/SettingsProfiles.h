#pragma once
#include <functional>

class QWidget;
class ReaderSession;

// The System Config page's reader profiles: "Save settings…" writes the
// reader's settings to a file of korvan-cli config export's format, "Load
// settings…" reads such a file, shows what it would change and writes that
// after the operator agreed. The reader's own network address is loaded only
// with the page's "settingsIncludeNetwork" box checked. Keys the reader does
// not have (over LLRP: the network, I/O and parameter settings) are left out
// of both and named in the log.
class SettingsProfiles {
public:
    // refresh: shows the reader's settings on the page again after a load.
    SettingsProfiles(ReaderSession &session, QWidget *page, std::function<void()> refresh);

    void Save();
    void Load();

private:
    ReaderSession &session_;
    QWidget *page_;
    std::function<void()> refresh_;
};
