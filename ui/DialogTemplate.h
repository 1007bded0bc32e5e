#pragma once
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

// How a control follows its window when the window is larger than its
// template: it grows with the extra width or height, or moves with it (keeps
// its distance to the right or bottom edge). Controls without anchors stay.
struct GrowAnchors {
    bool growX = false, growY = false;
    bool followX = false, followY = false;
    bool any() const { return growX || growY || followX || followY; }
};
// The control's rectangle in a window grown by `growth` beyond its template size.
QRect GrownRect(const QRect &original, const GrowAnchors &anchors, const QSize &growth);

// A dialog template: the controls of one window as data (res/templates/<id>.json).
// build() creates every control as a child of a host widget, with its numeric
// identifier as objectName, its template caption, items, initial visibility
// and position. See docs/architecture.md for the file format.
class DialogTemplate {
public:
    struct Control {
        int id = 0;   // 0 for controls without an identifier
        QString name; // objectName of a control without an identifier
        QString kind;
        int x = 0, y = 0, width = 0, height = 0;
        QString caption, chinese, english; // chinese/english empty: no caption in that set
        QString group;                     // radio button group
        QStringList items;                 // combo box items
        QString image;                     // picture resource
        bool hidden = false;
        bool disabled = false;
        bool centred = false;
        GrowAnchors anchors; // how the control follows a host larger than the template
    };

    // Widgets for kinds the generic builder does not know (for instance a tree control class).
    using Factory = std::function<QWidget *(QWidget *parent)>;

    static DialogTemplate load(int templateId); // from the resource :/templates/<id>.json
    static DialogTemplate fromJson(const QByteArray &json);

    int id() const { return id_; }
    QSize size() const { return size_; }
    QString title() const { return title_; }
    const std::vector<Control> &controls() const { return controls_; }

    // Controls with anchors follow the host's size from then on (never below the template size).
    void build(QWidget *host, const std::map<QString, Factory> &customKinds = {}) const;
    // Caption set by language flag: 0 Chinese, 1 English, else template captions stay.
    void applyCaptions(QWidget *host, int languageFlag) const;

private:
    int id_ = 0;
    QSize size_;
    QString title_;
    std::vector<Control> controls_;
};

// The control with this identifier on window root (a direct child whose objectName is the number), or null.
QWidget *FindControl(const QWidget *root, int id);
template <class T> T *Control(const QWidget *root, int id) { return qobject_cast<T *>(FindControl(root, id)); }

// Stops the program: the window's template lacks a control that its code relies on.
[[noreturn]] void MissingControl(const QWidget *root, int id, const char *className);

// A control that the window's template must have, of class T. A missing one is
// a fault of the program or its template, so it stops with a message that names
// the window, the identifier and the class.
template <class T = QWidget> T *RequiredControl(const QWidget *root, int id)
{
    T *control = Control<T>(root, id);
    if (!control)
        MissingControl(root, id, T::staticMetaObject.className());
    return control;
}

// A control that the window's template must have under a name (controls beyond the original windows).
template <class T> T *NamedControl(const QWidget *root, const char *name)
{
    T *control = root->findChild<T *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    if (!control)
        qFatal("control %s missing from the %s template", name, root->metaObject()->className());
    return control;
}
