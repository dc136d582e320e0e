/*
 * Keeps a window's elements, owned in creation order and indexed by name, together with
 * token-keyed observers and an optional dialog host. Elements are created only through add, which
 * registers each one in both containers. notify passes a change to every observer in subscription
 * order. Message boxes and file dialogs go to the host when one is set; otherwise they get fixed
 * answers.
 */
#include "ui/model/WindowModel.h"

#include <stdexcept>

namespace kelvix::ui {

WindowModel::WindowModel() = default;
WindowModel::~WindowModel() = default;

Element& WindowModel::add(Kind kind, const QString& name, const QString& parent, const QString& text)
{
    // A repeated name throws before anything is stored, so the owning vector and the name index
    // stay in step.
    if (byName_.count(name))
        throw std::logic_error("duplicate window element: " + name.toStdString());
    // The current count is passed, which equals the position the new element takes in elements_.
    auto element = std::make_unique<Element>(*this, static_cast<int>(elements_.size()), kind, name, parent);
    Element& e = *element;
    if (!text.isEmpty())
        e.setText(text);
    if (kind == Kind::TextBox)
        e.setBackColor(colors::Window);
    byName_.emplace(name, &e);
    elements_.push_back(std::move(element));
    return e;
}

Element* WindowModel::find(const QString& name) const
{
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

Element& WindowModel::operator[](const QString& name) const
{
    Element* e = find(name);
    if (!e)
        throw std::logic_error("no window element named " + name.toStdString());
    return *e;
}

std::vector<const Element*> WindowModel::childrenOf(const QString& parent) const
{
    std::vector<const Element*> out;
    for (const auto& e : elements_)
        if (e->parent() == parent)
            out.push_back(e.get());
    return out;
}

int WindowModel::subscribe(Observer observer)
{
    // Tokens start at 1 and only grow, so a removed token is not handed out again.
    const int token = nextToken_++;
    observers_.emplace_back(token, std::move(observer));
    return token;
}

void WindowModel::unsubscribe(int token)
{
    std::erase_if(observers_, [token](const auto& o) { return o.first == token; });
}

void WindowModel::notify(const Change& change)
{
    // Observers run synchronously on the caller's thread, in the order they subscribed.
    for (const auto& [token, observer] : observers_)
        observer(change);
}

DialogResult WindowModel::messageBox(const MessageBoxRequest& request)
{
    if (dialogs_)
        return dialogs_->messageBox(request);
    return request.buttons == Buttons::YesNo ? DialogResult::No : DialogResult::OK;
}

DialogResult WindowModel::messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon)
{
    return messageBox(MessageBoxRequest{text, caption, buttons, icon});
}

std::optional<QString> WindowModel::fileDialog(const FileDialogRequest& request)
{
    if (dialogs_)
        return dialogs_->fileDialog(request);
    return std::nullopt;
}

}  // namespace kelvix::ui
