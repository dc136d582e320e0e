#pragma once
// The window as the logic sees it: named elements with the operations the logic needs,
// and the modal dialogs. No toolkit in here; the Qt view is one observer among others.

#include "ui/model/Dialogs.h"
#include "ui/model/Element.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kelvix::ui {

struct Change {
    const Element* element;
    Prop prop;
    QVariant value;
    Origin origin;
};

class WindowModel {
public:
    using Observer = std::function<void(const Change&)>;

    WindowModel();
    ~WindowModel();
    WindowModel(const WindowModel&) = delete;
    WindowModel& operator=(const WindowModel&) = delete;

    // Creates an element; names are unique. `parent` is the name of the containing
    // tab page, group box or tab control ("" for the window itself).
    Element& add(Kind kind, const QString& name, const QString& parent = {}, const QString& text = {});

    Element* find(const QString& name) const;
    Element& operator[](const QString& name) const;  // the element must exist
    bool contains(const QString& name) const { return find(name) != nullptr; }

    // Elements in creation order (parents before their children).
    const std::vector<std::unique_ptr<Element>>& elements() const { return elements_; }
    std::vector<const Element*> childrenOf(const QString& parent) const;

    // Observers see every change on the thread that makes it.
    int subscribe(Observer observer);
    void unsubscribe(int token);

    // Dialogs: with no host, message boxes answer OK (or No for Yes/No questions) and
    // file dialogs are cancelled.
    void setDialogHost(DialogHost* host) { dialogs_ = host; }
    DialogResult messageBox(const MessageBoxRequest& request);
    DialogResult messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon);
    std::optional<QString> fileDialog(const FileDialogRequest& request);

    // Announced by elements.
    void notify(const Change& change);

private:
    std::vector<std::unique_ptr<Element>> elements_;
    std::unordered_map<QString, Element*> byName_;
    std::vector<std::pair<int, Observer>> observers_;
    int nextToken_ = 1;
    DialogHost* dialogs_ = nullptr;
};

}  // namespace kelvix::ui
