#pragma once
#include <QDialog>

class CMutiTreeCtrl;
class ReaderSession;

// The frequency point dialog (template 141): the 124 points in a tree of
// whole-megahertz groups with check boxes, pre-checked from the session's
// readerFreqPoints. Add stores the checked points in its freqPointSelection, Cancel (also Enter or
// Escape) stores nothing; both close and destroy the dialog. It never talks
// to the reader. Modeless, frameless, translucent; several may be open.
class CFreqPoints : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int { kTree = 1068, kAdd = 1064, kCancel = 1065 };

    explicit CFreqPoints(ReaderSession &session, QWidget *owner = nullptr);

    CMutiTreeCtrl *tree() const { return tree_; }

    void Add();
    void Cancel();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void centreOn(QWidget *owner);

    ReaderSession &session_;
    CMutiTreeCtrl *tree_ = nullptr;
};
